/*
 * Reads top-level windows and their properties straight from the X server through Xlib, outside
 * the toolkit, and sends the close request a window manager would send. xWindowProperty is the
 * shared reader: xWindowProcess builds on it, as the window-manager support does for frame extents
 * and check windows.
 */
#include "tests/support/gui/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <utility>

namespace testing_support {

std::vector<long> xWindowProperty(XDisplay* display, XWindowId window, const char* name,
                                  unsigned long type, unsigned long count) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Exactly `count` items of exactly `type` are required: another type, another format or fewer
    // items yields an empty vector.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                           static_cast<long>(count), False, type, &actualType, &format, &items,
                           &after, &data) == Success &&
        data && format == 32 && items == count) {
        // Xlib hands back format-32 items as C longs, so they are read as longs, not 32-bit
        // integers.
        const long* items32 = reinterpret_cast<const long*>(data);
        values.assign(items32, items32 + count);
    }
    // Xlib may set data even when a check above failed, so it is freed on every path.
    if (data)
        XFree(data);
    return values;
}

std::vector<XTopWindow> xTopWindows(XDisplay* display) {
    // Queued requests, such as windows just created or mapped, reach the server before the tree is
    // read.
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<XTopWindow> windows;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return windows;
    for (unsigned i = 0; i < count; ++i) {
        XTopWindow window;
        window.id = children[i];
        XWindowAttributes attributes;
        // A failed attribute query leaves the window not viewable.
        window.viewable = XGetWindowAttributes(display, children[i], &attributes) &&
                          attributes.map_state == IsViewable;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name)
            window.title = name;
        if (name)
            XFree(name);
        windows.push_back(std::move(window));
    }
    if (children)
        XFree(children);
    return windows;
}

long xWindowProcess(XDisplay* display, XWindowId window) {
    const std::vector<long> pid = xWindowProperty(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.empty() ? 0 : pid[0];
}

void askXWindowToClose(XDisplay* display, XWindowId window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends it to the window's owner alone, as a manager's request would
    // arrive.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace testing_support
