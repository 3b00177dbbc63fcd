#pragma once
// A client (the daemon or the window) started in a sandbox for a run under
// load, and watched from outside while the load lasts: its largest resident
// size, and how long its channel takes to answer one question after another.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"

namespace app_test {

// Starts the client with the settings written before: the window on
// `display` when one is given, else the daemon. Its process id once its
// channel answers; -1 when it did not come up.
pid_t startClient(testing_support::VnxSandbox& sandbox, const std::string& display);

// A question on the channel and how long its answer took. The channel
// client stops waiting for an answer after a while; a client that takes
// longer is asked again (the question it gave up on still waits in the
// client's queue, ahead of the new one) until `deadline`, so a slow answer
// is timed, not taken for none. A client that never answers gives "(no
// reply: ...)".
struct TimedAnswer {
    std::string text;
    long ms = 0;
};
TimedAnswer askTimed(const SandboxChannel& channel, const std::string& question,
                     std::chrono::milliseconds deadline);

class ClientWatch {
public:
    // Samples from now on, a sample every `interval`: the resident size,
    // and the channel's answer to "VERSION", which must be the version
    // (timed by askTimed, waiting for it up to kAnswerDeadline).
    ClientWatch(pid_t pid, const SandboxChannel& channel, std::chrono::milliseconds interval);
    ~ClientWatch();
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;

    // Ends the sampling; the figures stay.
    void stop();
    long peakKiB() const { return peakKiB_.load(); }
    long slowestAnswerMs() const { return slowestAnswerMs_.load(); }

    // How long one answer is waited for before it counts as none.
    static constexpr std::chrono::milliseconds kAnswerDeadline{120000};

private:
    std::atomic<bool> sampling_{true};
    std::atomic<long> peakKiB_{0};
    std::atomic<long> slowestAnswerMs_{0};
    std::thread thread_;
};

}  // namespace app_test
