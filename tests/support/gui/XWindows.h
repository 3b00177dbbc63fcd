#pragma once
// Top-level X windows as tests see them from outside the toolkit: whose
// process made one, and the close request a window manager sends when the
// user clicks a window's close button. The X11 types are named without
// Xlib.h, whose macros (None, Status, Bool) clash with the toolkit's names.

#include <string>
#include <vector>

struct _XDisplay;

namespace testing_support {

using XDisplay = _XDisplay;
using XWindowId = unsigned long;

// A top-level window of the display as the X server has it.
struct XTopWindow {
    XWindowId id = 0;
    std::string title;  // its WM_NAME, empty when it has none
    bool viewable = false;
};

// The root window's children, bottom to top (the stacking order: without a
// window manager these are the programs' top-level windows).
std::vector<XTopWindow> xTopWindows(XDisplay* display);

// The first `count` 32-bit items of a window's property `name` of X type
// `type` (an Atom, such as XA_CARDINAL); empty when the window has fewer or
// has none.
std::vector<long> xWindowProperty(XDisplay* display, XWindowId window, const char* name,
                                  unsigned long type, unsigned long count);

// The process that made a top-level X window (its _NET_WM_PID), or 0.
long xWindowProcess(XDisplay* display, XWindowId window);

// What a window manager does when the user clicks the window's close
// button in its title bar: asks the window to close (WM_DELETE_WINDOW).
void askXWindowToClose(XDisplay* display, XWindowId window);

}  // namespace testing_support
