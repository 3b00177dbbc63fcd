// The window's code is a module beside the executable, opened only by the
// window and the service front-end: a command and the daemon never map the
// desktop toolkit's GUI libraries, and a window start whose module cannot be
// loaded says which file and why, and fails. The parts that reach hubs are
// the connections library, which a command never loads either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/VnxSandbox.h"

using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// What marks a library of the toolkit's GUI side.
const char* const kGuiLibraryMarks[] = {"libwx_gtk", "libgtk", "libgdk", "libpango",
                                        "libcairo",  "libX11", "libatk"};

// What marks the connections library and the libraries only it uses.
const char* const kConnectionLibraryMarks[] = {"vnxmanager-connections.so", "libssl", "libcrypto",
                                               "libavahi", "liblz4"};

// The lines of a text (a loader trace, a maps file) that name one of the
// libraries marked.
template <size_t N>
std::vector<std::string> libraryLines(const std::string& text, const char* const (&marks)[N]) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        for (const char* mark : marks) {
            if (line.find(mark) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> guiLibraryLines(const std::string& text) {
    return libraryLines(text, kGuiLibraryMarks);
}

TEST(WindowModule, CommandsAndTheDaemonMapNoGuiLibrary) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string maps = readFile("/proc/" + std::to_string(sandbox.daemonPid()) + "/maps");
    EXPECT_THAT(maps, HasSubstr("libwx_baseu"));  // the toolkit's base part is there
    EXPECT_THAT(guiLibraryLines(maps), IsEmpty());
    EXPECT_THAT(maps, Not(HasSubstr("vnxmanager-window.so")));
    EXPECT_THAT(maps, HasSubstr("/vnxmanager-connections.so"));
    EXPECT_THAT(maps, HasSubstr("libssl"));

    // The loader's trace names every library a command initialises.
    RunOptions traced;
    traced.env = {"LD_DEBUG=libs"};
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"-t", "VERSION"}, {"HELP"}, {"-h"}}) {
        const ProcessResult run = sandbox.run(command, traced);
        EXPECT_TRUE(run.exitedWith(0)) << command[0] << ": " << run;
        EXPECT_THAT(run.err, HasSubstr("calling init: ")) << command[0];
        EXPECT_THAT(run.err, HasSubstr("libwx_baseu")) << command[0];
        EXPECT_THAT(guiLibraryLines(run.err), IsEmpty()) << command[0];
        EXPECT_THAT(libraryLines(run.err, kConnectionLibraryMarks), IsEmpty()) << command[0];
    }
    EXPECT_EQ(sandbox.control("VERSION").out, "3.1.20.1\n");
    sandbox.stopDaemon();
}

// A copy of the executable alone in a folder: a hard link where the
// filesystem allows it (/proc/self/exe then names the link's folder).
std::string executableAlone(const VnxSandbox& sandbox) {
    const std::string folder = sandbox.file("alone");
    mkdir(folder.c_str(), 0755);
    const std::string program = folder + "/vnxmanager";
    if (link(VnxSandbox::binary().c_str(), program.c_str()) != 0)
        std::filesystem::copy_file(VnxSandbox::binary(), program);
    return program;
}

TEST(WindowModule, WindowWithoutALoadableModuleSaysWhichFileAndFails) {
    VnxSandbox sandbox;
    RunOptions alone;
    alone.program = executableAlone(sandbox);
    const std::string module = sandbox.file("alone/vnxmanager-window.so");
    const std::string told = "Varnexa Manager cannot load its window module " + module + ": ";

    struct Case {
        const char* name;
        const char* moduleText;  // null: no module file at all
        const char* reason;      // part of the loader's reason
    };
    const Case cases[] = {
        {"missing", nullptr, "No such file"},
        {"not a library", "This text stands where the window module should be; it is no library.\n",
         "invalid ELF header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.moduleText)
            writeFile(module, c.moduleText);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, {"--service-gui"}}) {
            const ProcessResult run = sandbox.run(args, alone);
            EXPECT_TRUE(run.exitedWith(1)) << run;
            EXPECT_THAT(run.err, StartsWith(told)) << run;
            EXPECT_THAT(run.err, HasSubstr(c.reason)) << run;
            EXPECT_EQ(run.out, "");
        }
        // A command needs no module.
        const ProcessResult command = sandbox.run({"-t", "VERSION"}, alone);
        EXPECT_TRUE(command.exitedWith(2)) << command;
        EXPECT_EQ(command.out, "Varnexa Manager is not running.\n");
    }
}

TEST(WindowModule, DaemonWithoutItsConnectionsLibrarySaysWhichFileAndFails) {
    VnxSandbox sandbox;
    RunOptions alone;
    alone.program = executableAlone(sandbox);
    const ProcessResult run = sandbox.run({"-n"}, alone);
    EXPECT_TRUE(run.exitedWith(1)) << run;
    EXPECT_THAT(run.err, StartsWith("Varnexa Manager cannot load its connections library " +
                                    sandbox.file("alone/vnxmanager-connections.so") + ": "))
        << run;
    EXPECT_THAT(run.err, HasSubstr("No such file")) << run;
    EXPECT_EQ(run.out, "");
    // Nothing started: no instance serves the channel.
    EXPECT_EQ(sandbox.control("VERSION").out, "Varnexa Manager is not running.\n");
}

}  // namespace
