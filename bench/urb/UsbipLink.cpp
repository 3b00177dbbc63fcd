/*
 * Drives one device's USB/IP stream from the kernel's side, one command and one answer at a time,
 * for callers of UrbLink. configure sends a SET_CONFIGURATION with sequence number 1 and waits for
 * its answer. sendCommand writes a submit header and any OUT data together. readAnswer reads an
 * answer header and, for IN, its data into buffer_, which is kept across calls. For other commands
 * the sequence numbers come from the caller.
 */
#include "bench/urb/UsbipLink.h"

#include "bench/urb/SocketIo.h"
#include "usb/UsbipHeader.h"

namespace urb_bench {

namespace {

// Builds the submit header for one case. Control IN always asks for 18 bytes with its own setup
// packet, bulk IN goes to endpoint 2 and bulk OUT to endpoint 1, and both bulk kinds use c.size as
// their length.
UsbipHeader commandFor(const UrbCase& c, uint32_t seqnum) {
    UsbipHeader h;
    h.words[UsbipHeader::COMMAND] = USBIP_CMD_SUBMIT;
    h.words[UsbipHeader::SEQNUM] = seqnum;
    h.words[UsbipHeader::DEVID] = 4;
    switch (c.kind) {
        case UrbCase::ControlIn:
            h.words[UsbipHeader::DIRECTION] = USBIP_DIR_IN;
            h.words[UsbipHeader::LENGTH] = 18;
            h.setup = {0x80, 6, 0, 1, 0, 0, 18, 0};
            break;
        case UrbCase::BulkIn:
            h.words[UsbipHeader::DIRECTION] = USBIP_DIR_IN;
            h.words[UsbipHeader::EP] = 2;
            h.words[UsbipHeader::LENGTH] = c.size;
            break;
        case UrbCase::BulkOut:
            h.words[UsbipHeader::DIRECTION] = USBIP_DIR_OUT;
            h.words[UsbipHeader::EP] = 1;
            h.words[UsbipHeader::LENGTH] = c.size;
            break;
    }
    return h;
}

}  // namespace

bool UsbipLink::configure() {
    UsbipHeader h;
    h.words[UsbipHeader::COMMAND] = USBIP_CMD_SUBMIT;
    h.words[UsbipHeader::SEQNUM] = 1;
    h.words[UsbipHeader::DEVID] = 4;
    h.setup = {0x00, 9, 1, 0, 0, 0, 0, 0};
    const auto bytes = h.encode();
    uint32_t seqnum = 0;
    uint64_t moved = 0;
    // The answer is read only if the whole command was written; its sequence number and length are
    // dropped, so only success is reported.
    return writeAll(fd_, bytes.data(), bytes.size()) && readAnswer(&seqnum, &moved);
}

bool UsbipLink::sendCommand(const UrbCase& c, uint32_t seqnum,
                            const std::vector<uint8_t>& outData) {
    const auto header = commandFor(c, seqnum).encode();
    // The iovec type takes non-const pointers, but the writes only read these bytes. For IN cases
    // outData is empty and the second part has length 0.
    iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                      {const_cast<uint8_t*>(outData.data()), outData.size()}};
    return writeAll(fd_, parts, 2);
}

bool UsbipLink::readAnswer(uint32_t* seqnum, uint64_t* moved) {
    uint8_t raw[USBIP_HEADER_SIZE];
    if (!readAll(fd_, raw, sizeof raw))
        return false;
    const UsbipHeader answer = UsbipHeader::decode(raw);
    const uint32_t actual = answer.words[UsbipHeader::LENGTH];
    // A non-zero status returns before any data is read, and seqnum and moved are left as they
    // were.
    if (answer.words[UsbipHeader::FLAGS_OR_STATUS] != 0)
        return false;
    if (answer.direction() == USBIP_DIR_IN) {
        // The buffer only grows. After a 512-byte answer, a 64-byte one is read into its first 64
        // bytes and the size stays 512.
        if (buffer_.size() < actual)
            buffer_.resize(actual);
        if (!readAll(fd_, buffer_.data(), actual))
            return false;
    }
    *seqnum = answer.seqnum();
    *moved = actual;
    return true;
}

}  // namespace urb_bench
