#pragma once
// The top-level windows of a test's display seen from outside, as a user
// sees them, through xdotool (package xdotool): which are on screen by
// title, which of them came since the last look, and keys pressed in one.
// For tests of the built window, whose dialogs are in another process.

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace app_test {

class DisplayWindows {
public:
    explicit DisplayWindows(std::string display) : display_(std::move(display)) {}

    // The windows on screen whose title matches `title` (an extended
    // regular expression, as xdotool takes it), by X window id.
    std::vector<std::string> visible(const std::string& title) const;
    // Waits for a window on screen with such a title that no earlier call
    // returned; its id, or empty after the deadline. The others of that
    // title on screen then count as returned too (a popup menu comes as two
    // windows).
    std::string waitForNew(const std::string& title,
                           std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);
    // Whether the window (an id visible() or waitForNew() gave) is on screen.
    bool onScreen(const std::string& window) const;
    // Waits until the window is no longer on screen.
    bool waitUntilGone(const std::string& window, std::chrono::milliseconds deadline =
                                                      testing_support::kDefaultDeadline) const;
    // Gives the window the keyboard, as clicking into it would.
    void focus(const std::string& window) const;
    // Gives the window the keyboard, as clicking into it would, and presses
    // the keys (xdotool's names: "Escape", "alt+y", "Return").
    void press(const std::string& window, const std::string& keys) const;
    // Presses the keys in the first window and, right after, the others in
    // the second, in one go: nothing the program shows in between takes
    // them, as it might between two separate presses.
    void pressInTurn(const std::string& window, const std::string& keys, const std::string& then,
                     const std::string& thenKeys) const;
    // ... or types the text.
    void type(const std::string& window, const std::string& text) const;
    // Gives the window the keyboard and, once the user has read it for
    // `readSeconds`, selects the whole text of its field, types `text` over
    // it and presses Return, all in one go: a window that takes no key for
    // a while takes all of them or, but for the moment it starts taking
    // keys, none.
    void enter(const std::string& window, const std::string& text,
               const std::string& readSeconds = "0") const;
    // Presses the keys wherever the keyboard goes now: into a popup menu,
    // which holds it while it is open.
    void press(const std::string& keys) const;
    // ... or types the text there, as a user goes on typing into the window
    // that has the keyboard, whatever came on screen meanwhile.
    void type(const std::string& text) const;

    // The window the window manager has given the keyboard (its id), or
    // empty when none.
    std::string active() const;
    // Waits until the window has the keyboard.
    bool waitUntilActive(const std::string& window, std::chrono::milliseconds deadline =
                                                        testing_support::kDefaultDeadline) const;

private:
    std::string display_;
    std::set<std::string> seen_;
};

}  // namespace app_test
