#pragma once
// The result book of a program run inside the test guest: one line per
// check, and at the end the plain "N passed, N failed" line that the guest's
// init and the host-side runner read.

#include <chrono>
#include <functional>
#include <string>

namespace e2e {

class GuestChecks {
public:
    // Records one check and prints "ok - name" or "FAILED - name: detail".
    bool check(bool ok, const std::string& name, const std::string& detail = {});
    // Prints the closing line; the process's exit status (0 when nothing failed).
    int finish() const;

    int passed() const { return passed_; }
    int failed() const { return failed_; }

    // Polls condition until it holds or the deadline passes: the kernel works
    // asynchronously (enumeration, port release), so checks wait for states
    // rather than for times.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace e2e
