#pragma once
// Modal dialogs that bus messages ask for (message boxes, the device
// password), shown one at a time. A modal dialog runs the toolkit's modal
// loop, which keeps dispatching bus messages; without the queue every box
// arriving meanwhile would open a modal loop inside the previous one, and
// the user would have to close them innermost first. Here a request that
// arrives while one of the queue's dialogs is open waits, and is shown when
// the open one has closed, in arrival order.
//
// What a hub asks for (its boxes, the password of its device) also waits
// while the user has a window of their own open (a dialog, a menu, a
// question: the queue's owner tells), however many or few of the queue's
// dialogs are open: a box that opened over it would take the keys the user
// types there, and a Return meant for the user's window would close the box
// unread. Such requests are shown once the user's windows have closed
// (resume). What the client itself asks for in answer to the user (a dialog
// telling why it refused a key) shows at once, over the user's window.
//
// At most kCapacity requests wait; a request beyond that (or beyond the
// lower limit its caller gives) is refused, and the caller shows it another
// way: a hub or a script asking for thousands of boxes never stacks them.
// What waits is bounded in bytes as well: its callers cut every outside text
// a request holds (a box's message, a device's name) to kShownTextLimit
// characters (core/TextCut.h) before they queue it, so what waits holds at
// most kCapacity such texts: 16 x 4,097 characters, some 256 KiB as the
// toolkit's wide characters.
//
// A request that waited for the user's windows comes on screen the moment
// the last of them closes, often while the keys that closed it still come,
// and any hub's request may come while the user is typing: the queue's
// owner is told before each of a hub's requests shows (and whether it
// waited for the user's windows), so that its dialog takes no key in its
// first moments (HeldDialogKeys.h).
//
// A shut-down that runs inside one of the dialogs' modal loops may delete
// the queue's owner: the queue then stops at once when that dialog returns
// and shows nothing more.
//
// Main thread only.

#include <deque>
#include <functional>
#include <memory>

class ModalQueue {
public:
    static constexpr size_t kCapacity = 16;

    // Who asks for a dialog: a hub's request waits for the user's windows.
    enum class Origin { Client, Hub };
    // What the queue's owner is told of a hub's request: it is about to
    // show, having waited for the user's windows or not; it has been shown.
    enum class HubShows { Waited, Fresh, Done };

    // `userBusy` tells whether the user has a window of their own open; it
    // is asked only while none of the queue's dialogs is open. Without it
    // the user never is. `hubShows`, where given, is told right before each
    // of a hub's requests is shown and once it has been.
    explicit ModalQueue(std::function<bool()> userBusy = {},
                        std::function<void(HubShows)> hubShows = {});
    ~ModalQueue();

    ModalQueue(const ModalQueue&) = delete;
    ModalQueue& operator=(const ModalQueue&) = delete;

    // Runs `show` (which runs a modal dialog and returns when it has closed)
    // now when none of this queue's dialogs is open (and, for a hub's
    // request, the user has no window open), otherwise after those waiting
    // before it. Refused (false: `show` never runs) when `limit` requests,
    // or kCapacity, wait already. Returns only when nothing it may show
    // waits any more, or at once when the request had to wait. `dropped`,
    // where given, runs instead of `show` when the request is dropped
    // unshown (clear).
    bool run(std::function<void()> show, size_t limit = kCapacity, Origin origin = Origin::Client,
             std::function<void()> dropped = {});

    // Shows what waited for the user's windows, now that they may have
    // closed; nothing while one of them is still open.
    void resume();

    // Drops every waiting request, in order, each told through its
    // `dropped`.
    void clear();

    // True while the queue lives: a request that looks at the queue's owner
    // after its dialog has returned looks here first.
    std::shared_ptr<const bool> alive() const { return alive_; }

    // Whether one of this queue's dialogs is open.
    bool busy() const { return running_; }
    size_t waiting() const { return waiting_.size(); }

private:
    struct Request {
        std::function<void()> show;
        Origin origin;
        bool held;  // it waited for the user's windows
        std::function<void()> dropped;
    };
    bool userBusy() const { return userBusy_ && userBusy_(); }
    // Shows the requests that may show, in order, one at a time.
    void drain();

    std::function<bool()> userBusy_;
    std::function<void(HubShows)> hubShows_;
    std::deque<Request> waiting_;
    bool running_ = false;
    // False once the queue is gone: a drain loop whose dialog returned after
    // the shut-down deleted the queue's owner looks here before touching
    // anything of it.
    std::shared_ptr<bool> alive_;
};
