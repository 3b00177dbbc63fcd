#pragma once
// A stand-in for a running instance on the FIFO pair of the control channel:
// it records every request (without the tag our client puts in front) and
// answers with whatever the test's script says, framed as the client
// expects, so the command line's handling of replies (and of a running
// window instance) can be tried without one. Serves on its own thread; stops
// and removes its FIFOs when it goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedIpcServer {
public:
    using Script = std::function<std::string(const std::string& request)>;

    // Makes the two FIFOs (mode 0600) and starts serving.
    ScriptedIpcServer(std::string requestPath, std::string responsePath, Script script);
    ~ScriptedIpcServer();
    ScriptedIpcServer(const ScriptedIpcServer&) = delete;
    ScriptedIpcServer& operator=(const ScriptedIpcServer&) = delete;

    bool ok() const { return requestFd_ >= 0; }
    // Every request so far, in order.
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(const std::string& line);

    std::string requestPath_;
    std::string responsePath_;
    Script script_;
    int requestFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace testing_support
