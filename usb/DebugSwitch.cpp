/*
 * Switches debug mode by logging a marker line, when a logger was given, and then writing Y or N
 * to the usbfs snoop parameter below the sysfs root. Failures are logged and not returned.
 */
#include "usb/DebugSwitch.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>

DebugSwitch::DebugSwitch(std::string sysfsRoot, SystemLog systemLog)
    : sysfsRoot_(std::move(sysfsRoot)), systemLog_(std::move(systemLog)) {}

void DebugSwitch::writeToSyslog(const std::string& line) {
    syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

void DebugSwitch::setDebugLevel(bool on, const std::string& marker) {
    const std::string line =
        std::string(on ? "vnx debug on " : "vnx debug off ") + marker + (on ? ", 1" : ", 0");
    if (systemLog_)
        systemLog_(line);
    const std::string path = sysfsRoot_ + "/module/usbcore/parameters/usbfs_snoop";
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        wxLogError("Cannot open %s, error %d (%s)", path, error, std::strerror(error));
        return;
    }
    const char* value = on ? "Y\n" : "N\n";
    // A short write counts as a failure; the file is closed either way.
    if (::write(fd, value, 2) != 2) {
        const int error = errno;
        wxLogError("Cannot write %s, error %d (%s)", path, error, std::strerror(error));
    }
    ::close(fd);
}
