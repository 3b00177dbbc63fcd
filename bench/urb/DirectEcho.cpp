/*
 * Serves a device's USB/IP stream on its own thread with no client in between. Each command is
 * read whole, including the OUT data that follows it. The answer is a RET_SUBMIT header carrying
 * the command's seqnum, direction, endpoint and full length. For an IN command the answer also
 * carries that many bytes from a scratch buffer. The thread ends when the stream ends or fails.
 */
#include "bench/urb/DirectEcho.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "bench/urb/SocketIo.h"
#include "usb/UsbipHeader.h"

namespace urb_bench {

// thread_ is declared after fd_, so fd_ already holds the descriptor when serve() starts on the
// new thread.
DirectEcho::DirectEcho(int fd) : fd_(fd), thread_([this] { serve(); }) {}

// The shutdown wakes serve() out of its blocking read so the join can finish. The descriptor is
// closed only after the join, so the thread never reads a closed descriptor.
DirectEcho::~DirectEcho() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
}

void DirectEcho::serve() {
    pthread_setname_np(pthread_self(), "direct-echo");
    std::vector<uint8_t> data;
    for (;;) {
        uint8_t raw[USBIP_HEADER_SIZE];
        if (!readAll(fd_, raw, sizeof raw))
            return;
        const UsbipHeader command = UsbipHeader::decode(raw);
        const uint32_t length = command.transferBufferLength();
        // The buffer only grows and its contents are never cleared. IN answers send whatever bytes
        // are in it.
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
        if (!writeAll(fd_, parts, 2))
            return;
    }
}

}  // namespace urb_bench
