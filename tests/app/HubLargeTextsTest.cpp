// A hub that sends texts for the user of a megabyte each, a server message
// and then a few more and a notice, to the daemon and to the window: each
// process lives, answers on its channel all the while, grows by no more than
// a stated bound, and what it logs of the texts is cut to what a box shows,
// with an ellipsis. Whole, one such text froze the window for seconds and
// cost it some hundred and fifty megabytes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ProcessHubLineLimiter.h"
#include "core/Product.h"
#include "core/TextCut.h"
#include "tests/app/ClientWatch.h"
#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

constexpr size_t kTextBytes = 1 << 20;
// Server messages: the first a box, the next two waiting behind it in the
// window, the rest rows of its message list and lines of its log (the first
// of them written, the next counted).
constexpr int kMessages = 5;
// How long the client may take to handle the texts at all.
constexpr auto kAllHandled = 120s;
// Generous bounds that still catch the fault: whole, the first text alone
// froze the window for 12 s and grew it by 150 MB.
constexpr long kAllowedGrowthKiB = 64 * 1024;
// The longest log line a cut text makes: the text's characters (up to four
// bytes each in UTF-8; the hub's are digits) and what the line adds.
constexpr size_t kLongestLine = kShownTextLimit + 256;

// The line of the log that holds the part ("" when none does).
std::string lineWith(const std::string& log, const std::string& part) {
    const size_t at = log.find(part);
    if (at == std::string::npos)
        return std::string();
    const size_t start = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return log.substr(from, (end == std::string::npos ? log.size() : end) - from);
}

size_t longestLine(const std::string& log) {
    size_t longest = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        longest = std::max(longest, line.size());
    return longest;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Role {
    const char* name;
    bool window;
    // The log line each role writes last of what the hub sent: the daemon
    // logs the first texts (and counts the rest, the notice last), the
    // window the first message that did not get a box.
    const char* lastLogged;
    // A liveness margin: a client slower to answer has stopped handling
    // its bus. The daemon answers within a second even with every core
    // busy. The window lays out the first text's box meanwhile, a few
    // seconds of work that a busy machine stretches (16 s seen in the
    // sanitized build with every core busy): no longer than a whole text
    // froze it, which the bound on memory and the cut lines catch.
    std::chrono::milliseconds frozenAnswer;
};

TEST(HubLargeTexts, TheClientLivesAnswersStaysBoundedAndLogsTheTextsCut) {
    reuseFreedMemoryInChildren();

    const std::string last = "Server message " + std::to_string(kMessages - 1) + " ";
    for (const Role& role :
         {Role{"daemon", false, " 1 notice", 10s}, Role{"window", true, "", 30s}}) {
        SCOPED_TRACE(role.name);
        if (role.window && !XvfbServer::available()) {
            std::cout << "window not run: Xvfb is not installed (package xvfb)\n";
            continue;
        }
        hub_test::SimHubProcess hub({"--serial", "SIM-TEXT", "--name", "Text Hub",
                                     "--server-message", std::to_string(kTextBytes),
                                     "--server-messages", std::to_string(kMessages), "--notice",
                                     std::to_string(kTextBytes), "--report-streamed"});
        ASSERT_NE(hub.port(), 0) << hub.banner();
        VnxSandbox sandbox;
        // The hub is made known once the client runs, so its resident size
        // before the texts can be taken.
        writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
        std::unique_ptr<XvfbServer> x;
        if (role.window) {
            x = std::make_unique<XvfbServer>();
            ASSERT_TRUE(x->ok());
        }
        // The daemon counts the texts it holds within a second.
        RunOptions daemon;
        daemon.env = {std::string(ProcessHubLineLimiter::kPeriodVariable) + "=1000"};
        const pid_t pid = role.window                       ? startClient(sandbox, x->display())
                          : sandbox.startDaemon({}, daemon) ? sandbox.daemonPid()
                                                            : -1;
        ASSERT_GT(pid, 0);
        const SandboxChannel channel(sandbox);
        ASSERT_EQ(channel.ask("VERSION"), std::string(CLIENT_VERSION));
        const long before = residentKiB(pid);

        // While the texts arrive: the resident size, and the channel's
        // answer to one question after another.
        ClientWatch watch(pid, channel, 20ms);
        EXPECT_EQ(channel.ask("KNOWN HUB ADD," + hub.address()), "OK");
        const std::string lastLogged = role.lastLogged[0] ? role.lastLogged : last;
        // The hub tells when the client has read all it sent.
        const bool allRead = hub.readLine(kAllHandled).rfind("streamed ", 0) == 0;
        const bool allLogged = waitUntil(
            [&] { return wholeLog(sandbox).find(lastLogged) != std::string::npos; }, kAllHandled);
        watch.stop();
        const long peak = watch.peakKiB();
        const long slowestAnswerMs = watch.slowestAnswerMs();
        const long after = residentKiB(pid);
        const std::string log = wholeLog(sandbox);
        std::cout << role.name << ": resident KiB before " << before << ", peak " << peak
                  << ", after " << after << "; slowest answer " << slowestAnswerMs << " ms\n";
        EXPECT_LT(slowestAnswerMs, role.frozenAnswer.count());
        EXPECT_TRUE(allRead);
        ASSERT_TRUE(allLogged) << log.substr(0, 64 * 1024);

        EXPECT_LT(peak - before, kAllowedGrowthKiB);
        EXPECT_LT(after - before, kAllowedGrowthKiB);
        // The log is told once that the hub's texts are cut, and each text
        // it holds is cut with an ellipsis: no line holds a text whole.
        EXPECT_EQ(occurrences(log, "cut to its first 4096 characters"), 1u);
        EXPECT_LT(longestLine(log), kLongestLine);
        // The daemon writes the first of the hub's long messages, the
        // window those that did not get a box.
        const std::string message = lineWith(log, role.window ? last : "Server message 1 ");
        EXPECT_TRUE(endsWith(message, kCutMarkUtf8)) << message.substr(0, 200);

        if (role.window) {
            EXPECT_EQ(channel.ask("EXIT"), "OK");
            const ProcessResult ended = sandbox.wait(pid);
            EXPECT_TRUE(ended.exitedWith(0)) << ended;
        } else {
            const ProcessResult ended = sandbox.stopDaemon();
            EXPECT_TRUE(ended.exitedWith(0)) << ended;
        }
    }
}

}  // namespace
