#include "bench/urb/DirectEcho.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

#include "usb/UsbipHeader.h"

namespace urb_bench {

namespace {

bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

DirectEcho::DirectEcho(int fd) : fd_(fd), thread_([this] { serve(); }) {}

DirectEcho::~DirectEcho() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
}

void DirectEcho::serve() {
    std::vector<uint8_t> data;
    for (;;) {
        uint8_t raw[USBIP_HEADER_SIZE];
        if (!readAll(fd_, raw, sizeof raw))
            return;
        const UsbipHeader command = UsbipHeader::decode(raw);
        const uint32_t length = command.transferBufferLength();
        if (data.size() < length)
            data.resize(length);
        if (command.isOut() && !readAll(fd_, data.data(), length))
            return;
        UsbipHeader answer;
        answer.words[UsbipHeader::COMMAND] = USBIP_RET_SUBMIT;
        answer.words[UsbipHeader::SEQNUM] = command.seqnum();
        answer.words[UsbipHeader::DIRECTION] = command.direction();
        answer.words[UsbipHeader::EP] = command.ep();
        answer.words[UsbipHeader::LENGTH] = length;
        const auto header = answer.encode();
        iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                          {data.data(), command.isOut() ? 0 : length}};
        size_t total = header.size() + parts[1].iov_len;
        // Short writes are rare on a socket pair; finish them part by part.
        const ssize_t n = ::writev(fd_, parts, 2);
        if (n < 0)
            return;
        size_t done = static_cast<size_t>(n);
        while (done < total) {
            const uint8_t* from =
                done < header.size() ? header.data() + done : data.data() + (done - header.size());
            const size_t left = done < header.size() ? header.size() - done : total - done;
            const ssize_t m = ::write(fd_, from, left);
            if (m <= 0)
                return;
            done += static_cast<size_t>(m);
        }
    }
}

}  // namespace urb_bench
