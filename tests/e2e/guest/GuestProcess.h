#pragma once
// Programs the guest tests start: the client's executable as daemon and
// controller, and the simulated hub. Arguments go to the program as they
// are (no shell); standard output and error are collected.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

class GuestProcess {
public:
    struct Result {
        bool ended = false;  // false: the deadline passed and it was killed
        int exitCode = -1;
        std::string output;  // standard output and error together
    };

    // Runs a program to its end (killed at the deadline).
    static Result run(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);

    // Starts a program that keeps running; its output is read with readUntil.
    explicit GuestProcess(const std::vector<std::string>& argv);
    ~GuestProcess();  // kills it if it still runs
    GuestProcess(const GuestProcess&) = delete;
    GuestProcess& operator=(const GuestProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads its output until `text` appears (true) or the deadline passes.
    bool readUntil(const std::string& text, std::chrono::milliseconds deadline);
    const std::string& output() const { return output_; }
    void kill(int signal);

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string output_;
};

}  // namespace e2e
