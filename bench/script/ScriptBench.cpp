// bench/script: the script engine on a small suite of scripts, each a whole
// run (start, parse, run, exit) of its command-line runner, vnx-script, as
// the reference engine's runner is run:
//
//   bench_script [runs] [other-vnx-script] [--reference PATH]
//                                     (default 5 runs of each case)
//
// --reference PATH: the reference engine, a program run as `PATH script-file`
// just as vnx-script is (a wrapper around it should exec it, so that the
// peak memory measured is the engine's). It is timed here on the same
// scripts, its runs and vnx-script's alternating, and every ratio is taken
// on these side-by-side figures. Without it the reference column holds the
// figures of an earlier run (kCases, each beside the script it was taken
// on); a script the earlier run did not time has no figure and no verdict.
//
// Given another build of vnx-script (say, of an earlier commit), it runs that
// too, its runs alternating with the others, in the rows marked "other".
//
// Per case it prints the median CPU time of the process (user and system;
// on a quiet machine the same as its time from spawn to exit, which is
// printed beside it), the CPU time of the fastest run, the peak resident set
// (the largest of the runs) and, against the reference engine's time on the
// same script, the speed ratio and "met" or "not met" for the goal of at
// least 3 times its speed. The ratio is taken on the fastest runs (the median
// ratio printed beside it): other load only ever adds to a run's time, and
// on a virtual machine it adds even to the CPU time (the host taking the
// processor away is not told to the guest and counts as the process's), so
// the fastest run is the figure that other load has stretched the least.
// /bin/true run the same way gives the floor of the machine and of this
// launcher. A run that exits non-zero (a wrong result, an error) is reported
// and fails the bench.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kGoalRatio = 3;
// The stack of a child until it executes its program.
constexpr size_t kChildStack = 64 * 1024;

// The reference engine's figures of the earlier run: its CPU time on each
// script, taken by hand on a quiet machine when this bench was written, not
// taken again since. Each belongs to the script beside it and to no other;
// a script that run did not time has none (0).
struct Case {
    const char* name;
    const char* code;         // exits 1 when its result is wrong
    double earlierReference;  // seconds; 0: not timed in the earlier run
};

const Case kCases[] = {
    {"recursive fib(25), if-expression", R"(
def fib(n) { if (n < 2) { n } else { fib(n - 1) + fib(n - 2) } }
if (fib(25) != 75025) { exit(1) }
)",
     0},
    // The form the earlier run timed fib(25) in: the function returns with
    // `return`, which the reference engine runs several times slower than
    // the if-expression above.
    {"recursive fib(25), with return", R"(
def fib(n) {
  if (n < 2) { return n }
  return fib(n - 1) + fib(n - 2)
}
if (fib(25) != 75025) { exit(1) }
)",
     0.667},
    {"quicksort of 10,000 numbers", R"(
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
)",
     1.50},
    {"1,000,000 string appends", R"(
var s = ""
for (var i = 0; i < 1000000; ++i) { s += "x" }
if (s.size() != 1000000) { exit(1) }
)",
     0.214},
    {"100,000-key map, built then summed", R"(
var m = Map()
for (var i = 0; i < 100000; ++i) { m["k" + to_string(i)] = i }
var sum = 0l
for (var i = 0; i < 100000; ++i) { sum += m["k" + to_string(i)] }
if (sum != 4999950000l || m.size() != 100000) { exit(1) }
)",
     0.450},
    {"empty script", "", 0.018},
};

