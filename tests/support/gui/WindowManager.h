#pragma once
// A real window manager (openbox) on the test's display, for tests of where
// windows end up as users see them: with a manager, a window is framed and
// placed by the manager, which may ignore or override what the program asked
// for. Stopped when the object goes (windows are then unframed again).

#include <sys/types.h>
#include <wx/gdicmn.h>

#include <string>

class wxTopLevelWindow;

namespace testing_support {

class WindowManager {
public:
    // Starts openbox on the display the toolkit uses and waits until both
    // the display and the toolkit know it runs (ok()).
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether openbox is installed at all.
    static bool available();

    bool ok() const { return ok_; }

    // Stops the manager where it is and lets it go on: while it is held,
    // windows the program shows wait for the manager to map and frame them.
    void hold();
    void release();

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// Why a test that starts a manager of its own cannot run in this process
// (empty when it can): openbox is missing, or other tests run in the process.
// The toolkit keeps the frame sizes a manager reported for the rest of the
// process, which would mislead the tests after this one, and the first
// window of a kind a manager frames is the one a test may be about; such a
// test runs only in a process of its own, as ctest runs it.
std::string whyNoManagerOfItsOwn();

// The X window of a shown top-level window (0 while it has none): the one a
// manager frames and other clients of the display name.
unsigned long xWindowIdOf(wxTopLevelWindow* window);

// Where a shown top-level window is on the screen as the X server has it:
// its frame (the manager's title bar and borders, from _NET_FRAME_EXTENTS),
// or the window alone when no manager frames it. Empty when not on screen.
wxRect placedFrame(wxTopLevelWindow* window);

}  // namespace testing_support
