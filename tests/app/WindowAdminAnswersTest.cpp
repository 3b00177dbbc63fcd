// The window, started as the user would on a private display, against a hub
// that sends a hundred answers nobody asked for, ten a second, each naming a
// script function that opens a prompt. One prompt is open at a time: the
// answers that come meanwhile wait for it, up to their bound (the rest are
// dropped with one log line), and run in order once it is closed. All the
// while the window reads the hub's messages, answers its channel, and keeps
// the hub connected past its keep-alive timeout.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPassword = "hub admin";
const char* const kLayout = R"(
<object class="wxDialog" name="mainDialog">
  <title>Answers</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxButton" name="close"><label>Close</label></object></object>
  </object>
</object>)";
// The first two answers ask the user; the others only note that they ran.
const char* const kScript = R"(
global asked = 0
def ask(r) {
    asked += 1
    if (asked <= 2) { GetTextInput("Answer " + r, "") }
    Log("answer " + r)
}
RemoteExec("ready")
)";
constexpr std::size_t kUnasked = 100;
// What waits for a prompt at most, and the first answer, which opened it.
constexpr std::size_t kRun = 64 + 1;
// The prompt stays open past this many pings, longer than the keep-alive
// timeout below.
constexpr int kPingsWhileOpen = 4;

// The script's "answer N" lines of the log, in order.
std::vector<std::string> answerLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(":answer ");
        if (at != std::string::npos)
            lines.push_back(line.substr(at + 1));
    }
    return lines;
}

TEST(WindowUnderUnaskedAnswers, OpensOnePromptAtATimeAndStaysWithTheHub) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    std::atomic<int> pings{0};
    simhub::SimHubOptions options;
    options.serial = "SIM-ADMIN-ANSWERS";
    options.name = "Answering Hub";
    options.remoteAdmin = true;
    options.admin.password = kPassword;
    options.admin.document = simhub::adminDocument(kLayout, kScript);
    options.admin.sendPackageAfterLogin = true;
    options.admin.unasked = {"ask", kUnasked, 10ms};
    options.onPing = [&pings] { ++pings; };
    std::string error;
    const std::unique_ptr<simhub::SimulatedHub> hub = simhub::SimulatedHub::start(options, &error);
    ASSERT_TRUE(hub) << error;

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(
        sandbox, x.display(), "127.0.0.1:" + std::to_string(hub->port()),
        {{"/Transport/KeepAlivePeriod", "1"}, {"/Transport/KeepAliveTimeout", "3"}});
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    DisplayWindows windows(x.display());
    const std::string passwordPrompt = windows.waitForNew("^Enter Password$");
    ASSERT_NE(passwordPrompt, "") << readFile(log);
    windows.type(passwordPrompt, kPassword);
    windows.press(passwordPrompt, "Return");

    // The first answer's prompt; the others come while it is open.
    const std::string first = windows.waitForNew("^Varnexa Manager$");
    ASSERT_NE(first, "") << readFile(log);
    ASSERT_TRUE(hub->waitForUnaskedAnswers(kUnasked, 60s));
    const int pingsBefore = pings;
    ASSERT_TRUE(waitUntil([&] { return pings >= pingsBefore + kPingsWhileOpen; }));
    EXPECT_EQ(windows.visible("^Varnexa Manager$"), std::vector<std::string>{first});
    EXPECT_TRUE(answerLines(readFile(log)).empty());
    EXPECT_TRUE(waitForText(log, "dropped an answer:")) << readFile(log);
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(channel.ask("IS SERVICE"), "FALSE");
    EXPECT_LT(Clock::now() - asked, 2s);

    // The user closes it; the second answer's prompt follows, then the
    // others run.
    windows.press(first, "Escape");
    const std::string second = windows.waitForNew("^Varnexa Manager$");
    ASSERT_NE(second, "") << readFile(log);
    EXPECT_EQ(windows.visible("^Varnexa Manager$"), std::vector<std::string>{second});
    windows.press(second, "Escape");
    ASSERT_TRUE(waitForText(log, ":answer " + std::to_string(kRun) + "\n")) << readFile(log);

    const std::string text = readFile(log);
    std::vector<std::string> expected;
    for (std::size_t n = 1; n <= kRun; ++n)
        expected.push_back("answer " + std::to_string(n));
    EXPECT_EQ(answerLines(text), expected);
    EXPECT_EQ(occurrences(text, "dropped an answer:"), 1u) << text;
    EXPECT_EQ(occurrences(text, "keepalive timeout"), 0u) << text;
    EXPECT_NE(channel.ask("LIST").find("Answering Hub"), std::string::npos);
    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid, 30s);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

}  // namespace
