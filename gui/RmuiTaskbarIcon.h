#pragma once
// The icon of the graphical manager in the desktop's system tray: a click
// brings the main window back, its menu shows the window or ends the program,
// and it plays a short animation when the main window is closed to the tray.
// It reaches the rest of the program only through the message bus.
//
// Threads: main thread only; the animation timer is a toolkit timer.

#include <wx/icon.h>
#include <wx/taskbar.h>
#include <wx/timer.h>

#include <array>
#include <memory>

class wxMenu;

class RmuiTaskbarIcon : public wxTaskBarIcon {
public:
    // Menu ids of the icon's own two commands (not bus message ids).
    static constexpr int kShowMenuId = 1;
    static constexpr int kExitMenuId = 3;
    static constexpr int kFrameCount = 7;
    // Milliseconds between two frames of the animation.
    static constexpr int kAnimationPeriodMs = 125;

    // A new icon where the desktop has a system tray; none where it has not
    // (the main window then stays reachable through the "SHOW" command).
    static std::unique_ptr<RmuiTaskbarIcon> createIfAvailable();

    // Shows the icon in the tray at once, resting on its first frame.
    RmuiTaskbarIcon();
    ~RmuiTaskbarIcon() override;

    // Plays the animation: the first one of a run of the program goes five
    // times over the frames, every later one once. A start while one plays
    // lets that one run on to its end.
    void startAnimation();

    // The menu the toolkit pops up on a right click (and deletes afterwards),
    // built anew each time. Public so the window's tests can read it.
    wxMenu* CreatePopupMenu() override;

    bool isAnimating() const { return animationTimer_.IsRunning(); }
    // The frame (0 to 6) the tray shows now, and how many frame changes the
    // animation made since the icon was built.
    int shownFrame() const { return shownFrame_; }
    int frameChanges() const { return frameChanges_; }

    // The animation counters as at the start of the program. They are shared
    // by every icon of the process; tests that count frames begin here.
    static void resetAnimationCounters();

private:
    void showFrame(int index);
    void handleShowMenuItem(wxCommandEvent& event);
    void handleExitMenuItem(wxCommandEvent& event);
    void handleLeftDoubleClick(wxTaskBarIconEvent& event);
    void handleAnimationTimer(wxTimerEvent& event);

    std::array<wxIcon, kFrameCount> frames_;
    wxTimer animationTimer_;
    int shownFrame_ = 0;
    int frameChanges_ = 0;
};
