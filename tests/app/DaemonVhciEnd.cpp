/*
 * Plays the kernel's side of a device attach for a sandboxed daemon. The constructor turns the
 * attach file into a FIFO, expectAttach starts a thread running take, and attached waits on a
 * condition variable until take reports through finish. take polls /proc until the daemon blocks
 * opening that FIFO for writing, copies each of the daemon's sockets with pidfd_getfd, then reads
 * the attach line and keeps only the copy of the socket it names. mutex_ guards done_, end_ and
 * error_, which the take thread and the caller share. useConfigured chains expectAttach, a CONNECT
 * DEVICE request and attached, then submits one control request on the stream.
 */
#include "tests/app/DaemonVhciEnd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace app_test {

namespace {

// An unreadable or missing path gives an empty string, which the caller's parsing then rejects.
std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names starting with '.' are dropped, which removes "." and ".."; a folder that cannot be opened,
// for example that of a process that has exited, gives an empty list.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Whether a thread of the process waits in opening `path` for writing: the
// system call it is in (/proc/<pid>/task/<tid>/syscall: its number and
// arguments) is openat, for writing, of that path (read from its memory).
bool opensForWriting(pid_t pid, const std::string& path) {
    // Every thread of the process is checked, since any one of them may be the thread blocked in
    // the open.
    for (const std::string& tid : entries("/proc/" + std::to_string(pid) + "/task")) {
        std::istringstream call(
            readWhole("/proc/" + std::to_string(pid) + "/task/" + tid + "/syscall"));
        long number = -1;
        std::string directory;
        std::string name;
        std::string flags;
        // The syscall file starts with the call number and then the arguments in hex: for openat,
        // the directory, the path pointer and the flags. A running thread or one in another call
        // fails this check and is skipped.
        if (!(call >> number >> directory >> name >> flags) || number != SYS_openat)
            continue;
        // The flags are hex, and base 16 in strtoull accepts the 0x prefix; only write-only opens
        // count, so a read-write open does not match.
        if ((std::strtoull(flags.c_str(), nullptr, 16) & O_ACCMODE) != O_WRONLY)
            continue;
        // Reading another process's memory through /proc needs leave to trace it; when the open
        // fails this thread is skipped.
        const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
        if (memory < 0)
            continue;
        // One byte more than the path is read into a buffer filled with '\1', so a match needs a
        // '\0' exactly after it: for a 9-character path, 10 bytes are read and the tenth must be
        // zero, which rules out a longer path that only starts with ours.
        std::vector<char> opened(path.size() + 1, '\1');
        const ssize_t n = ::pread(memory, opened.data(), opened.size(),
                                  static_cast<off_t>(std::strtoull(name.c_str(), nullptr, 16)));
        ::close(memory);
        if (n == static_cast<ssize_t>(opened.size()) && opened.back() == '\0' &&
            path == opened.data())
            return true;
    }
    return false;
}

}  // namespace

// Unlinking first keeps a leftover entry at that path from making mkfifo fail; a failure is kept
// in error_ for error() to report.
DaemonVhciEnd::DaemonVhciEnd(const testing_support::VnxSandbox& sandbox)
    : pipe_(sandbox.vhciFolder() + "/attach") {
    ::unlink(pipe_.c_str());
    if (::mkfifo(pipe_.c_str(), 0600) != 0)
        error_ = "cannot make the attach file a pipe: " + std::string(std::strerror(errno));
}

// Joining keeps the take thread from outliving the members it reads and writes.
DaemonVhciEnd::~DaemonVhciEnd() {
    if (thread_.joinable())
        thread_.join();
}

// Any earlier take is joined first, and done_ and end_ are cleared under the lock before the new
// thread starts, so attached cannot hand back the previous attach.
void DaemonVhciEnd::expectAttach(pid_t pid) {
    if (thread_.joinable())
        thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = false;
        end_.reset();
    }
    thread_ = std::thread([this, pid] { take(pid); });
}

// All three fields are set under one lock and only then is the waiter woken, so attached sees them
// together.
void DaemonVhciEnd::finish(std::shared_ptr<usb_testing::KernelEnd> end, const std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end_ = std::move(end);
        error_ = error;
        done_ = true;
    }
    changed_.notify_all();
}

