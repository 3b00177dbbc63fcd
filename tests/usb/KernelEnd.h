#pragma once
// The kernel's end of one device's USB/IP socket, played by the test: it
// sends commands as vhci_hcd does and reads the driver's answers. Encoding
// goes through the test glue's own USB/IP coding, written apart from the
// driver's, so the two check each other.

#include <chrono>
#include <cstdint>
#include <vector>

#include "tests/e2e/guest/UsbipHeader.h"
#include "tests/support/WaitUntil.h"

namespace usb_testing {

class KernelEnd {
public:
    struct Answer {
        e2e::UsbipHeader header;
        std::vector<uint8_t> data;            // IN data of a RET_SUBMIT
        std::vector<uint8_t> isoDescriptors;  // 16 bytes per packet
    };

    // Takes fd over.
    KernelEnd(int fd, int port, uint32_t devid, unsigned speed);
    ~KernelEnd();
    KernelEnd(const KernelEnd&) = delete;
    KernelEnd& operator=(const KernelEnd&) = delete;

    const int port;
    const uint32_t devid;
    const unsigned speed;

    // A CMD_SUBMIT (devid filled in when 0), its OUT data and descriptors.
    void submit(e2e::UsbipHeader command, const std::vector<uint8_t>& outData = {},
                const std::vector<uint8_t>& isoDescriptors = {});
    void unlink(uint32_t seqnum, uint32_t unlinkSeqnum);
    void writeRaw(const std::vector<uint8_t>& bytes);

    // The next answer, waiting up to the deadline.
    bool read(Answer* out, std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // True once the driver's end has closed the stream (EOF) within the deadline.
    bool waitForEnd(std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // What vhci_hcd does when the device is detached.
    void shutDown();
    // The socket itself, for tests that fill it.
    int fd() const { return fd_; }

private:
    // Whether something (or the stream's end) is there to read before `until`.
    bool readableBefore(std::chrono::steady_clock::time_point until) const;
    bool readExactly(uint8_t* buffer, size_t size, std::chrono::steady_clock::time_point until);

    int fd_;
};

// Builders of the commands tests send.
e2e::UsbipHeader controlCommand(uint32_t seqnum, uint32_t direction, std::array<uint8_t, 8> setup,
                                uint32_t length);
e2e::UsbipHeader transferCommand(uint32_t seqnum, uint8_t endpointAddress, uint32_t length,
                                 uint32_t transferFlags = 0);
// n packets of `packetLength` bytes each at consecutive offsets.
std::vector<uint8_t> isoDescriptors(uint32_t n, uint32_t packetLength);
// n pseudo-random bytes from seed: a transfer's data that does not compress.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);

}  // namespace usb_testing
