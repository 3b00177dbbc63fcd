#pragma once
// Our end of one device's USB/IP socket; the other end belongs to the kernel.
// The device's receive thread reads commands from it; answers go out through
// a writer thread of its own, so a device whose kernel side stops reading
// holds up nobody but itself. Answers are written whole, in the order they
// were queued; a write that fails shuts the stream down rather than leave
// half an answer on it.
//
// Shared by whoever may still answer on it (the device's record and its
// pending requests): the descriptor is closed only when the last holder lets
// go, so a late answer can never land on a descriptor number that meanwhile
// belongs to another device.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/JoinableThread.h"
#include "usb/UsbipOutput.h"

class UsbipStream {
public:
    enum class ReadResult {
        Complete,  // every byte asked for
        Ended,     // the stream ended before the first byte
        Partial,   // the stream ended in the middle
        Failed,    // a read error (*error holds its number)
    };

    // Takes fd over.
    explicit UsbipStream(int fd);
    ~UsbipStream();
    UsbipStream(const UsbipStream&) = delete;
    UsbipStream& operator=(const UsbipStream&) = delete;

    // Starts the writer; false when no thread could be made.
    bool start();

    // Reads exactly `size` bytes (the receive thread only).
    ReadResult readExactly(uint8_t* buffer, uint64_t size, int* error);

    // Queues an answer; false (and dropped) once the stream is shut down.
    bool send(UsbipOutput output);

    // Ends both directions: a waiting read returns, queued answers are
    // dropped, the writer ends.
    void shutdown();
    bool isShutDown() const;
    // After shutdown: waits for the writer to end.
    bool joinWriter(std::chrono::milliseconds bound) { return writer_.joinWithin(bound); }

private:
    void writerThreadRoutine();
    bool writeOutput(const UsbipOutput& output);

    const int fd_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<UsbipOutput> queue_;
    bool shutDown_ = false;
    JoinableThread writer_;
};
