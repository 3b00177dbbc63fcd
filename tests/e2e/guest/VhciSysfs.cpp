/*
 * Drives vhci_hcd through its sysfs files: ports() reads every status file of the controller
 * folder, parseStatus turns each one into port rows, and findFreePort and portStatus search those
 * rows afresh on each call. attach and detach each write one line through writeFile. Nothing is
 * cached, so every query reflects the kernel's current table.
 */
#include "tests/e2e/guest/VhciSysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Reads a whole small file; false when it cannot be opened.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Decimal with leading zeros ("0015" is 15, never octal); -1 when not a number.
int decimal(const std::string& word) {
    // More than nine digits is refused so v stays within int: the largest accepted, 999999999,
    // fits. "004" gives 4; "" and "4a" give -1.
    if (word.empty() || word.size() > 9)
        return -1;
    int v = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

VhciSysfs::VhciSysfs(std::string controllerFolder) : folder_(std::move(controllerFolder)) {}

bool VhciSysfs::present() const {
    return ::access((folder_ + "/attach").c_str(), W_OK) == 0;
}

std::vector<VhciSysfs::Port> VhciSysfs::parseStatus(const std::string& text) {
    std::vector<Port> out;
    std::istringstream lines(text);
    std::string line;
    // The first line of every status file is the column heading and is skipped unparsed.
    bool heading = true;
    while (std::getline(lines, line)) {
        if (heading) {
            heading = false;
            continue;
        }
        std::istringstream words(line);
        std::string hub, port, status;
        // Only the first three columns are used; blank or shorter lines are dropped.
        if (!(words >> hub >> port >> status))
            continue;
        Port p;
        p.superSpeed = hub == "ss";
        p.port = decimal(port);
        p.status = decimal(status);
        // Rows from other hubs, or whose port or status is not a number, are left out, so every
        // returned Port has a port and a status of 0 or more.
        if ((hub == "hs" || hub == "ss") && p.port >= 0 && p.status >= 0)
            out.push_back(p);
    }
    return out;
}

std::vector<VhciSysfs::Port> VhciSysfs::ports() const {
    std::vector<Port> all;
    // Counts up from "status" through "status.1", "status.2" and so on, and stops at the first
    // file that cannot be opened, so a gap in the numbering hides any later files.
    for (int i = 0;; ++i) {
        std::string text;
        const std::string name = i == 0 ? "/status" : "/status." + std::to_string(i);
        if (!readText(folder_ + name, text))
            break;
        const std::vector<Port> some = parseStatus(text);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

int VhciSysfs::findFreePort(unsigned usbipSpeed) const {
    // Any speed other than SuperSpeed is served by an "hs" port.
    const bool wantSuper = usbipSpeed == kUsbipSpeedSuper;
    for (const Port& p : ports()) {
        if (p.status == kPortFree && p.superSpeed == wantSuper)
            return p.port;
    }
    return -1;
}

int VhciSysfs::portStatus(int port) const {
    for (const Port& p : ports()) {
        if (p.port == port)
            return p.status;
    }
    return -1;
}

bool VhciSysfs::attach(int port, int socketFd, uint32_t devid, unsigned usbipSpeed,
                       std::string& error) const {
    // For example port 2, socket 7, devid 9 and speed 3 write "2 7 9 3".
    const std::string line = std::to_string(port) + " " + std::to_string(socketFd) + " " +
                             std::to_string(devid) + " " + std::to_string(usbipSpeed);
    return writeFile("/attach", line, error);
}

bool VhciSysfs::detach(int port, std::string& error) const {
    return writeFile("/detach", std::to_string(port), error);
}

bool VhciSysfs::writeFile(const std::string& name, const std::string& text,
                          std::string& error) const {
    const std::string path = folder_ + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "open " + path + ": " + strerror(errno);
        return false;
    }
    // A sysfs store takes the whole text in one write or refuses it.
    const ssize_t w = ::write(fd, text.data(), text.size());
    // errno is saved first because close may overwrite it.
    const int savedErrno = errno;
    ::close(fd);
    if (w != static_cast<ssize_t>(text.size())) {
        error = "write " + path + " \"" + text + "\": " + (w < 0 ? strerror(savedErrno) : "short");
        return false;
    }
    return true;
}

}  // namespace e2e
