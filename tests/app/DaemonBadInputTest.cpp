// The daemon refuses requests whose input its configuration cannot hold:
// the reply says so, nothing is written, and the next start finds the
// configuration whole.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(DaemonBadInput, RefusedRequestsLeaveTheConfigurationAsItWas) {
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string ini = sandbox.home() + "/.Varnexa/vnx.ini";
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        // A carriage return or control character in a key would break its
        // line in the file ("'=' expected" at the next start, entry lost).
        {"CONFIG_WRITE_STRING,/Bad/K\rX,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad\r[General]/K,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_STRING,/Bad\n[General]/K,v", "ERROR: Invalid configuration key"},
        {"CONFIG_WRITE_BOOL,/Bad/K\x1bX,true", "ERROR: Invalid configuration key"},
        // 4294967297 read back as 1.
        {"CONFIG_WRITE_INT,/Transport/CompressionLimit,4294967297", "ERROR: Value out of range"},
        // An empty host was stored as ":18574", which failed every start.
        {"KNOWN HUB ADD,", "ERROR: Invalid address"},
        {"KNOWN HUB ADD,:18574", "ERROR: Invalid address"},
        {"HIDDEN HUB ADD,", "ERROR: Invalid address"},
    };
    const std::string before = readFile(ini);
    {
        // Over the socket, as the service front-end sends them: a line feed
        // is part of the request there.
        const SandboxChannel channel(sandbox);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.request);
            EXPECT_EQ(channel.ask(c.request), c.reply);
        }
        EXPECT_EQ(channel.ask("KNOWN HUB LIST"), "");
        EXPECT_EQ(channel.ask("HIDDEN HUB LIST"), "");
    }
    EXPECT_EQ(readFile(ini), before);
    // The command line ends with status 2 on such a reply.
    const ProcessResult r = sandbox.control("CONFIG_WRITE_STRING,/Bad/K\rX,v");
    EXPECT_TRUE(r.exitedWith(2)) << r;

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    ASSERT_TRUE(sandbox.startDaemon());
    EXPECT_THAT(readFile(sandbox.defaultLog()), Not(HasSubstr("expected")));
    EXPECT_EQ(sandbox.control("CONFIG_READ_STRING,/Settings/ClientId").out, "e2e-client\n");
    EXPECT_EQ(sandbox.control("CONFIG_READ_INT,/Transport/CompressionLimit,7").out, "7\n");
    const ProcessResult again = sandbox.stopDaemon();
    EXPECT_TRUE(again.exitedWith(0)) << again;
}

}  // namespace
