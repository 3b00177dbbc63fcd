/*
 * Plays the kernel's vhci side inside a temporary sysfs tree. Attach and detach calls pass to
 * VhciPorts, rooted at the temporary folder. Around each call this class resets the attach or
 * detach file, records what was written there, and rewrites the status files. Each successful
 * attach also keeps a KernelEnd on a duplicate of the driver's socket. ends_ keeps every attach in
 * order, while portEnds_ holds only ports still in use. attached waits on changed_ for the n-th
 * end, and mutex_ guards all of this across driver and test threads.
 */
#include "tests/usb/FakeKernel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace usb_testing {

using testing_support::readFile;
using testing_support::writeFile;

// The layout picks the folder's name and the status format, and the attach and detach files start
// empty.
FakeKernel::FakeKernel(Layout layout) : VhciPorts(dir_.path()), layout_(layout) {
    for (const char* folder : {"/devices", "/devices/platform"})
        ::mkdir((dir_.path() + folder).c_str(), 0755);
    ::mkdir(folder().c_str(), 0755);
    writeFile(folder() + "/attach", "");
    writeFile(folder() + "/detach", "");
    writeStatusFiles();
}

std::string FakeKernel::folder() const {
    return dir_.path() +
           (layout_.newLayout ? "/devices/platform/vhci_hcd.0" : "/devices/platform/vhci_hcd");
}

// Ports numbered through all controllers: hs ports first, then ss ports.
void FakeKernel::writeStatusFiles() {
    // Port numbers run on across controllers. For example, with two controllers of 2 hs and 2 ss
    // ports each (new layout), "status" lists ports 0 to 3 and "status.1" lists ports 4 to 7.
    int port = 0;
    for (int c = 0; c < layout_.controllers; ++c) {
        std::string text = layout_.newLayout ? "hub port sta spd dev      sockfd local_busid\n"
                                             : "prt sta spd bus dev socket local_busid\n";
        auto line = [&](const char* hub) {
            // 6 for a port with an end, 4 for a free one.
            const int status = portEnds_.count(port) ? 6 : 4;
            char buf[128];
            if (layout_.newLayout)
                std::snprintf(buf, sizeof buf, "%s  %04d %03d 000 00000000 000000 0-0\n", hub, port,
                              status);
            else
                std::snprintf(buf, sizeof buf, "%03d %03d 000 000 000 000000 0-0\n", port, status);
            text += buf;
            ++port;
        };
        for (int i = 0; i < layout_.hsPorts; ++i)
            line("hs");
        // The old layout lists no ss ports at all.
        for (int i = 0; layout_.newLayout && i < layout_.ssPorts; ++i)
            line("ss");
        writeFile(folder() + (c == 0 ? "/status" : "/status." + std::to_string(c)), text);
    }
}

int FakeKernel::usbip_vhci_attach_device(int port, int socketFd, uint32_t deviceId,
                                         unsigned usbipSpeed) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string attachFile = folder() + "/attach";
    // The file is emptied only while it exists, so after breakAttachFile it stays missing for the
    // base call.
    if (::access(attachFile.c_str(), F_OK) == 0)
        writeFile(attachFile, "");
    const int result = VhciPorts::usbip_vhci_attach_device(port, socketFd, deviceId, usbipSpeed);
    if (result != 0)
        return result;
    // Recorded only after a successful attach: what the base call left in the attach file.
    attachLines_.push_back(readFile(attachFile));
    // dup gives the end its own descriptor, so it does not depend on when the driver closes its
    // copy.
    auto end = std::make_shared<KernelEnd>(::dup(socketFd), port, deviceId, usbipSpeed);
    ends_.push_back(end);
    portEnds_[port] = end;
    writeStatusFiles();
    changed_.notify_all();
    return 0;
}

int FakeKernel::usbip_vhci_detach_device(int port) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeFile(folder() + "/detach", "");
    const int result = VhciPorts::usbip_vhci_detach_device(port);
    detachLines_.push_back(readFile(folder() + "/detach"));
    const auto it = portEnds_.find(port);
    // A port with no end still gets a detach line and rewritten status files.
    if (it != portEnds_.end()) {
        it->second->shutDown();
        portEnds_.erase(it);
    }
    writeStatusFiles();
    changed_.notify_all();
    return result;
}

std::shared_ptr<KernelEnd> FakeKernel::attached(size_t n, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // n counts attaches from zero, and nullptr means fewer than n + 1 came before the deadline.
    if (!changed_.wait_for(lock, deadline, [&] { return ends_.size() > n; }))
        return nullptr;
    return ends_[n];
}

size_t FakeKernel::attachCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_.size();
}

std::vector<std::string> FakeKernel::attachLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attachLines_;
}

std::vector<std::string> FakeKernel::detachLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detachLines_;
}

bool FakeKernel::portInUse(int port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return portEnds_.count(port) != 0;
}

// Removes the attach file and leaves it missing for every later attach.
void FakeKernel::breakAttachFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    ::unlink((folder() + "/attach").c_str());
}

}  // namespace usb_testing
