/*
 * Finds a free port of the kernel's virtual host controller for a device speed, and writes the
 * attach and detach control files. usbip_vhci_get_free_port reads one controller's status file
 * after another through readStatusFile and hands each text to findFreePortInStatus, which parses
 * its lines; the first free port found is the answer. The layout flag picks both the controller
 * folder and whether a status line starts with a hub word. Attach and detach format one line each
 * and go through writeControlFile, which logs any failure.
 */
#include "usb/VhciPorts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "usb/DriverPreload.h"

namespace {

// Bounds the scan to 100 status files, "status" through "status.99".
constexpr int MAX_CONTROLLERS = 100;
constexpr int FREE_PORT_STATUS = 4;
// sysfs shows at most a page; anything longer is not a status file.
constexpr size_t MAX_STATUS_BYTES = 64 * 1024;

// The whole of a short file: false when it cannot be opened; *readError is
// the error number when nothing could be read.
bool readStatusFile(const std::string& path, std::string* text, int* readError) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text->clear();
    *readError = 0;
    char buffer[4096];
    // Stops once MAX_STATUS_BYTES are held, so text may exceed it by at most one buffer less a
    // byte, and a file that never ends is not read forever.
    while (text->size() < MAX_STATUS_BYTES) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *readError = errno;
        // A read error ends the loop like end of file: what was read before it stays in text, and
        // the caller fails only on an empty text.
        if (n <= 0)
            break;
        text->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// A whole word of decimal digits; false for anything else.
bool decimalWord(const std::string& word, long* value) {
    // Nine digits at most keeps the value below 1,000,000,000, so strtol cannot overflow a long
    // and the later cast of a port to int stays in range.
    if (word.empty() || word.size() > 9)
        return false;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = std::strtol(word.c_str(), nullptr, 10);
    return true;
}

// Writes a control file of vhci_hcd; 0, or -1 after "Open error ..." or
// "Write error ..." with the error number and what was being done.
int writeControlFile(const std::string& path, const std::string& text, const char* doing) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        wxLogError("Open error %lu %s", static_cast<unsigned long>(errno), doing);
        return -1;
    }
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    // errno is saved before close, which may set it again, so the log line shows the write's
    // error.
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    // Any byte taken counts as success; a write that took nothing is logged with error 0.
    if (n > 0)
        return 0;
    wxLogError("Write error %lu %s", static_cast<unsigned long>(error), doing);
    return -1;
}

}  // namespace

VhciPorts::VhciPorts(std::string sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {}

unsigned VhciPorts::usbipSpeedOf(uint8_t hubSpeed) {
    switch (hubSpeed) {
        case 0:
            return USBIP_SPEED_LOW;
        case 1:
            return USBIP_SPEED_FULL;
        case 2:
            return USBIP_SPEED_HIGH;
        default:
            return USBIP_SPEED_SUPER;
    }
}

std::string VhciPorts::controllerFolder() const {
    return sysfsRoot_ +
           (newLayout_ ? "/devices/platform/vhci_hcd.0" : "/devices/platform/vhci_hcd");
}

int VhciPorts::findFreePortInStatus(const std::string& text, unsigned usbipSpeed, bool newLayout) {
    std::istringstream lines(text);
    std::string line;
    // The heading is dropped unparsed; a text of only that line yields -1.
    std::getline(lines, line);  // the column heading
    const char* wantedHub = usbipSpeed == USBIP_SPEED_SUPER ? "ss" : "hs";
    while (std::getline(lines, line)) {
        std::istringstream wordsOf(line);
        std::vector<std::string> words;
        std::string word;
        while (wordsOf >> word)
            words.push_back(word);
        // For example, a new-layout line "hs 3 4" gives the words hs, 3 and 4: the hub word
        // matches a high speed device, port 3 has status 4, so 3 is returned.
        const size_t portWord = newLayout ? 1 : 0;
        if (words.size() < portWord + 2)
            continue;
        if (newLayout && words[0] != wantedHub)
            continue;
        long port = 0;
        long status = 0;
        // Lines whose port or status is not plain decimal are skipped rather than failing the
        // search.
        if (decimalWord(words[portWord], &port) && decimalWord(words[portWord + 1], &status) &&
            status == FREE_PORT_STATUS)
            return static_cast<int>(port);
    }
    return -1;
}

Result<int> VhciPorts::usbip_vhci_get_free_port(unsigned usbipSpeed) {
    for (int i = 0; i < MAX_CONTROLLERS; ++i) {
        // For example, i 0 reads the folder's "status" and i 2 its "status.2".
        const std::string path =
            controllerFolder() + (i == 0 ? "/status" : "/status." + std::to_string(i));
        std::string text;
        int readError = 0;
        // The first status file that cannot be opened ends the scan with "no more free ports",
        // unless it is the first one and the controller folder itself is missing.
        if (!readStatusFile(path, &text, &readError)) {
            // A loaded vhci_hcd always shows its first controller: without
            // its folder the driver is gone (unloaded since the start), which
            // no released device would mend.
            struct stat folder;
            if (i == 0 && ::stat(controllerFolder().c_str(), &folder) != 0 && errno == ENOENT)
                return Failure(DriverPreload::getPreloadErrorText());
            break;
        }
        // An empty text fails at once with the read's error number, 0 when the file was merely
        // empty; later controllers are not tried.
        if (text.empty())
            return Failure(wxString::Format("Error %lu reading free virtual port",
                                            static_cast<unsigned long>(readError)));
        const int port = findFreePortInStatus(text, usbipSpeed, newLayout_);
        if (port >= 0)
            return port;
    }
    return Failure("There are no more available free ports. Try disconnecting an existing device");
}

int VhciPorts::usbip_vhci_attach_device(int port, int socketFd, uint32_t deviceId,
                                        unsigned usbipSpeed) {
    // For example, port 3, socket 7, device id 65538 and high speed give "3 7 65538 3".
    const std::string line = std::to_string(port) + " " + std::to_string(socketFd) + " " +
                             std::to_string(deviceId) + " " + std::to_string(usbipSpeed);
    return writeControlFile(controllerFolder() + "/attach", line,
                            "while attaching device to the virtual host controller");
}

int VhciPorts::usbip_vhci_detach_device(int port) {
    return writeControlFile(controllerFolder() + "/detach", std::to_string(port),
                            "when detaching device from virtual host controller");
}
