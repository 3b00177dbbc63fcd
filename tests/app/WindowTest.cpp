// The window variant, started as the user would, on a private display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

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

}  // namespace
