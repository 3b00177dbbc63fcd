// Auto-find end to end: in a private network, a simulated hub over TLS is
// announced by multicast DNS under the hubs' service type; the daemon, with
// no hub listed, finds it once auto-find is switched on over its channel,
// connects and logs in, and its finder stops when auto-find is switched off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/mdns/MdnsTestPublisher.h"
#include "tests/support/mdns/PrivateNetwork.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(DaemonAutoFind, ConnectsToAnAnnouncedHubAndStopsLookingWhenSwitchedOff) {
    // The hub, the announcement and the daemon all live in the namespace.
    VNX_ENTER_PRIVATE_NETWORK_OR_SKIP();
    hub_test::SimHubProcess hub({"--serial", "SIM-MDNS", "--name", "Announced Hub"});
    ASSERT_NE(hub.port(), 0) << hub.banner();
    MdnsTestPublisher publisher;
    ASSERT_EQ(publisher.start({{"Announced Hub", "announced.local", "127.0.0.1", hub.port()}}), "");

    VnxSandbox sandbox;
    // Browse periods outlast the test, so switching off ends a running one.
    writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"},
                                {"/General/BonjourLookupTimeout", "255"}});
    ASSERT_TRUE(sandbox.startDaemon());
    const std::string log = sandbox.defaultLog();
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr("\nAutofind: disabled\n"));
    EXPECT_THAT(readFile(log), Not(HasSubstr("Auto-find using")));

    EXPECT_EQ(sandbox.control("AUTOFIND,ON").out, "OK\n");
    EXPECT_TRUE(waitForText(log, "Auto-find using Bonjour SSL - on")) << readFile(log);
    EXPECT_TRUE(waitForText(log, hub.address() + " connected as connection 1 (secure)"))
        << readFile(log);
    EXPECT_TRUE(waitForText(log, "Connection 1 logged in to hub SIM-MDNS")) << readFile(log);
    EXPECT_TRUE(waitForReply(sandbox, "HUB INFO,Announced Hub", "\nSTATE: Active (secure)\n"));
    const std::string list = sandbox.control("LIST").out;
    EXPECT_THAT(list, HasSubstr("\n Announced Hub (" + hub.address() + ")\n"));
    EXPECT_THAT(list, HasSubstr("\nAutofind: enabled\n"));
    EXPECT_EQ(sandbox.control("CONFIG_READ_BOOL,/General/AutoFind").out, "TRUE\n");

    EXPECT_EQ(sandbox.control("AUTOFIND,OFF").out, "OK\n");
    EXPECT_TRUE(waitForText(log, "Auto-find using Bonjour SSL - off")) << readFile(log);
    EXPECT_EQ(sandbox.control("CONFIG_READ_BOOL,/General/AutoFind").out, "FALSE\n");
    EXPECT_THAT(sandbox.control("LIST").out, HasSubstr("\nAutofind: disabled\n"));

    const ProcessResult daemon = sandbox.stopDaemon();
    EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    // The browse period ended with the stop, not by a wait that gave up on it.
    EXPECT_THAT(readFile(log), Not(HasSubstr("DNSLookup thread timed out")));
}

}  // namespace
