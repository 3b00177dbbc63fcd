#pragma once
// Keeps track of the menus open in the process (the menu bar's, the tree's
// context menus, the tray icon's) through the toolkit's event filter, which
// sees every menu tell its opening and its closing. A menu holds the
// keyboard while it is open: the window opens nothing of a hub's over it.
// Main thread only.

#include <wx/eventfilter.h>

#include <functional>
#include <set>

class OpenMenuTracker : public wxEventFilter {
public:
    // Registered while it lives; `allClosed` runs each time the last open
    // menu has closed.
    explicit OpenMenuTracker(std::function<void()> allClosed);
    ~OpenMenuTracker() override;
    OpenMenuTracker(const OpenMenuTracker&) = delete;
    OpenMenuTracker& operator=(const OpenMenuTracker&) = delete;

    bool anyOpen() const { return !open_.empty(); }

    int FilterEvent(wxEvent& event) override;

private:
    // The open menus, by address: only compared, never followed.
    std::set<const void*> open_;
    std::function<void()> allClosed_;
};
