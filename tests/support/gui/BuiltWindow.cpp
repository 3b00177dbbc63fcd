/*
 * Starts the built program in a sandbox on the test's display, then watches it through two paths:
 * its windows by title through DisplayWindows and xdotool, and its state through the sandbox
 * channel. A test drives it with keys and checks the result with ask or listed. The constructor
 * leaves channel_ null and main_ empty when the start fails, so ask answers "(no channel)" and
 * started() is false. placeOf reads a window's place on the root window for screenshots and
 * widths.
 */
#include "tests/support/gui/BuiltWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/utils.h>

#include <cstdlib>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/gui/Screenshot.h"
#include "tests/support/simhub/SimulatedHub.h"

// Last: its macros (None, Status, Bool ...) would upset the headers above.
#include <X11/Xlib.h>

namespace testing_support {

namespace {

// The main window's title, "Varnexa® Manager"; a menu's window is named
// after the program.
const char* const kMainTitle = "^Varnexa.+ Manager$";
const char* const kMenuTitle = "^vnxmanager$";

// Ignores the errors of asking about a window that went meanwhile.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Where the window is on the root window and how large; false when it is
// gone.
bool placeOf(const std::string& window, wxRect* place) {
    Display* display = wxGetX11Display();
    // xdotool gives window ids in decimal; text that is not a number parses to 0.
    const Window id = std::strtoul(window.c_str(), nullptr, 10);
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    // Flushes earlier requests first, so their errors still reach the previous handler and are not
    // swallowed.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreXError);
    const bool there =
        XGetWindowAttributes(display, id, &attributes) &&
        XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // The second sync makes errors of the two queries above arrive while ignoreXError is still
    // installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!there)
        return false;
    *place = wxRect(x, y, attributes.width, attributes.height);
    return true;
}

}  // namespace

void BuiltWindowTest::SetUp() {
    if (access(app_test::kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs xdotool (package xdotool)";
    simhub::ignoreSigpipe();
    GuiTest::SetUp();
}

BuiltWindow::BuiltWindow(const std::string& knownHubs, const app_test::Settings& more)
    : windows_(std::getenv("DISPLAY")) {
    pid_ = app_test::startWindowOnHub(sandbox_, std::getenv("DISPLAY"), knownHubs, more);
    // On failure pid_ stays at or below 0, so the destructor sends no EXIT.
    if (pid_ <= 0) {
        ADD_FAILURE() << "the window's channel did not come\n" << log();
        return;
    }
    channel_ = std::make_unique<app_test::SandboxChannel>(sandbox_);
    main_ = windows_.waitForNew(kMainTitle);
    EXPECT_NE(main_, "") << "no main window\n" << log();
}

BuiltWindow::~BuiltWindow() {
    // exit sets ended_, so a program the test already ended is not asked a second time.
    if (pid_ > 0 && !ended_)
        exit();
}

std::string BuiltWindow::openMenu() {
    windows_.focus(main_);
    windows_.press("F10");
    std::string menu;
    // menu is set inside the condition, so it keeps the first visible match found before the wait
    // ends.
    waitUntil([&] {
        const std::vector<std::string> shown = windows_.visible(kMenuTitle);
        menu = shown.empty() ? std::string() : shown.front();
        return !menu.empty();
    });
    EXPECT_NE(menu, "") << "no menu came\n" << log();
    return menu;
}

std::string BuiltWindow::openFromMain(const std::string& keys, const std::string& title) {
    windows_.focus(main_);
    windows_.press(keys);
    const std::string opened = windows_.waitForNew(title);
    EXPECT_NE(opened, "") << keys << " opened no window\n" << log();
    if (opened.empty())
        return opened;
    const bool active = windows_.waitUntilActive(opened);
    EXPECT_TRUE(active) << "the window opened by " << keys << " took no keys";
    // A window that came but took no keys yields empty, so a caller does not type into some other
    // window.
    return active ? opened : std::string();
}

std::string BuiltWindow::ask(const std::string& request) const {
    return channel_ ? channel_->ask(request) : "(no channel)";
}

bool BuiltWindow::listed(const std::string& text) const {
    // Plain substring match on the whole listing: "hub1" is also found in "hub10".
    return ask("LIST").find(text) != std::string::npos;
}

std::string BuiltWindow::log() const {
    return readFile(logPath());
}

ProcessResult BuiltWindow::exit() {
    // Set before asking, so even a failed EXIT is not repeated by the destructor.
    ended_ = true;
    EXPECT_EQ(ask("EXIT"), "OK");
    return sandbox_.wait(pid_);
}

void screenshotOf(const std::string& window, const std::string& name) {
    wxRect place;
    if (!placeOf(window, &place)) {
        ADD_FAILURE() << "no screenshot " << name << ": the window is gone";
        return;
    }
    saveScreenshotOfArea(place, wxString::FromUTF8(name));
}

int windowWidth(const std::string& window) {
    wxRect place;
    return placeOf(window, &place) ? place.GetWidth() : 0;
}

}  // namespace testing_support
