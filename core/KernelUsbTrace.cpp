/*
 * Switches the kernel's usbfs snoop parameter by writing one character to its sysfs file. Before
 * the write, it hands a marker line to the supplied system-log function, so the switch can be
 * found in the log. Failures are logged and returned as false.
 */
#include "core/KernelUsbTrace.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>

wxString KernelUsbTrace::markerLine(bool on, const wxString& marker) {
    return wxString::Format("vnx debug %s %s, %d", on ? "on" : "off", marker, on ? 1 : 0);
}

std::string KernelUsbTrace::switchPath(const std::string& sysfsRoot) {
    return sysfsRoot + "/module/usbcore/parameters/usbfs_snoop";
}

void KernelUsbTrace::writeToSyslog(const std::string& line) {
    syslog(LOG_NOTICE, "%s", line.c_str());
}

bool KernelUsbTrace::set(bool on, const wxString& marker, const std::string& sysfsRoot,
                         const SystemLog& systemLog) {
    // The marker goes out before the file is opened, so it is logged even when the switch then
    // fails.
    if (systemLog)
        systemLog(markerLine(on, marker).utf8_string());
    const std::string path = switchPath(sysfsRoot);
    // O_NOFOLLOW refuses a symbolic link as the final component of the path.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        wxLogSysError("Cannot open the kernel's USB trace switch %s", wxString::FromUTF8(path));
        return false;
    }
    const char value = on ? 'Y' : 'N';
    ssize_t written;
    // A write interrupted by a signal is retried; errno is saved before close can overwrite it for
    // the failure message.
    do {
        written = write(fd, &value, 1);
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    close(fd);
    if (written != 1) {
        wxLogSysError(error, "Cannot switch the kernel's USB trace %s", on ? "on" : "off");
        return false;
    }
    return true;
}
