#pragma once
// Our end of one device's USB/IP socket; the other end belongs to the kernel.
// The device's receive thread reads commands from it. An answer goes out at
// once from the thread that has it when nothing is queued or being written,
// as far as the socket takes it without waiting; what the socket cannot take
// yet goes to a writer thread of its own, so a device whose kernel side
// stops reading holds up nobody but itself. Answers are written whole, in
// the order they were handed over; a write that fails shuts the stream down
// rather than leave half an answer on it.
//
// Shared by whoever may still answer on it (the device's record and its
// pending requests): the descriptor is closed only when the last holder lets
// go, so a late answer can never land on a descriptor number that meanwhile
// belongs to another device.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/JoinableThread.h"
#include "hub/SpinBudget.h"
#include "usb/UsbipOutput.h"

class UsbipStream {
public:
    enum class ReadResult {
        Complete,  // every byte asked for
        Ended,     // the stream ended before the first byte
        Partial,   // the stream ended in the middle
        Failed,    // a read error (*error holds its number)
        Short,     // a peek found fewer bytes there than it asked for
    };

    // Takes fd over.
    explicit UsbipStream(int fd);
    ~UsbipStream();
    UsbipStream(const UsbipStream&) = delete;
    UsbipStream& operator=(const UsbipStream&) = delete;

    // Starts the writer; false when no thread could be made.
    bool start();

    // Reads exactly `size` bytes (the receive thread only). While
    // commandDue says the kernel's next command should come soon, a read
    // that finds nothing polls the socket for up to SpinBudget's bound
    // before it sleeps (and only while the commands it waited for lately
    // came within that bound); when it says none is due, the read sleeps
    // until the kernel writes before it tries.
    ReadResult readExactly(uint8_t* buffer, uint64_t size, int* error,
                           const std::function<bool()>& commandDue = {});
    // As readExactly, but the bytes stay on the socket: Complete when `size`
    // bytes are there (take them with discard), Short when fewer are. The
    // kernel's end is woken when its bytes are taken, for the room they
    // made; a peek lets the receive thread send the hub its request first.
    ReadResult peekExactly(uint8_t* buffer, uint64_t size, int* error,
                           const std::function<bool()>& commandDue = {});
    // Takes `size` bytes that a peek saw off the socket; false on a failure.
    bool discard(uint64_t size);
    // readExactly after taking `skip` bytes (at most kMaxSkip) that a peek
    // saw: both in one system call where the bytes are there. Ended and
    // Partial count only the bytes read into buffer.
    static constexpr uint64_t kMaxSkip = 64;
    ReadResult readExactlyAfter(uint64_t skip, uint8_t* buffer, uint64_t size, int* error);

    // Writes an answer, or queues what the socket does not take at once;
    // never waits for the kernel. False (and dropped) once the stream is
    // shut down, or when the write failed and shut it down. Any thread.
    bool send(UsbipOutput output);

    // send in two steps, for a sender that decides an answer's place among
    // the others under a lock of its own but should not hold that lock
    // through the system call: place() queues the answer behind those
    // before it, or hands it back (toWrite) when nothing is ahead of it, for
    // writePlaced() once the caller's lock is let go; answers placed in the
    // meantime go out after it. accepted is false (and the answer dropped)
    // once the stream is shut down.
    struct Placed {
        bool accepted = false;
        std::optional<UsbipOutput> toWrite;
    };
    Placed place(UsbipOutput output);
    bool writePlaced(UsbipOutput output);

    // Ends both directions: a waiting read returns, queued answers are
    // dropped, the writer ends.
    void shutdown();
    bool isShutDown() const;
    // After shutdown: waits for the writer to end.
    bool joinWriter(std::chrono::milliseconds bound) { return writer_.joinWithin(bound); }

private:
    enum class WriteResult { Written, WouldBlock, Failed };

    ReadResult receive(uint8_t* buffer, uint64_t size, int* error,
                       const std::function<bool()>& commandDue, bool peek, uint64_t skip = 0);
    // Polls for input while commandDue holds, for at most the budget's
    // bound (none while commands have been coming slower than that).
    void pollWhileDue(const std::function<bool()>& commandDue);
    // Sleeps until the socket has input or has ended; false on a failure
    // (errno).
    bool waitForInput();

    void writerThreadRoutine();
    // Writes the output from byte *sent on (header first); *sent is
    // advanced by what went out. waitForKernel false: stops with WouldBlock
    // where the socket is full.
    WriteResult writeOutput(const UsbipOutput& output, uint64_t* sent, bool waitForKernel);

    const int fd_;
    // The receive thread's: how quickly the commands it polled for came.
    SpinBudget readBudget_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<UsbipOutput> queue_;
    // Bytes of queue_.front() written already (by a sender the socket
    // stopped half-way).
    uint64_t frontSent_ = 0;
    // Someone (the writer or a sender) is writing: everyone else queues.
    bool writing_ = false;
    bool shutDown_ = false;
    JoinableThread writer_;
};
