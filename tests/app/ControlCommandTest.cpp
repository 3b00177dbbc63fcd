// The command-line controller and the hand-over to a running instance,
// against a scripted stand-in for that instance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/support/ScriptedIpcServer.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Any request missing from the table is answered "OK". The table is captured by copy, so the
// script outlives the map argument.
ScriptedIpcServer::Script replies(std::map<std::string, std::string> table) {
    return [table](const std::string& request) {
        const auto it = table.find(request);
        return it == table.end() ? std::string("OK") : it->second;
    };
}

TEST(ControlCommand, TheExitStatusFollowsTheReply) {
    VnxSandbox sandbox;
    ScriptedIpcServer server(sandbox.requestFifo(), sandbox.responseFifo(),
                             replies({{"USE", "OK"},
                                      {"USE BUSY", "FAILED"},
                                      {"BOGUS", "ERROR: Unknown IPC request"},
                                      {"LIST", "hub 1\n  device 2"},
                                      {"HELP", "text\n"}}));
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* command;
        int status;
        const char* printed;
    };
    // The status follows the reply: "FAILED" gives 1, an "ERROR:" reply gives 2, and plain replies
    // give 0. A line feed is added only where the reply lacks one: "HELP" answers "text\n" and
    // prints it as is.
    for (const Case& c : {Case{"USE", 0, "OK\n"}, Case{"USE BUSY", 1, "FAILED\n"},
                          Case{"BOGUS", 2, "ERROR: Unknown IPC request\n"},
                          Case{"LIST", 0, "hub 1\n  device 2\n"}, Case{"HELP", 0, "text\n"}}) {
        const ProcessResult r = sandbox.control(c.command);
        EXPECT_TRUE(r.exitedWith(c.status)) << c.command << r;
        EXPECT_EQ(r.out, c.printed) << c.command;
    }
    // Only the commands were sent: no instance check, no hand-over.
    EXPECT_THAT(server.requests(), ElementsAre("USE", "USE BUSY", "BOGUS", "LIST", "HELP"));
}

TEST(ControlCommand, TrailingWordsMakeTheCommandAndTheReplyCanGoToAFile) {
    VnxSandbox sandbox;
    ScriptedIpcServer server(sandbox.requestFifo(), sandbox.responseFifo(),
                             replies({{"VERSION", "3.1.20.1"}}));
    ASSERT_TRUE(server.ok());
    // No display in the sandbox: command words must not need one.
    EXPECT_TRUE(sandbox.run({"CONNECT", "DEVICE,VX02-Hub.1201"}).exitedWith(0));
    // -t names the request; the trailing LIST FULL is not sent, as the recorded requests show a
    // plain "VERSION".
    EXPECT_TRUE(sandbox.run({"-t", "VERSION", "LIST", "FULL"}).exitedWith(0));

    // Longer text is put there first, so the check shows that -r replaces the file rather than
    // writing over its start.
    writeFile(sandbox.file("reply.txt"), "older and longer contents\n\n");
    const ProcessResult redirected = sandbox.run({"-t", "VERSION", "-r", "reply.txt"});
    EXPECT_TRUE(redirected.exitedWith(0)) << redirected;
    // With -r the reply goes only to the file, and nothing goes to standard output.
    EXPECT_EQ(redirected.out, "");
    EXPECT_EQ(readFile(sandbox.file("reply.txt")), "3.1.20.1\n");

    EXPECT_THAT(server.requests(),
                ElementsAre("CONNECT DEVICE,VX02-Hub.1201", "VERSION", "VERSION"));
}

TEST(ControlCommand, WithoutAnInstanceTheStatusIsTwo) {
    VnxSandbox sandbox;
    // Nothing listens in a fresh sandbox, so the controller reports that no instance is running.
    const ProcessResult none = sandbox.control("VERSION");
    EXPECT_TRUE(none.exitedWith(2)) << none;
    EXPECT_EQ(none.out, "Varnexa Manager is not running.\n");

    // A FIFO left behind with nobody reading it.
    ASSERT_EQ(mkfifo(sandbox.requestFifo().c_str(), 0600), 0);
    // With the FIFO present but unread, the controller gives up waiting and reports no response,
    // still with status 2.
    const ProcessResult stale = sandbox.control("VERSION");
    EXPECT_TRUE(stale.exitedWith(2)) << stale;
    EXPECT_EQ(stale.out, "No response from IPC server\n");
}

TEST(CommandLine, HelpAndRefusedLinesNeedNoDisplay) {
    VnxSandbox sandbox;
    // -h prints the version line and the usage, with status 0.
    const ProcessResult help = sandbox.run({"-h"});
    EXPECT_TRUE(help.exitedWith(0)) << help;
    EXPECT_THAT(help.out, StartsWith("Varnexa Manager, ver 3.1.20.1\nUsage: "));

    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each refused line exits with 1 and prints its own error together with the usage.
    for (const Case& c : std::vector<Case>{{{"-s"}, "Unknown option 's'"},
                                           {{"--install-service"}, "Unknown long option"},
                                           {{"-t"}, "Option 't' requires a value"}}) {
        const ProcessResult r = sandbox.run(c.args);
        EXPECT_TRUE(r.exitedWith(1)) << c.args[0] << r;
        EXPECT_THAT(r.out, HasSubstr(c.error));
        EXPECT_THAT(r.out, HasSubstr("Usage: "));
    }
}

// A plain start finds an instance running and leaves it the field. The new
// process is the window class, so it gets a private display.
TEST(HandOver, ASecondStartHandsOverToTheRunningInstance) {
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    XvfbServer x;
    ASSERT_TRUE(x.ok());
    RunOptions window;
    window.display = x.display();
    struct Case {
        const char* isService;
        std::vector<std::string> args;
        std::vector<std::string> sent;
        bool hint;
    };
    // A "FALSE" reply makes a plain start ask the instance to SHOW, while -g sends only the check.
    // A reply starting "TRUE", with or without ",NOAUTH", sends nothing more and prints the
    // service hint.
    for (const Case& c : std::vector<Case>{
             {"FALSE", {}, {"IS SERVICE", "SHOW"}, false},
             {"FALSE", {"-g"}, {"IS SERVICE"}, false},
             {"TRUE", {}, {"IS SERVICE"}, true},
             {"TRUE,NOAUTH", {"-g"}, {"IS SERVICE"}, true},
         }) {
        // The trace names the reply and whether -g was given, because the four cases share one
        // body.
        SCOPED_TRACE(c.isService + std::string(c.args.empty() ? "" : " -g"));
        // A new sandbox and server for each case, so the recorded requests and the log check cover
        // only that start.
        VnxSandbox sandbox;
        ScriptedIpcServer server(sandbox.requestFifo(), sandbox.responseFifo(),
                                 replies({{"IS SERVICE", c.isService}}));
        ASSERT_TRUE(server.ok());
        const ProcessResult r = sandbox.run(c.args, window);
        EXPECT_TRUE(r.exitedWith(0)) << r;
        EXPECT_EQ(server.requests(), c.sent);
        // The hint names the binary path the sandbox runs.
        const std::string hint = "Varnexa Manager is currently running as a service, run:\n\n" +
                                 VnxSandbox::binary() + " HELP\n\non the command line for help.\n";
        EXPECT_EQ(r.out, c.hint ? hint : "");
        EXPECT_FALSE(fileExists(sandbox.defaultLog()));  // it did not start
    }
}

}  // namespace
