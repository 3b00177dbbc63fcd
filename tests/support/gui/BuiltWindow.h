#pragma once
// The built window (the program as users start it) on the test's display,
// against simulated hubs, seen and driven from outside as a user drives it:
// its channel, its log, and its windows through xdotool (DisplayWindows).
// Ended through its channel when the object goes, unless the test ended it.
//
// A test of what a key did asks the channel once the keys have gone out
// (settle): the program serves its channel's requests only when it has no
// input from the display left to handle (the toolkit handles the display's
// events before anything queued for later), so the answer comes after every
// key pressed before the request.

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/gui/GuiTest.h"

namespace testing_support {

// The fixture of tests of the built window: skipped without xdotool; the
// test's simulated hubs may write to a client that has gone (SIGPIPE is
// ignored).
class BuiltWindowTest : public GuiTest {
protected:
    void SetUp() override;
};

class BuiltWindow {
public:
    // Starts the program on the test's display with these known hubs
    // ("host:port" entries separated by commas) and further settings, and
    // waits for its main window.
    explicit BuiltWindow(const std::string& knownHubs, const app_test::Settings& more = {});
    ~BuiltWindow();
    BuiltWindow(const BuiltWindow&) = delete;
    BuiltWindow& operator=(const BuiltWindow&) = delete;

    // Whether the main window came on screen (the log says why not).
    bool started() const { return !main_.empty(); }
    // The main window's id, as xdotool names windows.
    const std::string& main() const { return main_; }
    app_test::DisplayWindows& windows() { return windows_; }

    // The user opens the menu bar's first menu from the main window (F10);
    // the menu's window, empty when it did not come. The toolkit shows a
    // menu in the same window each time it opens.
    std::string openMenu();
    // The user opens a window of their own from the main window with its
    // keys; the window, once it has the keyboard, or empty (with a failure)
    // when it did not come or take the keyboard.
    std::string openFromMain(const std::string& keys, const std::string& title);

    // A request over the channel and its answer.
    std::string ask(const std::string& request) const;
    // Whether the listing of hubs, groups and devices holds the text.
    bool listed(const std::string& text) const;
    // Returns once the program has handled the keys pressed so far and what
    // came before them.
    void settle() const { ask("LIST"); }
    // What the program has logged so far, and its file.
    std::string log() const;
    std::string logPath() const { return sandbox_.defaultLog(); }

    // Ends the program through its channel and waits for it.
    ProcessResult exit();

private:
    VnxSandbox sandbox_;
    pid_t pid_ = -1;
    std::unique_ptr<app_test::SandboxChannel> channel_;
    app_test::DisplayWindows windows_;
    std::string main_;
    bool ended_ = false;
};

// A window of another program (its id as xdotool gives it) as the display
// shows it, written as a screenshot.
void screenshotOf(const std::string& window, const std::string& name);

// The width of a window of another program on screen; 0 when it is gone.
int windowWidth(const std::string& window);

}  // namespace testing_support
