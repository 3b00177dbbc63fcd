#pragma once
// What the bench process's threads spend, summed over three sides told apart
// by the threads' names: the client's own threads (hub-*, usb-*, usbip-*),
// the answering side (the simulated hub's and the echoes' threads, simhub-*,
// tls-echo, direct-echo) and the load (every other thread: the fake kernel
// side that writes commands and reads answers).
//
// Sleeps are voluntary context switches, CPU time is each thread's CPU
// clock, and system calls are counted, only while asked for, by a perf
// tracepoint counter on each thread where the kernel lets the bench open one
// (otherwise they show as not counted). The tracepoint slows every system
// call of the machine down, so timed runs go without it. Threads that come
// and go (the load's writer of each run) are counted with the load: the
// process's totals less the two other sides.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace urb_bench {

struct Use {
    double sleeps = 0;
    double syscalls = 0;  // negative: not counted
    double cpuUs = 0;

    Use operator-(const Use& other) const;
    Use& operator+=(const Use& other);
    Use per(double count) const;
};

struct SideUse {
    Use client;
    Use hub;
    Use load;

    SideUse operator-(const SideUse& other) const;
    SideUse& operator+=(const SideUse& other);
    SideUse per(double count) const;
    Use total() const;
};

class ThreadUse {
public:
    ThreadUse() = default;
    ~ThreadUse();
    ThreadUse(const ThreadUse&) = delete;
    ThreadUse& operator=(const ThreadUse&) = delete;

    // On: opens the system-call counters on every thread there is now
    // (threads made later by one of them are counted with it); false when
    // the kernel refuses. Off: closes them.
    bool countSyscalls(bool on);

    // System calls show as not counted (negative) while counting is off.
    SideUse sample() const;
    // Sleeps and CPU time of the client's own threads, by name (system
    // calls not counted).
    std::map<std::string, Use> sampleClientThreads() const;

private:
    struct Counter {
        pid_t tid;
        int fd;
    };
    std::vector<Counter> counters_;
};

}  // namespace urb_bench
