#pragma once
// The baseline: the same USB/IP bytes answered straight back on a socket,
// with no driver, hub protocol, TLS or hub in between. Each command is read
// whole and answered as a device that always has data would answer it.

#include <thread>

namespace urb_bench {

class DirectEcho {
public:
    // fd: the answering end of a socket pair; owned.
    explicit DirectEcho(int fd);
    // Ends with the other end's close.
    ~DirectEcho();

private:
    void serve();

    int fd_;
    std::thread thread_;
};

}  // namespace urb_bench
