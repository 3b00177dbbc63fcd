// bench/start: what starting vnxmanager costs a command and the daemon. The
// executable as built (the window's code in a module it opens only for the
// window, the hub connections in a library only the daemon and the window
// load) runs side by side with vnxmanager-monolithic, the same main linked
// with all of them and every library they use, as before. Each runs its own
// daemon in a sandbox (temporary HOME, private channel, fake sysfs); the
// runs of both alternate, so the machine's other load falls on both alike.
//
//   start [runs]   (default 30 runs of each command and executable)
//
// Per command it prints the median time from fork to exit, the median CPU
// time and the peak resident set (the largest of the runs); /bin/true run
// the same way gives the floor of the machine and of this launcher (the
// kernel counts the launcher's pages at fork into a child's peak). Per
// executable: the idle daemon's resident set, the shared libraries a
// command initialises and the daemon maps (GUI libraries named), and the
// loader's relocations for a command. Goals, each printed with "met" or
// "not met": "-t VERSION" to a running daemon at most 20 ms median and
// 12 MiB peak; no GUI library in a command or the daemon.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/VnxSandbox.h"

using testing_support::ProcessResult;
using testing_support::RunOptions;
using testing_support::VnxSandbox;

namespace {

constexpr double kGoalMilliseconds = 20;
constexpr double kGoalMiB = 12;
const char* const kFloorProgram = "/bin/true";
// A run that takes longer than this is killed and counted as it ended.
constexpr std::chrono::seconds kRunDeadline{60};

// What marks a library of the desktop toolkit's GUI side.
const char* const kGuiLibraryMarks[] = {"libwx_gtk", "libgtk", "libgdk", "libpango",
                                        "libcairo",  "libX11", "libatk", "libxkb"};

struct Command {
    const char* name;
    std::vector<std::string> args;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"-t VERSION", {"-t", "VERSION"}}, {"HELP", {"HELP"}}, {"-h", {"-h"}}};
    return list;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKiB = 0;

    void add(const ProcessResult& r) {
        wall.push_back(r.milliseconds);
        cpu.push_back(r.cpuMilliseconds);
        peakKiB = std::max(peakKiB, r.peakKiB);
    }
    double wallMedian() const { return median(wall); }
    double peakMiB() const { return peakKiB / 1024.0; }
    void print() const {
        std::printf(" %8.1f ms %7.1f ms %7.1f MiB  ", wallMedian(), median(cpu), peakMiB());
    }
};

bool isGuiLibrary(const std::string& path) {
    for (const char* mark : kGuiLibraryMarks) {
        if (path.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The shared libraries a process maps, from /proc/<pid>/maps.
std::vector<std::string> mappedLibraries(pid_t pid) {
    std::istringstream maps(testing_support::readFile("/proc/" + std::to_string(pid) + "/maps"));
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos)
            found.insert(path);
    }
    return {found.begin(), found.end()};
}

size_t guiCount(const std::vector<std::string>& libraries) {
    return std::count_if(libraries.begin(), libraries.end(), isGuiLibrary);
}

// "N (no GUI library)" or "N (G GUI: a, b, ...)".
std::string describeLibraries(const std::vector<std::string>& libraries) {
    std::string text = std::to_string(libraries.size());
    const size_t gui = guiCount(libraries);
    if (gui == 0)
        return text + " (no GUI library)";
    text += " (" + std::to_string(gui) + " GUI: ";
    size_t named = 0;
    for (const std::string& path : libraries) {
        if (isGuiLibrary(path) && named < 4)
            text += (named++ ? ", " : "") + baseName(path);
    }
    return text + (gui > named ? ", ...)" : ")");
}

// What the dynamic loader reports for one run of a command.
struct LoaderReport {
    std::vector<std::string> libraries;  // every library it initialised
    std::string relocations = "?";
};

// One executable in a sandbox of its own, with its daemon running there
// while it lives.
struct Contender {
    explicit Contender(std::string program) : program(std::move(program)) {}
    ~Contender() {
        if (sandbox.daemonPid() > 0)
            sandbox.stopDaemon();
    }
    Contender(const Contender&) = delete;
    Contender& operator=(const Contender&) = delete;

    RunOptions options(const std::vector<std::string>& env = {}) const {
        RunOptions o;
        o.program = program;
        o.env = env;
        return o;
    }
    ProcessResult run(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
        return sandbox.run(args, options(env), kRunDeadline);
    }

    std::string program;
    VnxSandbox sandbox;
    std::vector<Samples> samples = std::vector<Samples>(commands().size());
    long idleDaemonKiB = 0;
    std::vector<std::string> daemonLibraries;
    LoaderReport command;
};

LoaderReport loaderReport(Contender& contender, const Command& command) {
    const ProcessResult r = contender.run(command.args, {"LD_DEBUG=libs,statistics"});
    LoaderReport report;
    std::istringstream lines(r.err);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t init = line.find("calling init: ");
        if (init != std::string::npos)
            report.libraries.push_back(line.substr(init + 14));
        const size_t relocations = line.find("number of relocations: ");
        if (relocations != std::string::npos)
            report.relocations = line.substr(relocations + 23);
    }
    return report;
}

