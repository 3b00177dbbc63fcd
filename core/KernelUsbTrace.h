#pragma once
// The kernel's trace of usbfs traffic, which debug mode switches on and off
// for the client driver. Each switch leaves one line in the system log that
// ends with the debug marker and ", 1" (on) or ", 0" (off); the collection
// of the debug log copies the lines between the two (DebugLogExtract).
// The line goes through syslog(3) and the switch file is written directly:
// no shell ever sees the marker.

#include <wx/string.h>

#include <functional>
#include <string>

class KernelUsbTrace {
public:
    // Where the marker line goes; tests record it in place of the system log.
    using SystemLog = std::function<void(const std::string& line)>;

    // The system-log line of a switch: "vnx debug on <marker>, 1" or
    // "vnx debug off <marker>, 0".
    static wxString markerLine(bool on, const wxString& marker);

    // The switch file below a sysfs root ("/sys" on a real system).
    static std::string switchPath(const std::string& sysfsRoot);

    // syslog(3) at notice level.
    static void writeToSyslog(const std::string& line);

    // Logs the marker line, then writes "Y" or "N" to the switch. True when
    // the switch was written; a failure is logged.
    static bool set(bool on, const wxString& marker, const std::string& sysfsRoot,
                    const SystemLog& systemLog = writeToSyslog);
};
