// The daemon, whose messages for the user are its log lines, when a device
// the hub binds cannot be attached to the sandbox's vhci_hcd: every port in
// use, or the driver gone since the start. The device is released again and
// the reason is one line of the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/app/DaemonSetup.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(DaemonAttachFailure, TheReasonIsOneLineOfTheLogAndTheDeviceIsReleased) {
    const struct {
        const char* what;
        bool driverGone;
        std::string reason;
    } cases[] = {
        {"no free port", false,
         "There are no more available free ports. Try disconnecting an existing device"},
        {"the driver gone", true, "vhci_hcd driver not loaded, try: sudo modprobe vhci_hcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VnxSandbox sandbox;
        hub_test::SimHubProcess hub(
            {"--serial", "SIM-ATTACH", "--name", "Lab Hub", "--devices", "1"});
        ASSERT_NE(hub.port(), 0) << hub.banner();
        writeDaemonConfig(sandbox,
                          {{"/Settings/ManualHubs", hub.address()}, {"/General/AutoFind", "0"}});
        SandboxChannel channel(sandbox);
        // Every port of the sandbox's controller taken.
        writeFile(sandbox.vhciFolder() + "/status",
                  "hub port sta spd dev      sockfd local_busid\n"
                  "hs  0000 006 002 00010002 000003 1-1\n"
                  "ss  0001 006 005 00010003 000004 2-1\n");
        ASSERT_TRUE(sandbox.startDaemon());
        const std::string log = sandbox.defaultLog();
        ASSERT_TRUE(waitForReply(sandbox, "LIST", "Sim Device 1 (Lab Hub.1) \n")) << readFile(log);
        if (c.driverGone) {
            sandbox.removeDriver();
            for (const char* file : {"status", "attach", "detach"})
                unlink((sandbox.vhciFolder() + "/" + file).c_str());
            ASSERT_EQ(rmdir(sandbox.vhciFolder().c_str()), 0);
        }
        channel.ask("CONNECT GROUP,Lab Hub.1");
        ASSERT_TRUE(waitForText(log, c.reason)) << readFile(log);
        // The device ends free, its group in use, as after any release.
        EXPECT_TRUE(waitForReply(sandbox, "LIST",
                                 "(Lab Hub.1) (In-use by you)\n"
                                 "        Sim Device 1 (Lab Hub.1) \n"))
            << channel.ask("LIST");
        const std::string written = readFile(log);
        EXPECT_EQ(occurrences(written, c.reason), 1u) << written;
        if (c.driverGone) {
            EXPECT_THAT(written, Not(HasSubstr("free ports")));
        }
        const ProcessResult daemon = sandbox.stopDaemon();
        EXPECT_TRUE(daemon.exitedWith(0)) << daemon;
    }
}

}  // namespace
