#pragma once
// A private X display for tests of the window variant: Xvfb started with
// -displayfd, so the server itself picks a free display number and no two
// tests running at once can race for one, and with -noreset, so clients may
// come and go in any order without one being dropped. Killed when the object
// goes, or when the process that started it ends in any other way.

#include <sys/types.h>

#include <string>

namespace testing_support {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Whether Xvfb is installed at all.
    static bool available();

    bool ok() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace testing_support
