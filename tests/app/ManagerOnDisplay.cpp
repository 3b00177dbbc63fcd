#include "tests/app/ManagerOnDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/support/WaitUntil.h"
#include "tests/support/gui/XWindows.h"

namespace app_test {

namespace {

constexpr const char* kOpenbox = "/usr/bin/openbox";

// Ignores the errors of asking about a window that went meanwhile.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Whether a manager has claimed the display: the root names its check
// window, and that window names itself (a stale property of a manager gone
// does not count).
bool managerRuns(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    const auto previous = XSetErrorHandler(ignoreXError);
    const auto checkWindow = [connection](Window from) -> Window {
        const std::vector<long> named = testing_support::xWindowProperty(
            connection, from, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
        return named.empty() ? 0 : static_cast<Window>(named[0]);
    };
    const Window named = checkWindow(DefaultRootWindow(connection));
    const bool runs = named != 0 && checkWindow(named) == named;
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return runs;
}

}  // namespace

bool ManagerOnDisplay::available() {
    return access(kOpenbox, X_OK) == 0;
}

ManagerOnDisplay::ManagerOnDisplay(const std::string& display) {
    if (!available())
        return;
    pid_ = fork();
    if (pid_ == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        // No session manager to talk to.
        execl(kOpenbox, kOpenbox, "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        return;
    ok_ = testing_support::waitUntil([&display] { return managerRuns(display); });
}

ManagerOnDisplay::~ManagerOnDisplay() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // A manager that does not end within the deadline is killed.
    int status = 0;
    if (!testing_support::waitUntil(
            [this, &status] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

}  // namespace app_test
