// The window variant, started as the user would, on a private display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/app/ClientWatch.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(Window, StartsWithItsChannelAnswersAsNoServiceAndEndsOnExit) {
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    RunOptions window;
    window.display = x.display();
    const pid_t pid = sandbox.spawn({}, window);

    pid_t serving = -1;
    ASSERT_TRUE(sandbox.waitForChannel(&serving));
    EXPECT_EQ(serving, pid);  // the window does not fork
    // Its code and the toolkit's GUI part come with the window module.
    const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_THAT(maps, HasSubstr("/vnxmanager-window.so"));
    EXPECT_THAT(maps, HasSubstr("libwx_gtk3u_core"));
    // The channel opens before the window is built and is served by the
    // main loop, which runs once the window stands: on a busy machine that
    // takes longer than the command-line client waits for a reply. The
    // window has started once it answers; a question it was too busy for
    // is asked again.
    const SandboxChannel channel(sandbox);
    ASSERT_EQ(askTimed(channel, "IS SERVICE", kDefaultDeadline).text, "FALSE");
    const ProcessResult isService = sandbox.control("IS SERVICE");
    EXPECT_TRUE(isService.exitedWith(0)) << isService;
    EXPECT_EQ(isService.out, "FALSE\n");
    EXPECT_EQ(sandbox.control("EXIT").out, "OK\n");

    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
    const std::string log = readFile(sandbox.defaultLog());
    EXPECT_THAT(log, HasSubstr("Varnexa Manager 3.1.20.1 starting"));
    EXPECT_THAT(log, Not(HasSubstr("running as a service")));
    EXPECT_THAT(log, HasSubstr("Varnexa Manager stopped"));
    EXPECT_FALSE(fileExists(sandbox.requestFifo()));
}

// SIGTERM while a hub's message stands in its box: the box's modal loop is
// running the shut-down. The window ends it and goes within its bound, with
// the usual exit code and no toolkit assertion on the way (a handler table
// changed under a dispatch that was still walking it logged a dozen).
TEST(Window, EndsCleanlyOnSigtermWhileAHubsMessageIsOpenInABox) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(simhub::SimHubOptions());
    ASSERT_TRUE(hub);
    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddress(*hub));
    ASSERT_GT(pid, 0);
    const std::string log = sandbox.defaultLog();
    // Logged in: the hub's records have come.
    ASSERT_TRUE(waitForReply(sandbox, "LIST", hub->options().name)) << readFile(log);

    hub->sendToAll(simhub::buildServerMessage("Maintenance at noon").get());
    ASSERT_NE(xdotool(x.display(), "search --sync --onlyvisible --name '^Varnexa Manager$'"), "")
        << readFile(log);
    ASSERT_EQ(kill(pid, SIGTERM), 0);

    const ProcessResult ended = sandbox.wait(pid, std::chrono::seconds(30));
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
    const std::string text = readFile(log);
    EXPECT_THAT(text, HasSubstr("Caught SIGTERM, shutting down client"));
    EXPECT_THAT(text, HasSubstr("Varnexa Manager stopped"));
    EXPECT_THAT(text, Not(HasSubstr("assert:"))) << text;
}

}  // namespace