void DaemonVhciEnd::take(pid_t pid) {
    // The daemon waits in opening the pipe until it is read: the socket it
    // is about to hand over stays open meanwhile.
    if (!testing_support::waitUntil([&] { return opensForWriting(pid, pipe_); })) {
        // Let a daemon that came late go on: it finds no kernel.
        const int unblock = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0)
            ::close(unblock);
        finish(nullptr, "the daemon did not open its attach file");
        return;
    }
    // If pidfd_open fails, no descriptor is copied and refused keeps the errno text of the last
    // failure.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    std::map<int, int> copies;  // the daemon's descriptor -> ours
    std::string refused;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // Only descriptors whose link target starts with "socket:" are copied; the 64-byte buffer
    // keeps one byte for the terminator.
    for (const std::string& name : entries(fds)) {
        char target[64] = {0};
        if (::readlink((fds + "/" + name).c_str(), target, sizeof target - 1) <= 0 ||
            std::strncmp(target, "socket:", 7) != 0)
            continue;
        const int theirs = std::atoi(name.c_str());
        const int ours =
            pidfd < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, theirs, 0));
        if (ours < 0) {
            refused = std::strerror(errno);
            continue;
        }
        copies[theirs] = ours;
    }
    if (pidfd >= 0)
        ::close(pidfd);
    // Reading lets the daemon write its line and close the pipe.
    std::string line;
    // This blocking open pairs with the daemon's waiting open for writing and releases it; the
    // loop reads until the daemon closes its end (read returns 0), retrying on EINTR.
    const int in = ::open(pipe_.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t n; in >= 0 && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    if (in >= 0)
        ::close(in);
    std::istringstream words(line);
    int port = -1;
    int socket = -1;
    uint32_t devid = 0;
    unsigned speed = 0;
    std::shared_ptr<usb_testing::KernelEnd> end;
    // The second number is the daemon's descriptor, mapped to our copy: for "3 17 65537 2" the
    // copy of descriptor 17 becomes the stream on port 3.
    if (words >> port >> socket >> devid >> speed) {
        const auto it = copies.find(socket);
        if (it != copies.end()) {
            end = std::make_shared<usb_testing::KernelEnd>(it->second, port, devid, speed);
            // The kept copy goes to the KernelEnd and is left out of the closing loop below, which
            // closes every other copy.
            copies.erase(it);
        }
    }
    for (const auto& copy : copies)
        ::close(copy.second);
    // A successful attach wins even if some other socket was refused; refused only explains a
    // failure with no stream.
    if (end) {
        finish(end, "");
    } else if (!refused.empty()) {
        finish(nullptr, "the daemon's sockets could not be taken: " + refused);
    } else {
        finish(nullptr, "no socket of the daemon for the attach line \"" + line + "\"");
    }
}

std::shared_ptr<usb_testing::KernelEnd> DaemonVhciEnd::attached(
    std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout error_ is set and null returned while done_ stays false, so a later finish still
    // lands and can be picked up by another call.
    if (!changed_.wait_for(lock, deadline, [this] { return done_; })) {
        error_ = "no attach came";
        return nullptr;
    }
    return end_;
}

std::string DaemonVhciEnd::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool DaemonVhciEnd::refused() const {
    // Tells a refused look into the daemon apart from other failures by the text take passed to
    // finish.
    return error().find("could not be taken") != std::string::npos;
}

std::shared_ptr<usb_testing::KernelEnd> DaemonVhciEnd::useConfigured(pid_t pid,
                                                                     const SandboxChannel& channel,
                                                                     const std::string& item) {
    // The take thread starts before the request, so it is already polling when the daemon begins
    // the attach.
    expectAttach(pid);
    const std::string answer = channel.ask("CONNECT DEVICE," + item);
    std::shared_ptr<usb_testing::KernelEnd> end = attached();
    // Here error_ already holds the reason take or attached wrote.
    if (!end)
        return nullptr;  // error() says why
    std::string failed;
    if (answer != "OK") {
        failed = "CONNECT DEVICE," + item + " answered \"" + answer + "\"";
    } else {
        usb_testing::KernelEnd::Answer configured;
        end->submit(usb_testing::controlCommand(1, 0, {0x00, 9, 1, 0, 0, 0, 0, 0}, 0));
        // A missing reply and a nonzero status both count as failure; on any failure the stream is
        // dropped and only the reason is kept.
        if (!end->read(&configured) || configured.header.status != 0)
            failed = "the device took no configuration";
    }
    if (failed.empty())
        return end;
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = failed;
    return nullptr;
}

}  // namespace app_test