struct Run {
    bool started = false;  // the program was found and executed
    int startError = 0;    // errno of a program that could not be executed
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = -1;  // -1: not measured
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The peak resident set of a process's memory as it is now (VmHWM), or -1.
long peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// What the child does between its start and the program's: it shares the
// launcher's memory until then (as posix_spawn's child does), so it only
// makes system calls.
struct ChildStart {
    char** argv;
    int devNull;
    int execFailed;  // gets errno when the program cannot be executed
};

int startChild(void* raw) {
    const auto* start = static_cast<const ChildStart*>(raw);
    ::dup2(start->devNull, STDOUT_FILENO);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(start->argv[0], start->argv);
    const int error = errno;
    if (::write(start->execFailed, &error, sizeof error) < 0) {
        // The parent sees the exit status alone.
    }
    ::_exit(127);
}

// Runs argv, its output thrown away, and waits for it to end. The peak
// memory is the child's own: the child is traced only so that it stops as
// it ends, while its memory is still there to be read. wait4's ru_maxrss
// would not do: it also counts the memory the child ran in before exec,
// the launcher's own pages. The child starts in the launcher's memory, not
// a copy of it: a copy's page tables are torn down at exec, and the child's
// CPU time would count that (milliseconds on a busy virtual machine).
Run runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Run run;
    int execFailed[2];
    if (::pipe2(execFailed, O_CLOEXEC) != 0)
        return run;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildStart childStart{args.data(), devNull, execFailed[1]};
    std::vector<char> childStack(kChildStack);
    const auto start = std::chrono::steady_clock::now();
    // Returns once the child has executed the program or ended.
    const pid_t pid = ::clone(startChild, childStack.data() + childStack.size(),
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &childStart);
    ::close(execFailed[1]);
    ::close(devNull);
    if (pid < 0) {
        ::close(execFailed[0]);
        return run;
    }
    run.started = ::read(execFailed[0], &run.startError, sizeof run.startError) == 0;
    ::close(execFailed[0]);
    int status = 0;
    rusage usage{};
    bool optionsSet = false;
    for (;;) {
        if (::wait4(pid, &status, 0, &usage) != pid)
            return run;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status))
            continue;
        const int event = status >> 16;
        int deliver = 0;
        if (!optionsSet && WSTOPSIG(status) == SIGTRAP && event == 0) {
            // The stop at exec: from here on it stops as it ends, and a
            // later exec (a wrapper's) is an event, not a SIGTRAP.
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC |
                                             PTRACE_O_EXITKILL));
            optionsSet = true;
        } else if (event == PTRACE_EVENT_EXIT) {
            run.peakKiB = std::max(run.peakKiB, peakResidentKiB(pid));
        } else if (event == 0) {
            deliver = WSTOPSIG(status);  // a signal of its own goes on to it
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = run.started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    long peakKiB = -1;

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
    std::printf("%-36s %7.4f s  %7.4f s  %7.4f s", name, s.cpuMedian(), s.wallMedian(),
                s.cpuFastest());
    if (s.peakKiB >= 0)
        std::printf("  %5.1f MiB", static_cast<double>(s.peakKiB) / 1024.0);
    else
        std::printf("  %9s", "-");
}

const char* verdict(bool met) {
    return met ? "met" : "not met";
}

std::string writeScript(const std::string& dir, int index, const char* code) {
    const std::string path = dir + "/case" + std::to_string(index) + ".chai";
    std::ofstream(path, std::ios::binary) << code;
    return path;
}

struct Options {
    int runs = 5;
    std::string other;      // another vnx-script, side by side
    std::string reference;  // the reference engine, side by side
};

bool parseOptions(int argc, char** argv, Options* options) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reference" && i + 1 < argc) {
            options->reference = argv[++i];
        } else if (arg.rfind("--", 0) == 0 || positional == 2) {
            return false;
        } else if (positional++ == 0) {
            options->runs = std::max(1, std::atoi(arg.c_str()));
        } else {
            options->other = arg;
        }
    }
    return true;
}

