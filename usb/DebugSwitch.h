#pragma once
// Debug mode of the driver: the kernel's trace of USB traffic through usbfs
// ("usbfs snooping") goes on or off, and a marker line in the system log
// opens or closes the period, so that the lines in between can be collected
// later. Both are written directly (the sysfs parameter file, syslog), never
// through a shell, so no text can become a command.

#include <functional>
#include <string>

class DebugSwitch {
public:
    // Writes one line to the system log.
    using SystemLog = std::function<void(const std::string& line)>;

    // The parameter file is looked for below sysfsRoot.
    DebugSwitch(std::string sysfsRoot, SystemLog systemLog);

    // The marker line "vnx debug on <marker>, 1" (or "off ..., 0") and the
    // trace switch "Y" (or "N").
    void setDebugLevel(bool on, const std::string& marker);

    // syslog at notice level.
    static void writeToSyslog(const std::string& line);

private:
    std::string sysfsRoot_;
    SystemLog systemLog_;
};
