// The window, started as the user would on a private display, against a hub
// that sends a hundred answers nobody asked for, one every 10 ms, each naming a
// script function that opens a prompt. One prompt is open at a time: the
// answers that come meanwhile wait for it, up to their bound (the rest are
// dropped with one log line), and run in order once it is closed. All the
// while the window reads the hub's messages, answers its channel, and keeps
// the hub connected past its keep-alive timeout.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/app/InProcessHubs.h"
#include "tests/app/WindowAdminHub.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// The first two answers ask the user; the others only tell the hub that
// they ran.
const char* const kScript = R"(
global asked = 0
def ask(r) {
    asked += 1
    if (asked <= 2) { GetTextInput("Answer " + r, "") }
    RemoteExec("answer " + r)
}
RemoteExec("ready")
)";
constexpr std::size_t kUnasked = 100;
// What waits for a prompt at most, and the first answer, which opened it.
constexpr std::size_t kRun = 64 + 1;
// The keep-alive timeout of the window: a window that stopped reading its
// hub while the prompt is open sees no ping's reply and drops the hub once
// it is over; 10 s of pings unanswered never happen to a live reader, on a
// loaded machine too.
constexpr int kKeepAliveTimeoutSeconds = 10;
// The prompt stays open past this many pings (one a second), longer than
// that timeout.
constexpr int kPingsWhileOpen = kKeepAliveTimeoutSeconds + 2;

// The answers whose callbacks ran, in the order the hub heard of them: the
// commands beginning with `what` the callbacks sent back.
std::vector<std::string> answersRan(const simhub::SimulatedHub& hub,
                                    const std::string& what = "answer ") {
    std::vector<std::string> ran;
    for (const std::string& line : hub.administration().log()) {
        if (line.rfind("exec " + what, 0) == 0)
            ran.push_back(line.substr(5, line.size() - 7));
    }
    return ran;
}

// A hub whose package, with the script given, comes after the login; once
// the script has asked the hub something, the hub sends `count` answers
// nobody asked for, naming `callback`.
simhub::SimHubOptions answeringHub(const std::string& serial, const std::string& name,
                                   const std::string& script, const std::string& callback,
                                   std::size_t count) {
    simhub::SimHubOptions options =
        adminHubOptions(serial, name, closeDialogLayout("Answers"), script);
    options.admin.sendPackageAfterLogin = true;
    options.admin.unasked = {callback, count, 10ms};
    return options;
}

TEST(WindowUnderUnaskedAnswers, OpensOnePromptAtATimeAndStaysWithTheHub) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    std::atomic<int> pings{0};
    simhub::SimHubOptions options =
        answeringHub("SIM-ADMIN-ANSWERS", "Answering Hub", kScript, "ask", kUnasked);
    options.onPing = [&pings] { ++pings; };
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(
        sandbox, x.display(), hubAddress(*hub),
        {{"/Transport/KeepAlivePeriod", "1"},
         {"/Transport/KeepAliveTimeout", std::to_string(kKeepAliveTimeoutSeconds)}});
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    DisplayWindows windows(x.display());
    typeAdminPassword(windows, log);

    // The first answer's prompt; the others come while it is open.
    const std::string first = windows.waitForNew("^Varnexa Manager$");
    ASSERT_NE(first, "") << readFile(log);
    ASSERT_TRUE(hub->waitForUnaskedAnswers(kUnasked, 60s));
    const int pingsBefore = pings;
    ASSERT_TRUE(waitUntil([&] { return pings >= pingsBefore + kPingsWhileOpen; }));
    EXPECT_EQ(windows.visible("^Varnexa Manager$"), std::vector<std::string>{first});
    EXPECT_TRUE(answersRan(*hub).empty());
    EXPECT_TRUE(waitForText(log, "dropped an answer:")) << readFile(log);
    // The window answers its channel meanwhile: one whose main loop no
    // longer turned gives no reply within the channel's own bound (15 s),
    // far more than a loaded machine takes.
    EXPECT_EQ(channel.ask("IS SERVICE"), "FALSE");

    // The user closes it; the second answer's prompt follows, then the
    // others run.
    windows.press(first, "Escape");
    const std::string second = windows.waitForNew("^Varnexa Manager$");
    ASSERT_NE(second, "") << readFile(log);
    EXPECT_EQ(windows.visible("^Varnexa Manager$"), std::vector<std::string>{second});
    windows.press(second, "Escape");
    ASSERT_TRUE(waitUntil([&] { return answersRan(*hub).size() >= kRun; })) << readFile(log);

    const std::string text = readFile(log);
    std::vector<std::string> expected;
    for (std::size_t n = 1; n <= kRun; ++n)
        expected.push_back("answer " + std::to_string(n));
    EXPECT_EQ(answersRan(*hub), expected);
    EXPECT_EQ(occurrences(text, "dropped an answer:"), 1u) << text;
    EXPECT_EQ(occurrences(text, "keepalive timeout"), 0u) << text;
    EXPECT_NE(channel.ask("LIST").find("Answering Hub"), std::string::npos);
    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid, 30s);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

// A hub that calls back, a hundred times, a script that logs a text of a
// megabyte each time: the lines are cut to a kilobyte and held to a few a
// minute for the hub, then counted, so the log keeps what it held before.
// Lines of 16 KiB, each written, rotated the log (32 KiB) with every
// second one.
TEST(WindowUnderUnaskedAnswers, AScriptThatLogsEachAnswerLeavesTheLogWhatCameBefore) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    const char* const logging = R"(
global big = "x"
while (big.size() < 1048576) { big += big }
def logIt(r) {
    Log(big)
    LogError(big)
    RemoteExec("logged " + r)
}
RemoteExec("ready")
)";
    constexpr std::size_t kAnswers = 100;
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(
        answeringHub("SIM-ADMIN-LOGS", "Logging Hub", logging, "logIt", kAnswers));
    ASSERT_TRUE(hub);

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddress(*hub));
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    // A line the window wrote once, before the hub's.
    const std::string before = " starting (Compiled: ";
    ASSERT_TRUE(waitForText(log, before)) << readFile(log);
    DisplayWindows windows(x.display());
    typeAdminPassword(windows, log);
    ASSERT_TRUE(waitUntil([&] { return answersRan(*hub, "logged ").size() >= kAnswers; }))
        << readFile(log);

    // The counts of the lines held back are written at the latest at the end.
    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid, 30s);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
    const std::string text = readFile(log + ".0") + readFile(log);
    EXPECT_NE(text.find(before), std::string::npos) << text.substr(0, 4096);
    EXPECT_GT(countedLines(text, "administration script line", "administration script lines",
                           "hub Logging Hub"),
              0u)
        << text.substr(0, 4096);
    EXPECT_EQ(text.find(std::string(1025, 'x')), std::string::npos);
}

}  // namespace
