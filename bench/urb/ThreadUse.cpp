/*
 * Samples per-thread counters from /proc/self/task and sorts each thread into client, hub or load
 * by its name's prefix. sample() reads each thread's voluntary switches and CPU clock for the
 * client and hub sides. The load side gets the process-wide totals less those two, which also
 * covers threads that have already ended. System calls come from one perf tracepoint counter per
 * thread, held open by countSyscalls. While no counters are open, system calls are reported as -1.
 * Callers take a sample before and after a run and subtract them with the Use and SideUse
 * operators.
 */
#include "bench/urb/ThreadUse.h"

#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace urb_bench {

namespace {

enum class Side { Client, Hub, Load };

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A name matching none of the prefixes, or empty, falls to Load.
Side sideOf(const std::string& name) {
    if (startsWith(name, "hub-") || startsWith(name, "usb-") || startsWith(name, "usbip-"))
        return Side::Client;
    if (startsWith(name, "simhub-") || name == "tls-echo" || name == "direct-echo")
        return Side::Hub;
    return Side::Load;
}

// Every entry not starting with '.' is taken as a thread id. If the directory cannot be opened,
// the list is empty.
std::vector<pid_t> threadIds() {
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
        ::closedir(dir);
    }
    return ids;
}

std::string taskFile(pid_t tid, const char* name) {
    return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

std::string threadName(pid_t tid) {
    std::ifstream in(taskFile(tid, "comm"));
    std::string name;
    std::getline(in, name);
    return name;
}

// Returns 0 when the status file is gone, for example when the thread has ended, or when it has no
// such line.
double voluntarySwitches(pid_t tid) {
    std::ifstream in(taskFile(tid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (startsWith(line, "voluntary_ctxt_switches:"))
            return std::atof(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
    return 0;
}

// A thread's own CPU clock, as the kernel numbers it for any thread of the
// calling process.
double threadCpuUs(pid_t tid) {
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
    timespec t{};
    // A thread that ended between listing and sampling has no clock. It then counts 0.
    if (::clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Tries the tracefs mount first, then the one under debugfs. Returns -1 when neither id file can
// be read.
long syscallTracepoint() {
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream in(path);
        long id = -1;
        if (in >> id)
            return id;
    }
    return -1;
}

int openSyscallCounter(pid_t tid, long tracepoint) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.config = static_cast<uint64_t>(tracepoint);
    // inherit makes threads created later by this thread add to its counter. The call arguments
    // ask for any CPU, no group and no flags.
    attr.inherit = 1;
    return static_cast<int>(::syscall(SYS_perf_event_open, &attr, tid, -1, -1, 0));
}

Use& sideIn(SideUse& use, Side side) {
    return side == Side::Client ? use.client : side == Side::Hub ? use.hub : use.load;
}

}  // namespace

Use Use::operator-(const Use& other) const {
    Use d;
    d.sleeps = sleeps - other.sleeps;
    // A side not counted on either operand stays -1, so a difference never mixes a real count with
    // -1.
    d.syscalls = syscalls < 0 || other.syscalls < 0 ? -1 : syscalls - other.syscalls;
    d.cpuUs = cpuUs - other.cpuUs;
    return d;
}

Use& Use::operator+=(const Use& other) {
    sleeps += other.sleeps;
    syscalls = syscalls < 0 || other.syscalls < 0 ? -1 : syscalls + other.syscalls;
    cpuUs += other.cpuUs;
    return *this;
}

Use Use::per(double count) const {
    Use p;
    // A count of zero or less returns a default Use, with every field 0.
    if (count <= 0)
        return p;
    p.sleeps = sleeps / count;
    p.syscalls = syscalls < 0 ? -1 : syscalls / count;
    p.cpuUs = cpuUs / count;
    return p;
}

SideUse SideUse::operator-(const SideUse& other) const {
    return {client - other.client, hub - other.hub, load - other.load};
}

SideUse& SideUse::operator+=(const SideUse& other) {
    client += other.client;
    hub += other.hub;
    load += other.load;
    return *this;
}

SideUse SideUse::per(double count) const {
    return {client.per(count), hub.per(count), load.per(count)};
}

Use SideUse::total() const {
    Use sum = client;
    sum += hub;
    sum += load;
    return sum;
}

std::map<std::string, Use> ThreadUse::sampleClientThreads() const {
    std::map<std::string, Use> use;
    for (const pid_t tid : threadIds()) {
        const std::string name = threadName(tid);
        if (sideOf(name) != Side::Client)
            continue;
        // Threads sharing a name are summed into one entry.
        Use& u = use[name];
        u.sleeps += voluntarySwitches(tid);
        u.cpuUs += threadCpuUs(tid);
    }
    return use;
}

bool ThreadUse::countSyscalls(bool on) {
    // Any counters already open are closed first, so turning counting on twice does not leave two
    // sets open.
    for (const Counter& c : counters_)
        ::close(c.fd);
    counters_.clear();
    if (!on)
        return true;
    const long tracepoint = syscallTracepoint();
    if (tracepoint < 0)
        return false;
    for (const pid_t tid : threadIds()) {
        const int fd = openSyscallCounter(tid, tracepoint);
        // One refusal closes every counter opened so far, so counting is all or nothing.
        if (fd < 0) {
            countSyscalls(false);
            return false;
        }
        counters_.push_back({tid, fd});
    }
    return true;
}

ThreadUse::~ThreadUse() {
    countSyscalls(false);
}

SideUse ThreadUse::sample() const {
    SideUse use;
    for (const pid_t tid : threadIds()) {
        const Side side = sideOf(threadName(tid));
        // Load is left out here and worked out below from the process totals.
        if (side == Side::Load)
            continue;  // the process's totals less the others
        Use& u = sideIn(use, side);
        u.sleeps += voluntarySwitches(tid);
        u.cpuUs += threadCpuUs(tid);
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    // ru_nvcsw and the process CPU clock include threads that have ended. Subtracting the two
    // named sides leaves everything else on the load side.
    use.load.sleeps = static_cast<double>(self.ru_nvcsw) - use.client.sleeps - use.hub.sleeps;
    use.load.cpuUs = static_cast<double>(cpu.tv_sec) * 1e6 +
                     static_cast<double>(cpu.tv_nsec) / 1e3 - use.client.cpuUs - use.hub.cpuUs;

    // With no counters open, all three sides report -1.
    if (counters_.empty()) {
        use.client.syscalls = use.hub.syscalls = use.load.syscalls = -1;
        return use;
    }
    for (const Counter& c : counters_) {
        uint64_t count = 0;
        // A short or failed read skips that counter, so its thread adds nothing.
        if (::read(c.fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            continue;
        // A thread that has ended keeps its count; its name went with it,
        // and only the load's threads end while the bench runs.
        const std::string name = threadName(c.tid);
        sideIn(use, name.empty() ? Side::Load : sideOf(name)).syscalls +=
            static_cast<double>(count);
    }
    return use;
}

}  // namespace urb_bench
