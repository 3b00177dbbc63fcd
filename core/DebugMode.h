#pragma once
// Debug mode: while it is on, the client driver has the kernel trace USB
// traffic into the system log; when it goes off, the lines of that period are
// copied from the system log into the debug log for later analysis
// (DebugLogExtract) and the user is told where it is, or that it could not
// be made. Switching on needs exactly one hub connection and the user's yes;
// switching off always works, and the shut-down switches it off.
//
// Each period has its own marker (the time it began, in microseconds since
// 1970) that the driver writes into its system-log lines. Main thread.

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <string>

#include "core/DelayScheduler.h"

class Application;
class BusBindings;

class DebugMode {
public:
    // What debug mode asks of the rest of the process.
    struct Seams {
        std::function<int()> connectionCount;                              // hub connections now
        std::function<int(const wxString& text, long style)> askQuestion;  // wxYES or wxNO
        std::function<bool()> ensureClientDriver;                          // makes it when absent
    };

    static const char* const DEFAULT_SYSTEM_LOG;
    static const char* const DEFAULT_EXTRACT;

    DebugMode(Application& app, Seams seams);

    void bindEvents(BusBindings& bindings);

    // Bus handlers.
    void handleToggleDebugMode(wxThreadEvent& event);
    void handleCollectDebugLog(wxThreadEvent& event);

    // Shut-down: tells the driver that debug mode is off (before the driver
    // stops) and drops a collection not yet made.
    void switchOffAtShutdown();
    // Drops a collection not yet made.
    void stop();

    // The marker of the current (or last) period; empty before the first.
    const wxString& marker() const { return marker_; }

    // Where the system log is read and the debug log written (tests move both).
    std::string systemLogPath = DEFAULT_SYSTEM_LOG;
    std::string extractPath = DEFAULT_EXTRACT;
    // The collection waits a second for the driver's closing line to reach the log.
    DelayScheduler& delays() { return delays_; }

private:
    void switchOn();
    void switchOff();
    void collect(const wxString& marker);

    Application& app_;
    Seams seams_;
    wxString marker_;
    DelayScheduler delays_;
};
