#pragma once
// The standalone simulated hub (vnx-simhub from the build) run as a program
// of its own: started with the given arguments, its address read from the
// line it prints once it serves. Killed when the object ends.

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/hub/ChildProcess.h"
#include "tests/support/WaitUntil.h"

namespace hub_test {

class SimHubProcess {
public:
    // vnx-simhub with these arguments; port() is 0 when it did not come up.
    // With `hubs` above 1 the arguments hold "--hubs" with that count, and
    // the addresses of all of them are read.
    explicit SimHubProcess(const std::vector<std::string>& args, size_t hubs = 1);

    // The program's path in the build ($VNX_BINARY_DIR).
    static std::string program();

    uint16_t port() const { return port_; }
    // "HOST:PORT", as a known-hub entry and the client's log name it.
    std::string address() const { return host_ + ":" + std::to_string(port_); }
    // Every hub's "HOST:PORT", the first one's first; empty when not all came up.
    const std::vector<std::string>& addresses() const { return addresses_; }
    // The line it printed (what went wrong when it did not come up).
    const std::string& banner() const { return banner_; }
    // The next line it prints after the banner ("" after the deadline).
    std::string readLine(std::chrono::milliseconds deadline = testing_support::kDefaultDeadline) {
        return child_.readLine(deadline);
    }
    // Sends the signal and returns the exit status (waitpid form).
    int stop(int signal) { return child_.stop(signal); }
    // With --hold-stream: what goes after the logins goes now (SIGUSR1).
    bool releaseStream() { return child_.sendSignal(SIGUSR1); }

private:
    ChildProcess child_;
    std::string banner_;
    std::string host_;
    uint16_t port_ = 0;
    std::vector<std::string> addresses_;
};

}  // namespace hub_test
