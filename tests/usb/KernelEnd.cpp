/*
 * Plays the kernel side of one USB/IP socket in the tests. Commands are encoded with the test's
 * own header coding and written whole with writeRaw. Answers are read with read, which shares a
 * single deadline across the header and any data and descriptors that follow. waitForEnd drains
 * the socket until the driver closes it, shutDown imitates a detach, and the destructor closes the
 * descriptor.
 */
#include "tests/usb/KernelEnd.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace usb_testing {

namespace {

// USB/IP fields are big-endian (network byte order).
void putBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

KernelEnd::KernelEnd(int fd, int port, uint32_t devid, unsigned speed)
    : port(port), devid(devid), speed(speed), fd_(fd) {}

KernelEnd::~KernelEnd() {
    ::close(fd_);
}

void KernelEnd::writeRaw(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that has closed give EPIPE instead of a SIGPIPE that would end
        // the test process. The loop handles partial sends.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the driver closed its end; the test sees that elsewhere
        done += static_cast<size_t>(n);
    }
}

void KernelEnd::submit(e2e::UsbipHeader command, const std::vector<uint8_t>& outData,
                       const std::vector<uint8_t>& descriptors) {
    // The command type is forced to submit, so any header from the builders can be passed in.
    command.command = e2e::kUsbipCmdSubmit;
    if (command.devid == 0)
        command.devid = devid;
    // Wire order is header, then OUT data, then isochronous descriptors.
    const auto header = command.encode();
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), outData.begin(), outData.end());
    bytes.insert(bytes.end(), descriptors.begin(), descriptors.end());
    writeRaw(bytes);
}

void KernelEnd::unlink(uint32_t seqnum, uint32_t unlinkSeqnum) {
    e2e::UsbipHeader command;
    command.command = e2e::kUsbipCmdUnlink;
    command.seqnum = seqnum;
    command.devid = devid;
    command.unlinkSeqnum = unlinkSeqnum;
    const auto header = command.encode();
    writeRaw(std::vector<uint8_t>(header.begin(), header.end()));
}

bool KernelEnd::readableBefore(std::chrono::steady_clock::time_point until) const {
    for (;;) {
        // The time left is recomputed on every pass, so a poll that returns 0 or is interrupted
        // retries only until the deadline. Less than 1 ms left counts as expired. A hang-up also
        // wakes poll, so the later recv sees the end of the stream.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0)
            return true;
    }
}

bool KernelEnd::readExactly(uint8_t* buffer, size_t size,
                            std::chrono::steady_clock::time_point until) {
    size_t got = 0;
    // Chunks are read until size bytes arrive. The result is false on timeout, end of stream or a
    // read error, and the buffer may then hold only part of the data.
    while (got < size) {
        if (!readableBefore(until))
            return false;
        const ssize_t n = ::recv(fd_, buffer + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool KernelEnd::read(Answer* out, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    uint8_t raw[e2e::kUsbipHeaderSize];
    if (!readExactly(raw, sizeof raw, until))
        return false;
    out->header = e2e::UsbipHeader::decode(raw);
    out->data.clear();
    out->isoDescriptors.clear();
    // Answers other than RET_SUBMIT, such as an unlink's reply, are header only.
    if (out->header.command != e2e::kUsbipRetSubmit)
        return true;
    // Only IN answers carry data, and only actualLength bytes of it.
    if (out->header.direction == e2e::kUsbipDirIn && out->header.actualLength > 0) {
        out->data.resize(out->header.actualLength);
        if (!readExactly(out->data.data(), out->data.size(), until))
            return false;
    }
    // Each descriptor is kUsbipIsoDescriptorSize bytes, so for example 3 packets read 48 more
    // bytes. Counts of 100000 or more read nothing further.
    if (out->header.numberOfPackets > 0 && out->header.numberOfPackets < 100000) {
        out->isoDescriptors.resize(out->header.numberOfPackets * e2e::kUsbipIsoDescriptorSize);
        if (!readExactly(out->isoDescriptors.data(), out->isoDescriptors.size(), until))
            return false;
    }
    return true;
}

bool KernelEnd::waitForEnd(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (!readableBefore(until))
            return false;
        // Data still arriving is thrown away. Only EOF or a hard error ends the wait, while EINTR
        // and EAGAIN keep looping.
        uint8_t scratch[4096];
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

// The descriptor stays open after this, and only the destructor closes it.
void KernelEnd::shutDown() {
    ::shutdown(fd_, SHUT_RDWR);
}

e2e::UsbipHeader controlCommand(uint32_t seqnum, uint32_t direction, std::array<uint8_t, 8> setup,
                                uint32_t length) {
    e2e::UsbipHeader h;
    h.command = e2e::kUsbipCmdSubmit;
    h.seqnum = seqnum;
    h.direction = direction;
    h.ep = 0;
    h.setup = setup;
    h.transferBufferLength = length;
    return h;
}

e2e::UsbipHeader transferCommand(uint32_t seqnum, uint8_t endpointAddress, uint32_t length,
                                 uint32_t transferFlags) {
    e2e::UsbipHeader h;
    h.command = e2e::kUsbipCmdSubmit;
    h.seqnum = seqnum;
    // Bit 7 of the endpoint address gives the direction and the low four bits give the number, so
    // 0x82 becomes an IN transfer on endpoint 2.
    h.direction = (endpointAddress & 0x80) ? e2e::kUsbipDirIn : e2e::kUsbipDirOut;
    h.ep = endpointAddress & 0x0f;
    h.transferBufferLength = length;
    h.transferFlags = transferFlags;
    return h;
}

std::vector<uint8_t> isoDescriptors(uint32_t n, uint32_t packetLength) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        // Each 16-byte entry holds offset, length, actual length 0 and status 0. For example n = 3
        // with 64-byte packets gives offsets 0, 64 and 128.
        putBE32(out, i * packetLength);
        putBE32(out, packetLength);
        putBE32(out, 0);
        putBE32(out, 0);
    }
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    // The generator is seeded with a fixed value, so the same seed always gives the same bytes.
    // Each byte is the low 8 bits of one 32-bit output.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace usb_testing
