// The daemon with a known hub: the built vnxmanager in a sandbox and the
// standalone simulated hub (vnx-simhub) listed in "/Settings/ManualHubs".

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/hub/ChildProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Waits until the file holds the text; false after the deadline.
bool waitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds deadline = 30s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(DaemonWithAKnownHub, ConnectsLogsInStaysUpAndSeesTheHubGo) {
    VnxSandbox sandbox;
    const std::string program =
        std::string(std::getenv("VNX_BINARY_DIR")) + "/tests/support/simhub/vnx-simhub";
    hub_test::ChildProcess hub({program, "--serial", "SIM-E2E", "--name", "E2E Hub"});
    ASSERT_TRUE(hub.running());
    const std::string banner = hub.readLine();
    const std::string prefix = "vnx-simhub listening on 127.0.0.1:";
    ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
    const std::string port = std::to_string(std::atoi(banner.c_str() + prefix.size()));

    // A ready client certificate spares the daemon its own key generation.
    const std::string certificate = sandbox.file("client.pem");
    ASSERT_TRUE(simhub::writeClientCertificateFile(certificate,
                                                   simhub::makeSimCertificate(2048, "client")));
    const std::string folder = sandbox.home() + "/.Varnexa";
    mkdir(folder.c_str(), 0700);
    writeFile(folder + "/vnx.ini",
              "[General]\nSSLClientCert=" + certificate +
                  "\n[Settings]\nClientId=e2e-client\nManualHubs=127.0.0.1:" + port +
                  "\n[Transport]\nKeepAlivePeriod=1\nKeepAliveTimeout=3\n");

    ASSERT_TRUE(sandbox.startDaemon());
    const std::string log = sandbox.defaultLog();
    EXPECT_TRUE(waitForText(log, "127.0.0.1:" + port + " connected as connection 1 (secure)"))
        << readFile(log);
    EXPECT_TRUE(waitForText(log, "Connection 1 logged in to hub SIM-E2E")) << readFile(log);
    // The model has it from the connection's report.
    const std::string listed = " E2E Hub (127.0.0.1:" + port + ")";
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr(listed));
    // Pings keep it up: the hub's silence would end it after 3 seconds.
    std::this_thread::sleep_for(4s);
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
