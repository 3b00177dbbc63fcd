#pragma once
// A window manager (openbox) on a test's private display, for runs of the
// window that a user drives by keys the manager answers: Alt+F4 asks the
// focused window to close, as its title bar's close box does. Started when
// made, ready once the manager has claimed the display (ok()), stopped when
// the object goes.

#include <sys/types.h>

#include <string>

namespace app_test {

class ManagerOnDisplay {
public:
    explicit ManagerOnDisplay(const std::string& display);
    ~ManagerOnDisplay();
    ManagerOnDisplay(const ManagerOnDisplay&) = delete;
    ManagerOnDisplay& operator=(const ManagerOnDisplay&) = delete;

    // Whether openbox is installed at all.
    static bool available();

    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace app_test
