/*
 * Generates load on one device's USB/IP stream and measures it. run starts a writer thread that
 * keeps up to c.outstanding submit commands in flight, while the calling thread reads answers and
 * counts transfers and bytes. Once the duration has passed, the reader stops the writer and keeps
 * reading until every issued command has been answered. Both threads share inFlight, issued and
 * stop under one mutex, and a condition variable wakes the writer whenever a slot frees or stop is
 * set. seqnum_ is advanced by configure and by the writer.
 */
#include "bench/urb/UsbipLoad.h"

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/urb/SocketIo.h"
#include "usb/UsbipHeader.h"

namespace urb_bench {

namespace {

// Control IN always asks for 18 bytes. Bulk IN uses endpoint 2 and bulk OUT endpoint 1, each with
// c.size as its length.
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

// Reads one answer; its data bytes (IN) or the length it reports (OUT).
bool readAnswer(int fd, std::vector<uint8_t>& buffer, uint64_t* moved) {
    uint8_t raw[USBIP_HEADER_SIZE];
    if (!readAll(fd, raw, sizeof raw))
        return false;
    const UsbipHeader answer = UsbipHeader::decode(raw);
    const uint32_t actual = answer.words[UsbipHeader::LENGTH];
    // A non-zero status fails the read before any data is taken. For OUT answers, actual is the
    // length the answer reports and no data follows.
    if (answer.words[UsbipHeader::FLAGS_OR_STATUS] != 0)
        return false;
    if (answer.direction() == USBIP_DIR_IN) {
        if (buffer.size() < actual)
            buffer.resize(actual);
        if (!readAll(fd, buffer.data(), actual))
            return false;
    }
    *moved = actual;
    return true;
}

}  // namespace

// Sizes of 1024 and up are shown in whole KiB, rounded down, so 1536 reads "1 KiB". kinds is
// indexed in enum order. For example, {BulkOut, 4096, 8} gives "bulk OUT 4 KiB, 8 outstanding".
std::string UrbCase::name() const {
    const char* kinds[] = {"control IN", "bulk IN", "bulk OUT"};
    std::string size = this->size >= 1024 ? std::to_string(this->size / 1024) + " KiB"
                                          : std::to_string(this->size) + " B";
    return std::string(kinds[kind]) + " " + (kind == ControlIn ? "18 B" : size) + ", " +
           std::to_string(outstanding) + " outstanding";
}

bool UsbipLoad::configure() {
    UsbipHeader h;
    h.words[UsbipHeader::COMMAND] = USBIP_CMD_SUBMIT;
    // The pre-increment means a first configure uses 1, and the commands of a later run continue
    // from 2.
    h.words[UsbipHeader::SEQNUM] = ++seqnum_;
    h.words[UsbipHeader::DEVID] = 4;
    h.setup = {0x00, 9, 1, 0, 0, 0, 0, 0};
    const auto bytes = h.encode();
    std::vector<uint8_t> buffer;
    uint64_t moved = 0;
    // The answer's data, if any, lands in a local buffer and is discarded.
    return writeAll(fd_, bytes.data(), bytes.size()) && readAnswer(fd_, buffer, &moved);
}

UrbResult UsbipLoad::run(const UrbCase& c, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned inFlight = 0;
    bool stop = false;
    uint64_t issued = 0;
    // OUT data that does not compress, as most bulk data does not.
    std::vector<uint8_t> outData(c.kind == UrbCase::BulkOut ? c.size : 0);
    // Seeding with the size makes a case send the same bytes on every run.
    std::mt19937 random(c.size);
    for (auto& b : outData)
        b = static_cast<uint8_t>(random());
    const auto start = std::chrono::steady_clock::now();

    std::thread writer([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Both counters are raised under the lock before the write, so the reader's issued
                // count already includes a command before its answer can arrive.
                changed.wait(lock, [&] { return stop || inFlight < c.outstanding; });
                if (stop)
                    return;
                ++inFlight;
                ++issued;
            }
            const auto header = commandFor(c, ++seqnum_).encode();
            iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                              {outData.data(), outData.size()}};
            // A failed write ends the writer thread without changing the shared state.
            if (!writeAll(fd_, parts, 2))
                return;
        }
    });

    UrbResult result;
    std::vector<uint8_t> buffer;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Time is checked only between answers, so stopping can be late by up to one answer's
            // wait.
            if (!stop && std::chrono::steady_clock::now() - start >= duration) {
                stop = true;
                changed.notify_all();
            }
            // After stop, reading goes on until transfers equals issued, so no answer is left on
            // the stream. For example, stopping with 100 issued and 96 counted reads 4 more.
            if (stop && result.transfers == issued)
                break;
        }
        uint64_t moved = 0;
        // The read runs outside the lock so the writer can keep issuing meanwhile.
        if (!readAnswer(fd_, buffer, &moved)) {
            // On a failed read, stop is set and the writer is woken so that join below returns.
            result.ok = false;
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
            break;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++result.transfers;
        result.bytes += moved;
        // Freeing a slot and notifying lets a writer waiting at the window send its next command.
        --inFlight;
        changed.notify_all();
    }
    writer.join();
    // The measured time includes the drain after stop.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace urb_bench
