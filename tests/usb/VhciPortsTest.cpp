/*
 * Checks VhciPorts and KernelVersion. VhciPorts picks a free port of the virtual USB host
 * controller from its sysfs status text, writes attach and detach lines, and reports why no port
 * can be had. KernelVersion parses kernel release strings. Parsing is tested on plain text through
 * static functions. The file-level tests build a temporary sysfs tree with VhciFolder and point a
 * VhciPorts at its root. In these fixtures, new-layout status lines start with a hub kind (hs or
 * ss), then the port and the status, where 4 marks a free port and 6 one in use.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "usb/KernelVersion.h"
#include "usb/VhciPorts.h"

using testing_support::LogCapture;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Column headings of the two status layouts: the new one leads with the hub kind, while the old
// one leads with the port and has no hub column.
const std::string kNewHeading = "hub port sta spd dev      sockfd local_busid\n";
const std::string kOldHeading = "prt sta spd bus dev socket local_busid\n";

// Builds one new-layout status line with the port zero-padded to four digits. For example,
// newLine("hs", 10, 4) gives "hs  0010 004 ...", which must be read as decimal 10.
std::string newLine(const char* hub, int port, int status) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s  %04d %03d 000 00000000 000000 0-0\n", hub, port, status);
    return buf;
}

// A sysfs root holding one vhci_hcd controller folder.
class VhciFolder {
public:
    // Creates devices/platform/<name> under a fresh temporary directory. The default vhci_hcd.0 is
    // the first controller folder, while the old-kernel test passes plain vhci_hcd.
    explicit VhciFolder(const char* name = "vhci_hcd.0") {
        mkdir((dir_.path() + "/devices").c_str(), 0755);
        mkdir((dir_.path() + "/devices/platform").c_str(), 0755);
        folder_ = dir_.path() + "/devices/platform/" + name;
        mkdir(folder_.c_str(), 0755);
    }
    // root() is what VhciPorts is given; file() names an entry inside the controller folder.
    std::string root() const { return dir_.path(); }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

private:
    TempDir dir_;
    std::string folder_;
};

}  // namespace

// Hub speed codes 0, 1 and 2 map to 1, 2 and 3, and every code from 3 up, including 255, maps to
// 5.
TEST(VhciPorts, SpeedCodesOfTheHubBecomeUsbipSpeeds) {
    EXPECT_EQ(VhciPorts::usbipSpeedOf(0), 1u);
    EXPECT_EQ(VhciPorts::usbipSpeedOf(1), 2u);
    EXPECT_EQ(VhciPorts::usbipSpeedOf(2), 3u);
    for (const uint8_t superSpeed : {3, 4, 9, 255})
        EXPECT_EQ(VhciPorts::usbipSpeedOf(superSpeed), 5u) << int(superSpeed);
}

TEST(VhciPorts, FreePortsInStatusTexts) {
    struct Case {
        const char* name;
        std::string text;
        unsigned speed;
        bool newLayout;
        int port;
    };
    // Here hs port 0 is in use and hs 1, ss 8 and ss 9 are free, so the chosen port shows whether
    // the speed picked the right hub kind.
    const std::string mixed = kNewHeading + newLine("hs", 0, 6) + newLine("hs", 1, 4) +
                              newLine("ss", 8, 4) + newLine("ss", 9, 4);
    // In the old layout the speed does not restrict the hub kind, so speed 5 takes port 1 there.
    // In the new layout speeds 1 and 3 take hs ports and speed 5 takes ss ports. Hex, signed or
    // suffixed words and lines with fewer than three words give -1, while repeated blanks and a
    // last line without a newline still parse.
    const std::vector<Case> cases = {
        {"old layout", kOldHeading + "000 004 000 000 000 000000 0-0\n", 3, false, 0},
        {"old layout, one port in use",
         kOldHeading + "000 006 002 001 002 000003 1-1\n" + "001 004 000 000 000 000000 0-0\n", 5,
         false, 1},
        {"high speed takes hs ports", mixed, 3, true, 1},
        {"low speed too", mixed, 1, true, 1},
        {"SuperSpeed takes ss ports", mixed, 5, true, 8},
        {"leading zeros are decimal", kNewHeading + newLine("hs", 10, 4), 2, true, 10},
        {"no free port", kNewHeading + newLine("hs", 0, 6) + newLine("ss", 1, 6), 3, true, -1},
        {"heading only", kNewHeading, 3, true, -1},
        {"runs of blanks and a missing line end",
         kNewHeading + "hs     0003    004 000 00000000 000000 0-0", 3, true, 3},
        {"words that are not numbers", kNewHeading + "hs 0x1 004\nhs 2 4a\nhs -3 004\n", 3, true,
         -1},
        {"short lines", kNewHeading + "hs\nhs 0004\n\n", 3, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VhciPorts::findFreePortInStatus(c.text, c.speed, c.newLayout), c.port) << c.name;
}

TEST(VhciPorts, StatusFilesOfEveryControllerAreReadFromTheFirstFolder) {
    VhciFolder vhci;
    writeFile(vhci.file("status"), kNewHeading + newLine("hs", 0, 6) + newLine("ss", 1, 6));
    writeFile(vhci.file("status.1"), kNewHeading + newLine("hs", 2, 6) + newLine("ss", 3, 4));
    writeFile(vhci.file("status.2"), kNewHeading + newLine("hs", 4, 4) + newLine("ss", 5, 4));
    VhciPorts ports(vhci.root());
    EXPECT_EQ(ports.usbip_vhci_get_free_port(3).value(), 4);
    EXPECT_EQ(ports.usbip_vhci_get_free_port(5).value(), 3);
}

// The controller folder is vhci_hcd with no suffix, and setNewLayout(false) comes before the
// lookup so the old column order is used. Port 0 is taken, so speed 5 gets port 1 from status.1.
TEST(VhciPorts, OldKernelsKeepTheirFilesInOneFolder) {
    VhciFolder vhci("vhci_hcd");
    writeFile(vhci.file("status"), kOldHeading + "000 006 002 001 002 000003 1-1\n");
    writeFile(vhci.file("status.1"), kOldHeading + "001 004 000 000 000 000000 0-0\n");
    writeFile(vhci.file("attach"), "");
    VhciPorts ports(vhci.root());
    ports.setNewLayout(false);
    EXPECT_EQ(ports.usbip_vhci_get_free_port(5).value(), 1);
    EXPECT_EQ(ports.usbip_vhci_attach_device(1, 12, 4, 5), 0);
    // The four arguments are written separated by spaces, with no line end.
    EXPECT_EQ(readFile(vhci.file("attach")), "1 12 4 5");
}

// Why no port can be had, as the user is told it: the controllers' ports
// are all taken, a status file says nothing, or the driver is gone (no
// controller folder at all). The driver logs it; the lookup itself does not.
TEST(VhciPorts, WhyNoPortIsFoundIsTold) {
    const std::string noFreePort =
        "There are no more available free ports. Try disconnecting an existing device";
    const std::string taken = kNewHeading + newLine("hs", 0, 6) + newLine("ss", 1, 4);
    // An empty status file gives a read error rather than the no-free-port message. A controller
    // folder lacking a status file counts as having no free port.
    const struct {
        const char* what;
        bool controller;     // the folder vhci_hcd.0 is there
        const char* status;  // its whole status file; nullptr: none
        std::string why;
    } cases[] = {
        {"every port taken", true, taken.c_str(), noFreePort},
        {"a status file without text", true, "", "Error 0 reading free virtual port"},
        {"a controller without a status file", true, nullptr, noFreePort},
        {"the driver gone", false, nullptr,
         "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When no controller is wanted, VhciPorts gets this empty directory as root, so no
        // devices/platform folder exists.
        TempDir empty;
        VhciFolder vhci;
        if (c.status)
            writeFile(vhci.file("status"), c.status);
        LogCapture log;
        const Result<int> port =
            VhciPorts(c.controller ? vhci.root() : empty.path()).usbip_vhci_get_free_port(3);
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error(), c.why);
        EXPECT_TRUE(log.records().empty()) << log.text();
    }
}

// The test expects 300 to be written in full, and each file to hold only the last line written to
// it.
TEST(VhciPorts, AttachAndDetachWriteTheWholePortNumber) {
    VhciFolder vhci;
    writeFile(vhci.file("attach"), "");
    writeFile(vhci.file("detach"), "");
    VhciPorts ports(vhci.root());
    EXPECT_EQ(ports.usbip_vhci_attach_device(3, 17, 4, 3), 0);
    EXPECT_EQ(readFile(vhci.file("attach")), "3 17 4 3");
    EXPECT_EQ(ports.usbip_vhci_attach_device(300, 17, 254, 5), 0);
    EXPECT_EQ(readFile(vhci.file("attach")), "300 17 254 5");
    EXPECT_EQ(ports.usbip_vhci_detach_device(300), 0);
    EXPECT_EQ(readFile(vhci.file("detach")), "300");
}

// With no attach, detach or status files, attach and detach return -1 and log an error, and the
// free-port lookup yields an empty result.
TEST(VhciPorts, MissingFilesFailTheOperation) {
    LogCapture log;
    VhciFolder vhci;
    VhciPorts ports(vhci.root());
    EXPECT_EQ(ports.usbip_vhci_attach_device(0, 5, 4, 3), -1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "while attaching device to the virtual host controller"));
    EXPECT_EQ(ports.usbip_vhci_detach_device(0), -1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "when detaching device from virtual host controller"));
    EXPECT_FALSE(ports.usbip_vhci_get_free_port(3));
}

// Parsing needs a leading major and minor number joined by a dot, and text after the minor is
// ignored. A lone major, a trailing or leading dot, letters, and a major too large for an int are
// rejected. atLeast4_13 compares numerically, so 10.0 passes and 4.12 does not.
TEST(KernelVersion, ReleaseTexts) {
    struct Case {
        const char* release;
        bool parsed;
        int major, minor;
        bool atLeast4_13;
    };
    for (const Case& c :
         {Case{"4.12.14-generic", true, 4, 12, false}, Case{"4.13.0", true, 4, 13, true},
          Case{"5.4.0-42", true, 5, 4, true}, Case{"3.10.0", true, 3, 10, false},
          Case{"6.1", true, 6, 1, true}, Case{"10.0.1", true, 10, 0, true},
          Case{"", false, 0, 0, false}, Case{"6", false, 0, 0, false},
          Case{"6.", false, 0, 0, false}, Case{"linux", false, 0, 0, false},
          Case{".6.1", false, 0, 0, false}, Case{"99999999999.1", false, 0, 0, false}}) {
        const auto version = KernelVersion::parse(c.release);
        ASSERT_EQ(version.has_value(), c.parsed) << c.release;
        if (!version)
            continue;
        EXPECT_EQ(version->major, c.major) << c.release;
        EXPECT_EQ(version->minor, c.minor) << c.release;
        EXPECT_EQ(version->atLeast4_13(), c.atLeast4_13) << c.release;
    }
}
