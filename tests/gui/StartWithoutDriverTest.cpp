// The window started as from a desktop launcher, with no terminal to read,
// on a machine without the kernel's vhci_hcd driver: the built program on
// this test's display, its sandbox's sysfs showing no driver. It tells the
// user in a box before it ends, not only on standard output. The box belongs
// to the other program, so it is found and closed through the display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

#include "tests/support/BusHarness.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/gui/XWindows.h"

// Last: its macros (None, Status, Bool ...) would upset the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace testing_support;

namespace {

// The shown top-level window of that process with that title, or 0. With
// no window manager, top-level windows are the root window's children.
Window shownWindowOf(Display* display, pid_t pid, const std::string& title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && xWindowProcess(display, children[i]) == pid &&
            XFetchName(display, children[i], &name) && name && title == name)
            found = children[i];
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

wxRect screenArea(Display* display, Window window) {
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return wxRect();
    return wxRect(x, y, attributes.width, attributes.height);
}

TEST(StartWithoutDriver, TheWindowSaysWhyInABoxBeforeItEnds) {
    Display* display = wxGetX11Display();
    ASSERT_NE(display, nullptr);
    VnxSandbox sandbox;
    sandbox.removeDriver();
    RunOptions launcher;
    launcher.display = std::getenv("DISPLAY");
    // Root would have the system's module loader run for real: the program
    // runs as an ordinary user, as from a desktop, in a home of its own.
    if (runningAsRoot()) {
        sandbox.openToOtherUsers();
        ASSERT_EQ(chown(sandbox.home().c_str(), kNobody, kNobody), 0);
        launcher.uid = kNobody;
    }
    const pid_t pid = sandbox.spawn({}, launcher);

    Window box = 0;
    ASSERT_TRUE(pumpUntil([&] {
        box = shownWindowOf(display, pid, "Varnexa Manager");
        return box != 0;
    })) << sandbox.wait(pid, std::chrono::seconds(1));
    // Waiting for the user: the program has not ended under its box.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    saveScreenshotOfArea(screenArea(display, box), "start-without-driver");

    askXWindowToClose(display, box);  // the user clicks the box's close button
    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(1)) << ended;
    EXPECT_EQ(ended.out, "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd\n");
    EXPECT_FALSE(fileExists(sandbox.requestFifo()));
}

}  // namespace