using Contenders = std::vector<std::unique_ptr<Contender>>;

const char* verdict(bool met) {
    return met ? "met" : "not met";
}

// The daemon must answer on its channel before anything is timed.
bool startedDaemon(Contender& c, std::string& error) {
    const ::testing::AssertionResult started = c.sandbox.startDaemon({}, c.options());
    if (!started)
        error = c.program + " -n: " + started.message();
    return static_cast<bool>(started);
}

// A command must work before it is timed: its reply is checked once.
bool checkedCommand(Contender& c, std::string& error) {
    const ProcessResult r = c.run({"-t", "VERSION"});
    if (r.exitedWith(0) && !r.out.empty() && r.out.find("not running") == std::string::npos)
        return true;
    error = c.program + " -t VERSION: exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
    return false;
}

void printReport(const Contenders& contenders, const Samples& floor, int runs) {
    std::printf(
        "Start of vnxmanager: %d runs of each, alternating; medians of the time to exit"
        " and of the CPU time, and the largest peak RSS\n",
        runs);
    std::printf("  %-12s", "");
    for (const auto& c : contenders)
        std::printf(" %-34s", baseName(c->program).c_str());
    std::printf("\n");
    for (size_t i = 0; i < commands().size(); ++i) {
        std::printf("  %-12s", commands()[i].name);
        for (const auto& c : contenders)
            c->samples[i].print();
        std::printf("\n");
    }
    std::printf("  %-12s", "idle daemon");
    for (const auto& c : contenders)
        std::printf(" %25.1f MiB  ", c->idleDaemonKiB / 1024.0);
    std::printf("\n  %-12s", kFloorProgram);
    floor.print();
    std::printf("(the floor of this machine and launcher)\n\nLibraries\n");
    for (const auto& contender : contenders) {
        const Contender& c = *contender;
        std::printf("  %s\n", baseName(c.program).c_str());
        std::printf("    -t VERSION initialises %s; %s relocations\n",
                    describeLibraries(c.command.libraries).c_str(), c.command.relocations.c_str());
        std::printf("    the daemon maps %s\n", describeLibraries(c.daemonLibraries).c_str());
    }
}

void printGoals(const Contender& built, const Contender& before) {
    const Samples& version = built.samples[0];
    const double ratio = version.wallMedian() / before.samples[0].wallMedian();
    std::printf("\nGoals (%s; -t VERSION takes %.2f of the time it took before)\n",
                baseName(built.program).c_str(), ratio);
    std::printf("  -t VERSION to a running daemon, median <= %.0f ms: %.1f ms: %s\n",
                kGoalMilliseconds, version.wallMedian(),
                verdict(version.wallMedian() <= kGoalMilliseconds));
    std::printf("  -t VERSION to a running daemon, peak RSS <= %.0f MiB: %.1f MiB: %s\n", kGoalMiB,
                version.peakMiB(), verdict(version.peakMiB() <= kGoalMiB));
    const size_t gui = guiCount(built.command.libraries) + guiCount(built.daemonLibraries);
    std::printf("  no GUI library in a command or the daemon: %zu found: %s\n", gui,
                verdict(gui == 0 && !built.command.libraries.empty()));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    if (argc > 2 || runs < 1) {
        std::fprintf(stderr, "usage: start [runs]\n");
        return 2;
    }
    // The sandbox's own executable (it stops the daemons) is the one built.
    setenv("VNX_BINARY_DIR", VNX_START_BINARY_DIR, 1);
    Contenders contenders;
    contenders.push_back(std::make_unique<Contender>(VnxSandbox::binary()));
    contenders.push_back(std::make_unique<Contender>(VNX_START_MONOLITHIC));
    for (auto& contender : contenders) {
        Contender& c = *contender;
        std::string error;
        if (!startedDaemon(c, error) || !checkedCommand(c, error)) {
            std::fprintf(stderr, "start: %s\n", error.c_str());
            return 1;
        }
        c.idleDaemonKiB = testing_support::residentKiB(c.sandbox.daemonPid());
        c.daemonLibraries = mappedLibraries(c.sandbox.daemonPid());
        c.command = loaderReport(c, commands()[0]);
    }
    RunOptions floorRun;
    floorRun.program = kFloorProgram;
    Samples floor;
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < commands().size(); ++i) {
            for (auto& c : contenders)
                c->samples[i].add(c->run(commands()[i].args));
        }
        floor.add(contenders[0]->sandbox.run({}, floorRun, kRunDeadline));
    }
    printReport(contenders, floor, runs);
    printGoals(*contenders[0], *contenders[1]);
    return 0;
}
