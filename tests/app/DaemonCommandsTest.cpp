// The command set of the built executable: a daemon in a sandbox steered by
// the command-line controller, as a user would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/VnxSandbox.h"

using namespace testing_support;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Two tests each start the built daemon in a fresh sandbox, send it commands through the
// controller, and check each reply's text and exit code before stopping it. The first covers help,
// the listing, a configuration value written and read back (also from the ini file on disk), an
// unknown hub's address and two EVT payloads. The second times a use request that no hub answers.
// Across these checks, exit code 0 comes with a plain answer, 1 with FAILED and 2 with an ERROR
// reply.
TEST(DaemonCommands, TheControllerReachesTheWholeCommandSet) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());

    const ProcessResult help = sandbox.control("HELP");
    EXPECT_TRUE(help.exitedWith(0)) << help;
    EXPECT_THAT(help.out, StartsWith("\nVarnexa\xC2\xAE Manager (v3.1.20.1)\n"));
    EXPECT_THAT(help.out, HasSubstr("\nKNOWN HUB LIST                      List all Hubs in the "
                                    "Known Hubs list\n"));

    const ProcessResult list = sandbox.control("LIST");
    EXPECT_TRUE(list.exitedWith(0)) << list;
    EXPECT_THAT(list.out, StartsWith(" Varnexa Manager, below are the available devices:\n"));
    EXPECT_THAT(list.out, EndsWith("Varnexa Manager is running as a service\n"));

    EXPECT_EQ(sandbox.control("CONFIG_WRITE_STRING,/Settings/ClientId,desk-7").out, "OK\n");
    EXPECT_EQ(sandbox.control("CONFIG_READ_STRING,/Settings/ClientId").out, "desk-7\n");
    EXPECT_THAT(readFile(sandbox.home() + "/.Varnexa/vnx.ini"), HasSubstr("ClientId=desk-7"));
    // With no hub known, the state is an empty element and the known-hub list is a lone newline.
    EXPECT_EQ(sandbox.control("GET FULL STATE").out, "<state/>\n");
    EXPECT_EQ(sandbox.control("KNOWN HUB LIST").out, "\n");

    // NoSuchHub is not a known hub, so the address is rejected with exit code 2 instead of a
    // FAILED use.
    const ProcessResult badAddress = sandbox.control("CONNECT DEVICE,NoSuchHub.1201");
    EXPECT_TRUE(badAddress.exitedWith(2)) << badAddress;
    EXPECT_EQ(badAddress.out, "ERROR: Invalid address\n");

    // Debug mode through a payload: no hub is connected, which the log tells.
    EXPECT_EQ(sandbox.control("EVT,<EmptyPayload eventId=\"5\"/>").out, "OK\n");
    const ProcessResult refused = sandbox.control("EVT,<EmptyPayload eventId=\"39\"/>");
    EXPECT_TRUE(refused.exitedWith(2)) << refused;
    EXPECT_EQ(refused.out, "ERROR:XML load failed\n");

    EXPECT_TRUE(sandbox.stopDaemon().exitedWith(0));
    EXPECT_THAT(readFile(sandbox.defaultLog()),
                HasSubstr("Please connect to a server before using Debug Mode"));
}

TEST(DaemonCommands, AUseNoHubConfirmsFailsAfterTheDeadline) {
    VnxSandbox sandbox;
    ASSERT_TRUE(sandbox.startDaemon());
    // The clock starts before the request so that the measured time covers the daemon's whole
    // wait.
    const auto start = std::chrono::steady_clock::now();
    // Device 1201 of connection 1, in the number form: no hub answers for it.
    const ProcessResult use = sandbox.control("CONNECT DEVICE,4294968497");
    // The number is 2^32 + 1201 (4294967296 + 1201), with the connection in the bits above 32; the
    // reply comes only after a deadline of about four seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3900));
    // An address that parses but is never confirmed ends in FAILED with exit code 1, not the ERROR
    // of an unknown address.
    EXPECT_TRUE(use.exitedWith(1)) << use;
    EXPECT_EQ(use.out, "FAILED\n");
    EXPECT_TRUE(sandbox.stopDaemon().exitedWith(0));
}

}  // namespace
