#include "tests/support/gui/WindowManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BusHarness.h"
#include "tests/support/gui/XWindows.h"

// After the toolkit's headers: X11's macros clash with their names.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace testing_support {

namespace {

constexpr const char* kOpenbox = "/usr/bin/openbox";

// The toolkit's own calls that give a window's X id and tell whether it
// sees a window manager. The toolkit's development headers are not needed
// for two calls: they are found in the libraries it has loaded.
template <class F>
F toolkitCall(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Whether the toolkit has noticed a window manager: it looks again at most
// every few seconds, and decides how to show windows by what it saw last.
bool toolkitSeesManager() {
    using DefaultScreen = void* (*)();
    using ManagerName = const char* (*)(void*);
    static const auto defaultScreen = toolkitCall<DefaultScreen>("gdk_screen_get_default");
    static const auto managerName =
        toolkitCall<ManagerName>("gdk_x11_screen_get_window_manager_name");
    if (!defaultScreen || !managerName)
        return false;
    const char* name = managerName(defaultScreen());
    return name && std::strcmp(name, "unknown") != 0;
}

// A window named by a property of `from` (0 when it has none).
Window windowProperty(Display* display, Window from, const char* name) {
    const std::vector<long> named = xWindowProperty(display, from, name, XA_WINDOW, 1);
    return named.empty() ? 0 : static_cast<Window>(named[0]);
}

// The window a manager names on the root window as its own, and on itself
// (so a stale property of a manager gone does not count), or 0.
Window managerCheckWindow(Display* display) {
    const Window named =
        windowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    return named && windowProperty(display, named, "_NET_SUPPORTING_WM_CHECK") == named ? named : 0;
}

// Ignores the errors of asking about a window that went meanwhile.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool managerRuns(Display* display) {
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreXError);
    const bool runs = managerCheckWindow(display) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
}

}  // namespace

unsigned long xWindowIdOf(wxTopLevelWindow* window) {
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    static const auto widgetWindow = toolkitCall<WidgetWindow>("gtk_widget_get_window");
    static const auto windowXid = toolkitCall<WindowXid>("gdk_x11_window_get_xid");
    if (!widgetWindow || !windowXid || !window->GetHandle())
        return 0;
    void* gdkWindow = widgetWindow(window->GetHandle());
    return gdkWindow ? windowXid(gdkWindow) : 0;
}

bool WindowManager::available() {
    return access(kOpenbox, X_OK) == 0;
}

std::string whyNoManagerOfItsOwn() {
    if (!WindowManager::available())
        return "openbox is not installed (package openbox): no window manager to frame the "
               "windows";
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        return "runs only in a process of its own, as ctest runs it";
    return {};
}

WindowManager::WindowManager() {
    Display* display = wxGetX11Display();
    if (!display || !available())
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // No session manager to talk to.
        execl(kOpenbox, kOpenbox, "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        return;
    ok_ = pumpUntil([display] { return managerRuns(display); }) && pumpUntil(toolkitSeesManager);
}

WindowManager::~WindowManager() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // A manager that does not end within the deadline is killed.
    int status = 0;
    if (!pumpUntil([this, &status] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // Gone from the display before the next windows come.
    if (Display* display = wxGetX11Display()) {
        pumpUntil([display] { return !managerRuns(display); });
    }
}

void WindowManager::hold() {
    if (pid_ > 0)
        kill(pid_, SIGSTOP);
}

void WindowManager::release() {
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

wxRect placedFrame(wxTopLevelWindow* window) {
    Display* display = wxGetX11Display();
    const Window xid = display ? xWindowIdOf(window) : 0;
    if (!xid)
        return {};
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreXError);
    wxRect place;
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable &&
        XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        place = wxRect(x, y, attributes.width, attributes.height);
        // left, right, top, bottom
        const std::vector<long> e =
            xWindowProperty(display, xid, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
        if (!e.empty())
            place = wxRect(x - e[0], y - e[2], attributes.width + e[0] + e[1],
                           attributes.height + e[2] + e[3]);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return place;
}

}  // namespace testing_support
