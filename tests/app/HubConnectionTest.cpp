// The daemon with a known hub: the built vnxmanager in a sandbox and the
// standalone simulated hub (vnx-simhub) listed in "/Settings/ManualHubs".

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(DaemonWithAKnownHub, ConnectsLogsInStaysUpAndSeesTheHubGo) {
    VnxSandbox sandbox;
    hub_test::SimHubProcess hub({"--serial", "SIM-E2E", "--name", "E2E Hub", "--report-pings"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    const std::string port = std::to_string(hub.port());
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", hub.address()},
                                {"/Transport/KeepAlivePeriod", "1"},
                                {"/Transport/KeepAliveTimeout", "3"}});

    ASSERT_TRUE(sandbox.startDaemon());
    const std::string log = sandbox.defaultLog();
    EXPECT_TRUE(waitForText(log, "127.0.0.1:" + port + " connected as connection 1 (secure)"))
        << readFile(log);
    EXPECT_TRUE(waitForText(log, "Connection 1 logged in to hub SIM-E2E")) << readFile(log);
    // The model has it from the connection's report.
    const std::string listed = " E2E Hub (127.0.0.1:" + port + ")";
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr(listed));
    // Pings keep it up: the hub's silence would end it after 3 seconds, and
    // the hub prints a line for each ping, the sixth 4 seconds or more after
    // the first.
    for (int ping = 1; ping <= 6; ++ping)
        ASSERT_EQ(hub.readLine(), "ping") << "ping " << ping;
    EXPECT_THAT(readFile(log), Not(HasSubstr("Connection 1 to")));

    const int status = hub.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(waitForText(log, "Connection 1 to 127.0.0.1:" + port + " closed")) << readFile(log);
    EXPECT_THAT(sandbox.control("LIST").out, Not(HasSubstr(listed)));

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    EXPECT_THAT(readFile(log), HasSubstr("Varnexa Manager stopped"));
}

}  // namespace