// Whether program can be started at all, said once before the cases run.
bool startable(const std::string& program, const std::string& script) {
    const Run run = runOnce({program, script});
    if (run.started)
        return true;
    std::fprintf(stderr, "bench_script: %s cannot be started: %s\n", program.c_str(),
                 std::strerror(run.startError));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: bench_script [runs] [other-vnx-script] [--reference PATH]\n");
        return 2;
    }
    const bool measured = !options.reference.empty();
    char dirTemplate[] = "/tmp/bench-script-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<std::string> files;
    for (const Case& c : kCases)
        files.push_back(writeScript(dir, static_cast<int>(files.size()), c.code));
    const std::string& empty = files.back();
    if ((measured && !startable(options.reference, empty)) ||
        (!options.other.empty() && !startable(options.other, empty))) {
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir);
        return 2;
    }

    std::printf("vnx-script: %s, %d runs of each case\n", VNX_SCRIPT_BINARY, options.runs);
    if (measured) {
        std::printf(
            "reference engine: %s, timed here on the same scripts, its runs alternating with "
            "vnx-script's (the rows marked \"reference\")\n",
            options.reference.c_str());
    } else {
        std::printf(
            "reference engine: not given (--reference PATH); the reference column holds the "
            "figures\nof an earlier run, the reference engine's CPU time on the script of the "
            "same row, taken by\nhand on a quiet machine when this bench was written; \"-\": "
            "that run did not time the script\n");
    }
    if (!options.other.empty())
        std::printf("side by side with: %s (the rows marked \"other\")\n", options.other.c_str());
    std::printf("%-36s %9s  %9s  %9s  %9s  %9s  %6s  goal >= %.0fx\n",
                "case (medians; fastest run)", "CPU", "wall", "fastest", "peak", "reference",
                "ratio", kGoalRatio);
    Samples floor;
    for (int i = 0; i < options.runs; ++i)
        floor.add(runOnce({"/bin/true"}));
    printRow("floor (/bin/true)", floor);
    std::printf("\n");

    bool allOk = true;
    int judged = 0;
    int met = 0;
    std::vector<const char*> unjudged;
    for (size_t index = 0; index < files.size(); ++index) {
        const Case& c = kCases[index];
        Samples ours;
        Samples theirs;
        Samples other;
        for (int i = 0; i < options.runs; ++i) {
            ours.add(runOnce({VNX_SCRIPT_BINARY, files[index]}));
            if (measured)
                theirs.add(runOnce({options.reference, files[index]}));
            if (!options.other.empty())
                other.add(runOnce({options.other, files[index]}));
        }
        // The reference engine's time set against ours: its fastest run
        // here, or the earlier run's figure for this script.
        const double reference = measured ? theirs.cpuFastest() : c.earlierReference;
        const bool haveReference = reference > 0 && (!measured || theirs.ok);
        const double ratio = ours.cpuFastest() > 0 ? reference / ours.cpuFastest() : 0;
        allOk = allOk && ours.ok && (!measured || theirs.ok) && other.ok;
        printRow(c.name, ours);
        if (haveReference) {
            const bool caseMet = ours.ok && ratio >= kGoalRatio;
            ++judged;
            met += caseMet ? 1 : 0;
            std::printf("  %7.3f s  %5.2fx  %s", reference, ratio, verdict(caseMet));
            if (measured && ours.cpuMedian() > 0)
                std::printf(" (medians %.2fx)", theirs.cpuMedian() / ours.cpuMedian());
        } else {
            unjudged.push_back(c.name);
            std::printf("  %9s  %6s  %s", "-", "-",
                        measured ? "not judged: the reference engine FAILED"
                                 : "not judged: no figure for this script");
        }
        std::printf("%s\n", ours.ok ? "" : "  (a run FAILED: wrong result or error)");
        if (measured) {
            printRow("  reference", theirs);
            std::printf("%s\n", theirs.ok ? "" : "  (a run FAILED: wrong result or error)");
        }
        if (!options.other.empty()) {
            printRow("  other", other);
            if (haveReference && other.cpuFastest() > 0)
                std::printf("  %7.3f s  %5.2fx", reference, reference / other.cpuFastest());
            std::printf("%s\n", other.ok ? "" : "  (a run FAILED)");
        }
        std::fflush(stdout);
    }
    std::printf("every case at least %.0fx the reference engine (fastest runs", kGoalRatio);
    if (!measured)
        std::printf(", against the earlier run's figures");
    if (unjudged.empty()) {
        std::printf("): %s\n", verdict(met == judged));
    } else {
        std::printf("): %s on the %d case%s judged; not judged:", verdict(met == judged), judged,
                    judged == 1 ? "" : "s");
        for (size_t i = 0; i < unjudged.size(); ++i)
            std::printf("%s %s", i == 0 ? "" : ",", unjudged[i]);
        std::printf("%s\n", measured ? "" : " (give --reference PATH to time them)");
    }
    for (const std::string& f : files)
        std::remove(f.c_str());
    rmdir(dir);
    return allOk ? 0 : 1;
}
