// bench/script: the script engine on a small suite of scripts, each run as a
// whole `vnx-script` process (start, parse, run, exit), the way the
// reference figures below were taken for the reference engine:
//
//   bench_script [runs] [other-vnx-script]   (default 5 runs of each case)
//
// Given another build of vnx-script (say, of an earlier commit), it runs that
// too, the runs of the two alternating, in the rows marked "other".
//
// Per case it prints the median CPU time of the process (user and system;
// on a quiet machine the same as its time from spawn to exit, which is
// printed beside it), the CPU time of the fastest run, the peak resident set
// (the largest of the runs) and, against the reference engine's time on the
// same case, the speed ratio and "met" or "not met" for the goal of at least
// 3 times its speed. The reference engine was timed on a quiet machine;
// here other load only ever adds to a run's time, and on a virtual machine
// it adds even to the CPU time (the host taking the processor away is not
// told to the guest and counts as the process's), so the fastest run is
// the figure set against it. /bin/true run the same way gives the floor of
// the machine and of this launcher. A run that exits non-zero (a wrong
// result, an error) is reported and fails the bench.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kGoalRatio = 3;

struct Case {
    const char* name;
    double referenceSeconds;  // the reference engine on the same script
    const char* code;         // exits 1 when its result is wrong
};

const Case kCases[] = {
    {"recursive fib(25)", 0.667, R"(
def fib(n) { if (n < 2) { n } else { fib(n - 1) + fib(n - 2) } }
if (fib(25) != 75025) { exit(1) }
)"},
    {"quicksort of 10,000 numbers", 1.50, R"(
var seed = 12345l
var data = []
for (var i = 0; i < 10000; ++i) {
  seed = (seed * 1103515245 + 12345) % 2147483648
  data.push_back(seed % 100000)
}
def quicksort(v, lo, hi) {
  if (lo < hi) {
    var pivot = v[(lo + hi) / 2]
    var i = lo
    var j = hi
    while (i <= j) {
      while (v[i] < pivot) { ++i }
      while (v[j] > pivot) { --j }
      if (i <= j) {
        var t = v[i]
        v[i] = v[j]
        v[j] = t
        ++i
        --j
      }
    }
    quicksort(v, lo, j)
    quicksort(v, i, hi)
  }
}
quicksort(data, 0, data.size() - 1)
for (var k = 1; k < data.size(); ++k) { if (data[k - 1] > data[k]) { exit(1) } }
)"},
    {"1,000,000 string appends", 0.214, R"(
var s = ""
for (var i = 0; i < 1000000; ++i) { s += "x" }
if (s.size() != 1000000) { exit(1) }
)"},
    {"100,000-key map, built then summed", 0.450, R"(
var m = Map()
for (var i = 0; i < 100000; ++i) { m["k" + to_string(i)] = i }
var sum = 0l
for (var i = 0; i < 100000; ++i) { sum += m["k" + to_string(i)] }
if (sum != 4999950000l || m.size() != 100000) { exit(1) }
)"},
    {"empty script", 0.018, ""},
};

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Run runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The runs of one program on one case.
struct Samples {
    bool ok = true;
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKiB = 0;

    void add(const Run& r) {
        ok = ok && r.ok;
        wall.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        peakKiB = std::max(peakKiB, r.peakKiB);
    }
    double cpuMedian() const { return median(cpu); }
    double cpuFastest() const {
        return cpu.empty() ? 0 : *std::min_element(cpu.begin(), cpu.end());
    }
    double wallMedian() const { return median(wall); }
};

void printRow(const char* name, const Samples& s) {
    std::printf("%-36s %7.4f s  %7.4f s  %7.4f s  %5.1f MiB", name, s.cpuMedian(), s.wallMedian(),
                s.cpuFastest(), s.peakKiB / 1024.0);
}

std::string writeScript(const std::string& dir, int index, const char* code) {
    const std::string path = dir + "/case" + std::to_string(index) + ".chai";
    std::ofstream(path, std::ios::binary) << code;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Another build of vnx-script (say, of an earlier commit) to run side by
    // side, the runs of both alternating.
    const std::string other = argc > 2 ? argv[2] : "";
    char dirTemplate[] = "/tmp/bench-script-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("vnx-script: %s, %d runs of each case\n", VNX_SCRIPT_BINARY, runs);
    if (!other.empty())
        std::printf("side by side with: %s (the rows marked \"other\")\n", other.c_str());
    std::printf("%-36s %9s  %9s  %9s  %9s  %9s  %6s  goal >= %.0fx\n",
                "case (medians; fastest run)", "CPU", "wall", "fastest", "peak", "reference",
                "ratio", kGoalRatio);
    Samples floor;
    for (int i = 0; i < runs; ++i)
        floor.add(runOnce({"/bin/true"}));
    printRow("floor (/bin/true)", floor);
    std::printf("\n");
    bool allOk = true;
    bool allMet = true;
    std::vector<std::string> files;
    int index = 0;
    for (const Case& c : kCases) {
        files.push_back(writeScript(dir, index++, c.code));
        Samples ours;
        Samples theirs;
        for (int i = 0; i < runs; ++i) {
            ours.add(runOnce({VNX_SCRIPT_BINARY, files.back()}));
            if (!other.empty())
                theirs.add(runOnce({other, files.back()}));
        }
        const double ratio = ours.cpuFastest() > 0 ? c.referenceSeconds / ours.cpuFastest() : 0;
        const bool met = ours.ok && ratio >= kGoalRatio;
        allOk = allOk && ours.ok;
        allMet = allMet && met;
        printRow(c.name, ours);
        std::printf("  %7.3f s  %5.2fx  %s%s\n", c.referenceSeconds, ratio, met ? "met" : "not met",
                    ours.ok ? "" : "  (a run FAILED: wrong result or error)");
        if (!other.empty()) {
            printRow("  other", theirs);
            const double otherRatio =
                theirs.cpuFastest() > 0 ? c.referenceSeconds / theirs.cpuFastest() : 0;
            std::printf("  %7.3f s  %5.2fx%s\n", c.referenceSeconds, otherRatio,
                        theirs.ok ? "" : "  (a run FAILED)");
        }
    }
    std::printf("every case at least %.0fx the reference engine (fastest runs): %s\n", kGoalRatio,
                allMet ? "met" : "not met");
    for (const std::string& f : files)
        std::remove(f.c_str());
    rmdir(dir);
    return allOk ? 0 : 1;
}
