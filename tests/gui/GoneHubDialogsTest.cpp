// A dialog of a hub that is open when its hub goes tells the user so, and
// sends nothing. The built window on this test's display, under a window
// manager (openbox), against simulated hubs, driven from outside through the
// display (xdotool), as a user drives it.
//
// - The administration dialog of a hub that stops while another hub takes
//   its address: a line of the dialog names the gone hub, its button that
//   runs on the hub is off (its key calls the script no more), the log says
//   so once, and neither hub hears of it.
// - A device's password prompt on screen when its hub goes: the prompt
//   closes and a box tells the user that nothing was sent.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "hub/ProtocolMsg.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/app/WindowAdminHub.h"
#include "tests/support/gui/BuiltWindow.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

const char* const kBoxTitle = "^Varnexa Manager$";
const char* const kPromptTitle = "^Please enter the password to use this device$";

// The administration dialog: one button that runs a command on the hub.
const char* const kRunLayout = R"(
<object class="wxDialog" name="mainDialog">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><flag>wxALL</flag><border>20</border>
      <object class="wxButton" name="runButton"><label>&amp;Run on hub</label></object>
    </object>
  </object>
</object>)";
const char* const kRunScript = R"(
def buttonClicked(name) {
    Log("clicked " + name)
    RemoteExec("run")
}
)";

class GoneHubDialogsTest : public BuiltWindowTest {};
using GoneHubDialogsUnderAManagerTest = UnderAManager<GoneHubDialogsTest>;

simhub::SimHubOptions adminHub(const std::string& name, bool sendsPackage) {
    simhub::SimHubOptions options = adminHubOptions("SIM-" + name, name, kRunLayout, kRunScript);
    options.admin.sendPackageAfterLogin = sendsPackage;
    return options;
}

TEST_F(GoneHubDialogsUnderAManagerTest, ADialogWhoseHubWentSaysSoAndSendsNothing) {
    std::unique_ptr<simhub::SimulatedHub> admin = startSimulatedHub(adminHub("HubAdmin", true));
    ASSERT_TRUE(admin);
    std::unique_ptr<simhub::SimulatedHub> locked = startSimulatedHub(lockedDeviceHub("HubLocked"));
    ASSERT_TRUE(locked);
    const std::string adminAddress = hubAddress(*admin);
    const std::string lockedAddress = hubAddress(*locked);
    // A known hub is looked for again every second: the hub that takes the
    // address of one that stopped is found at once.
    BuiltWindow window(adminAddress + "," + lockedAddress,
                       {{"/General/AutoRefreshLookupPeriod", "1"}});
    ASSERT_TRUE(window.started());
    DisplayWindows& windows = window.windows();

    // The administration dialog, and its button run once on the hub.
    ASSERT_NO_FATAL_FAILURE(typeAdminPassword(windows, window.logPath()));
    const std::string dialog = windows.waitForNew("^Tessarin Configuration for HubAdmin$");
    ASSERT_NE(dialog, "") << window.log();
    ASSERT_TRUE(windows.waitUntilActive(dialog));
    windows.press(dialog, "alt+r");
    ASSERT_TRUE(waitForText(window.logPath(), "clicked runButton")) << window.log();
    ASSERT_TRUE(waitUntil([&] { return admin->receivedCount(MSG_REMOTE_EXEC) == 1; }));

    // The hub stops, and another takes its address.
    simhub::SimHubOptions other = adminHub("Replacer", false);
    other.port = admin->port();
    admin.reset();
    const std::unique_ptr<simhub::SimulatedHub> replacer = startSimulatedHub(other);
    ASSERT_TRUE(replacer);
    ASSERT_TRUE(waitUntil([&] { return window.listed("Replacer"); })) << window.log();
    const std::string gone = "The hub HubAdmin (" + adminAddress + ") is gone";
    ASSERT_TRUE(waitForText(window.logPath(), gone)) << window.log();
    window.settle();
    screenshotOf(dialog, "gone-hub-administration-dialog");
    windows.press(dialog, "alt+r");
    window.settle();
    EXPECT_EQ(occurrences(window.log(), "clicked runButton"), 1u) << "the button stayed on";
    EXPECT_EQ(replacer->receivedCount(MSG_REMOTE_EXEC), 0u);
    EXPECT_EQ(occurrences(window.log(), gone), 1u) << window.log();
    windows.press(dialog, "alt+F4");
    ASSERT_TRUE(windows.waitUntilGone(dialog));

    // The locked device's prompt is on screen when its hub goes.
    std::future<std::string> use = std::async(
        std::launch::async, [&window] { return window.ask("CONNECT DEVICE,HubLocked.1"); });
    const std::string prompt = windows.waitForNew(kPromptTitle);
    ASSERT_NE(prompt, "") << window.log();
    locked.reset();
    ASSERT_TRUE(windows.waitUntilGone(prompt)) << "the prompt of the gone hub stayed";
    const std::string told = windows.waitForNew(kBoxTitle);
    ASSERT_NE(told, "") << window.log();
    screenshotOf(told, "gone-hub-password-prompt-closed");
    EXPECT_EQ(occurrences(window.log(), "The hub HubLocked (" + lockedAddress +
                                            ") is gone: the password prompt for"),
              1u)
        << window.log();
    windows.press(told, "alt+F4");
    ASSERT_TRUE(windows.waitUntilGone(told));
    use.wait();
}

}  // namespace
