#pragma once
// The window on a service cannot ask for a device's password: the service
// has nobody to ask, and only writes to its log that the device needs one.
// So for a while after the user asked there to use a device or a group, the
// service's log is read for such lines, and the user is told how to give the
// password: with the command line's "CONNECT DEVICE" and the password.
//
// Main thread only; the log is read on a timer of the main loop.

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/Result.h"

class ServicePasswordHints {
public:
    using Send = std::function<Result<wxString>(const wxString& request)>;
    using Show = std::function<void(const wxString& text, long style)>;

    // How long after a use request the service's password lines are looked
    // for, and how often its log is read meanwhile.
    static constexpr std::chrono::milliseconds WATCH_TIME{8000};
    static constexpr std::chrono::milliseconds READ_PERIOD{400};

    ServicePasswordHints(Send send, Show show);
    ~ServicePasswordHints();
    ServicePasswordHints(const ServicePasswordHints&) = delete;
    ServicePasswordHints& operator=(const ServicePasswordHints&) = delete;

    // The user is about to ask for a device or a group of this hub
    // connection; call it before the request goes to the service.
    void useRequested(uint16_t connectionId);
    // Ends the watch; nothing is read or shown afterwards.
    void stop();

    // What the user is told for these devices (their command-line addresses).
    static wxString hintText(const std::vector<wxString>& addresses);

private:
    class Ticker;
    using Clock = std::chrono::steady_clock;

    void readLog();
    // The last line of the service's log; empty when it has none or does
    // not answer.
    wxString lastLogLine();
    // The device's address as the command line takes it.
    wxString commandAddress(uint32_t address, uint16_t connectionId);

    Send send_;
    Show show_;
    std::unique_ptr<Ticker> ticker_;
    std::map<uint16_t, Clock::time_point> watched_;  // connection -> watched until
    wxString readUpTo_;                              // the last log line already read
    bool showing_ = false;
};
