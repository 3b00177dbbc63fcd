#pragma once
// Serves the kernel's side of one USB/IP socket against a simulated USB
// device: reads CMD_SUBMIT and CMD_UNLINK, answers with RET_SUBMIT and
// RET_UNLINK. A transfer the device NAKs (a bulk IN with nothing looped back
// yet) stays pending and is tried again after every later command, as a
// host controller would retry it, until it completes or the kernel unlinks it.
//
// Test code: the smoke test in the guest plays the client's role with it,
// and host tests drive it from a fake kernel end of a socket pair.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/guest/UsbipHeader.h"
#include "tests/support/simusb/SimUsbDevice.h"

namespace e2e {

class UsbipDeviceServer {
public:
    // Largest transfer accepted from the kernel; anything longer ends the
    // connection rather than being allocated.
    static constexpr uint32_t kMaxTransferLength = 16u << 20;

    // Takes ownership of socketFd; nothing runs before start().
    UsbipDeviceServer(testing_support::SimUsbDevice& device, int socketFd);
    ~UsbipDeviceServer();
    UsbipDeviceServer(const UsbipDeviceServer&) = delete;
    UsbipDeviceServer& operator=(const UsbipDeviceServer&) = delete;

    void start();
    // Shuts the socket down (which ends the thread's read) and joins.
    void stop();

    // True once the thread has ended: the other end closed the socket, or a
    // protocol or socket error ended it (see error()).
    bool ended() const { return ended_.load(); }
    // Empty after a clean end (the peer closed the socket between commands).
    std::string error() const;

    uint64_t submits() const { return submits_.load(); }
    uint64_t unlinks() const { return unlinks_.load(); }
    size_t pendingCount() const;

private:
    struct Pending {
        UsbipHeader header;
        std::vector<uint8_t> outData;
    };

    void run();
    bool serveOne(std::string& error);
    // Tries one submit against the device; false when the device NAKed it.
    bool tryComplete(const Pending& p, std::string& error);
    bool sendReply(const UsbipHeader& reply, const std::vector<uint8_t>& data, std::string& error);
    void retryPending(std::string& error);

    testing_support::SimUsbDevice& device_;
    int fd_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    std::atomic<uint64_t> submits_{0};
    std::atomic<uint64_t> unlinks_{0};
    mutable std::mutex mutex_;  // guards error_ and pending_ for readers on other threads
    std::string error_;
    std::list<Pending> pending_;
};

}  // namespace e2e
