#pragma once
// The kernel's side of one device's USB/IP stream, as vhci_hcd writes
// commands on it and reads their answers.

#include "bench/urb/UrbLink.h"

namespace urb_bench {

class UsbipLink : public UrbLink {
public:
    // fd: the kernel's end of the stream; not owned.
    explicit UsbipLink(int fd) : fd_(fd) {}

    // SET_CONFIGURATION 1, answered; before any load runs.
    bool configure();

    bool sendCommand(const UrbCase& c, uint32_t seqnum,
                     const std::vector<uint8_t>& outData) override;
    bool readAnswer(uint32_t* seqnum, uint64_t* moved) override;

private:
    int fd_;
    std::vector<uint8_t> buffer_;  // the reader's
};

}  // namespace urb_bench
