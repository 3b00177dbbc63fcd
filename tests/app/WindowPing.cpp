/*
 * Finds the test process's largest viewable top-level window on an X display and pings it the way
 * a window manager does, to measure how long the program's event loop takes to answer. The
 * constructor opens its own display connection, locates the window by its _NET_WM_PID property,
 * subscribes to the root's substructure events and starts a thread running run(). That thread
 * alone sends pings and reads the connection, updating the answered count and the longest wait.
 * stop() ends and joins it, and the destructor stops before closing the connection the thread
 * uses.
 */
#include "tests/app/WindowPing.h"

#include <sys/select.h>

#include <algorithm>
#include <vector>

// After everything else: Xlib's macros clash with other headers' names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace app_test {

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

long processOf(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    // Reads one 32-bit CARDINAL item; Xlib hands format-32 data back as an array of long, hence
    // the long read. A window without the property, or with another format or count, yields 0.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        pid = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The window of the process with the largest area among the root's
// children and, under a window manager, its frames' children.
void findLargest(Display* display, Window parentWindow, pid_t pid, int depth, Window* found,
                 long* largest) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parentWindow, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        // A window of the process is not searched further: only its own area counts, and its
        // children are skipped.
        if (processOf(display, children[i]) == pid) {
            const long area = static_cast<long>(attributes.width) * attributes.height;
            if (area > *largest) {
                *largest = area;
                *found = children[i];
            }
        } else if (depth > 0) {
            findLargest(display, children[i], pid, depth - 1, found, largest);
        }
    }
    if (children)
        XFree(children);
}

Window largestWindowOf(Display* display, pid_t pid) {
    Window found = 0;
    long largest = 0;
    // Depth 2 reaches the root's children, their children and grandchildren, enough for a
    // top-level window inside a window manager's frame. With no match, found stays 0.
    findLargest(display, DefaultRootWindow(display), pid, 2, &found, &largest);
    return found;
}

// Waits up to `wait` for something to read from the display.
void waitForInput(Display* display, std::chrono::milliseconds wait) {
    const int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1000);
    // The wait is split for select: 20 ms gives 0 s and 20000 us. Whether input came is not
    // checked; the caller reads with XPending either way.
    timeout.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    select(fd + 1, &readable, nullptr, nullptr, &timeout);
}

}  // namespace

WindowPing::WindowPing(const std::string& display, pid_t pid, std::chrono::milliseconds interval) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return;
    display_ = connection;
    window_ = largestWindowOf(connection, pid);
    if (!window_)
        return;
    // The toolkit answers on the root window, to those who watch its
    // children as a window manager does.
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    // The sync makes the server register the root selection before the first ping, so an answer
    // sent at once is not missed.
    XSync(connection, False);
    thread_ = std::thread([this, interval] { run(interval); });
}

WindowPing::~WindowPing() {
    // The thread must be joined before the connection it reads is closed.
    stop();
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
}

void WindowPing::stop() {
    pinging_ = false;
    if (thread_.joinable())
        thread_.join();
}

void WindowPing::run(std::chrono::milliseconds interval) {
    auto* display = static_cast<Display*>(display_);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    long stamp = 0;
    while (pinging_) {
        ++stamp;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window_;
        request.xclient.message_type = protocols;
        request.xclient.format = 32;
        request.xclient.data.l[0] = static_cast<long>(ping);
        // The timestamp field carries a counter, so a late answer to an earlier ping never matches
        // the current one.
        request.xclient.data.l[1] = stamp;
        request.xclient.data.l[2] = static_cast<long>(window_);
        // With an empty event mask, the event goes to the client that created the window, that is,
        // the program under test.
        XSendEvent(display, window_, False, NoEventMask, &request);
        XFlush(display);
        const Clock::time_point sent = Clock::now();
        bool answered = false;
        while (!answered && pinging_) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                    static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                    event.xclient.data.l[1] == stamp)
                    answered = true;
            }
            // The wait is recorded on each turn, not only on an answer, so a ping still unanswered
            // at stop() counts with the time it waited.
            longestWaitMs_ = std::max(longestWaitMs_.load(), msSince(sent));
            if (!answered)
                waitForInput(display, std::chrono::milliseconds(20));
        }
        // Stopped before an answer came: no count, and the thread ends.
        if (!answered)
            return;
        ++answered_;
        // The next ping once the interval is over, reading what comes
        // meanwhile.
        const Clock::time_point next = sent + interval;
        while (pinging_ && Clock::now() < next) {
            // Events are drained while idle, so root notifications do not pile up on the
            // connection.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
            waitForInput(display, std::chrono::milliseconds(10));
        }
    }
}

}  // namespace app_test
