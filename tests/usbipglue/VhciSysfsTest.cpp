/*
 * Checks two guest-side helpers. VhciSysfs parses vhci status text, finds free ports and per-port
 * status across the status files of one folder, and writes attach and detach lines. UsbfsDevice
 * finds a USB device's sysfs folder by vendor and product ids and forms its device node path. Each
 * test builds its files in a TempDir and points the helper at that directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/guest/UsbfsDevice.h"
#include "tests/e2e/guest/VhciSysfs.h"
#include "tests/support/TempHome.h"

using e2e::UsbfsDevice;
using e2e::VhciSysfs;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const char* kHeading = "hub port sta spd dev      sockfd local_busid\n";

// Same line shape as in the host tests, with the port zero-padded to four digits.
std::string line(const char* hub, int port, int status) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s  %04d %03d 000 00000000 000000 0-0\n", hub, port, status);
    return buf;
}

// The heading and the trailing blank line produce no entries. 0008 and 0009 read as 8 and 9, and
// the hub column sets superSpeed.
TEST(VhciSysfs, ParsesPortsWithLeadingZerosAsDecimal) {
    const auto ports = VhciSysfs::parseStatus(std::string(kHeading) + line("hs", 8, 4) +
                                              line("hs", 9, 6) + line("ss", 15, 4) + "\n");
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_FALSE(ports[0].superSpeed);
    EXPECT_EQ(ports[0].port, 8);
    EXPECT_EQ(ports[0].status, 4);
    EXPECT_EQ(ports[1].port, 9);
    EXPECT_EQ(ports[1].status, 6);
    EXPECT_TRUE(ports[2].superSpeed);
    EXPECT_EQ(ports[2].port, 15);
}

// hs port 0 is in use, so speeds 3 and 2 both get hs port 2 from status.1, and speed 5 gets ss
// port 1. portStatus gives -1 for a port no status file lists.
TEST(VhciSysfs, FreePortsByKindAcrossControllers) {
    TempDir dir;
    writeFile(dir.file("attach"), "");
    writeFile(dir.file("status"), std::string(kHeading) + line("hs", 0, 6) + line("ss", 1, 4));
    writeFile(dir.file("status.1"), std::string(kHeading) + line("hs", 2, 4) + line("ss", 3, 4));
    const VhciSysfs vhci(dir.path());
    EXPECT_TRUE(vhci.present());
    EXPECT_EQ(vhci.findFreePort(3), 2);  // high speed takes hs ports only
    EXPECT_EQ(vhci.findFreePort(2), 2);
    EXPECT_EQ(vhci.findFreePort(5), 1);  // SuperSpeed takes ss ports only
    EXPECT_EQ(vhci.portStatus(0), VhciSysfs::kPortInUse);
    EXPECT_EQ(vhci.portStatus(3), VhciSysfs::kPortFree);
    EXPECT_EQ(vhci.portStatus(4), -1);
}

// With a status file but no attach file, present() is false.
TEST(VhciSysfs, NoFreePort) {
    TempDir dir;
    writeFile(dir.file("status"), std::string(kHeading) + line("hs", 0, 6));
    EXPECT_EQ(VhciSysfs(dir.path()).findFreePort(3), -1);
    EXPECT_FALSE(VhciSysfs(dir.path()).present());
}

// Attach and detach write their arguments separated by spaces. On a folder that does not exist,
// attach returns false and the error text names the path.
TEST(VhciSysfs, AttachAndDetachLines) {
    TempDir dir;
    writeFile(dir.file("attach"), "");
    writeFile(dir.file("detach"), "");
    const VhciSysfs vhci(dir.path());
    std::string error;
    ASSERT_TRUE(vhci.attach(3, 17, 4, 3, error)) << error;
    EXPECT_EQ(readFile(dir.file("attach")), "3 17 4 3");
    ASSERT_TRUE(vhci.detach(3, error)) << error;
    EXPECT_EQ(readFile(dir.file("detach")), "3");
    EXPECT_FALSE(VhciSysfs(dir.file("missing")).attach(0, 1, 1, 3, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

// The lambda makes a device folder with idVendor, idProduct, busnum and devnum files, each ending
// in a newline. The root hub has other ids, and the interface folder 3-1:1.0 has the same ids but
// is skipped, so only 3-1 matches. Busnum 3 and devnum 2 become /dev/bus/usb/003/002, and
// attribute() drops the trailing newline.
TEST(UsbfsDevice, FindsTheDeviceByIdsAndSkipsInterfaces) {
    TempDir dir;
    auto device = [&](const std::string& name, const char* vid, const char* pid, const char* bus,
                      const char* dev) {
        ::mkdir(dir.file(name).c_str(), 0755);
        writeFile(dir.file(name + "/idVendor"), std::string(vid) + "\n");
        writeFile(dir.file(name + "/idProduct"), std::string(pid) + "\n");
        writeFile(dir.file(name + "/busnum"), std::string(bus) + "\n");
        writeFile(dir.file(name + "/devnum"), std::string(dev) + "\n");
    };
    device("usb3", "1d6b", "0002", "3", "1");
    device("3-1:1.0", "1209", "5e01", "3", "2");  // an interface never matches
    device("3-1", "1209", "5e01", "3", "2");
    UsbfsDevice::Location where;
    ASSERT_TRUE(UsbfsDevice::find(0x1209, 0x5e01, where, dir.path()));
    EXPECT_EQ(where.sysfsFolder, dir.file("3-1"));
    EXPECT_EQ(where.devNode(), "/dev/bus/usb/003/002");
    EXPECT_EQ(UsbfsDevice::attribute(where.sysfsFolder, "idVendor"), "1209");
    EXPECT_FALSE(UsbfsDevice::find(0x1209, 0x5e02, where, dir.path()));
}

}  // namespace
