// A hub's box never takes a key meant for a window of the user's. The built
// window on this test's display, under a window manager (openbox), against a
// simulated hub, driven from outside through the display (xdotool), as a
// user drives it.
//
// - The user has System Messages or Statistics open (windows that are not
//   modal) when the hub's message comes: its box waits while that window
//   has the keyboard. The user leaves it with Escape; the box comes then,
//   and that Escape has not closed it.
// - A second message comes while the first box is on screen. The user
//   closes the first with Escape and the second comes at once: an Escape
//   pressed half a second later does not close it. A box that comes while
//   the user is at the keyboard takes no key in its first second, each box
//   of a row.
//
// A box that takes no key yet is closed with its close box (Alt+F4, which
// the window manager answers).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/gui/BuiltWindow.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

// The window's boxes carry the program's name.
const char* const kBoxTitle = "^Varnexa Manager$";

class HubBoxesKeepTheUsersKeysTest : public BuiltWindowTest {};
using HubBoxesUnderAManagerTest = UnderAManager<HubBoxesKeepTheUsersKeysTest>;

TEST_F(HubBoxesUnderAManagerTest, ABoxWaitsBehindTheUsersWindowAndTakesNoKeyMeantForIt) {
    const struct {
        const char* name;
        const char* keys;   // open the user's window from the main window
        const char* title;  // of that window
        bool second;        // a second box follows the first
    } rows[] = {
        {"system-messages", "ctrl+m", "^System Messages$", true},
        {"statistics", "ctrl+l", "^Statistics$", false},
    };
    simhub::SimHubOptions options;
    options.name = "HubAlpha";
    options.serial = "SIM-HubAlpha";
    simhub::SimGroup group;
    group.group = 1;
    options.groups.push_back(group);
    simhub::SimDevice device;
    device.group = 1;
    device.product = "Marker 0";
    options.devices.push_back(device);
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);
    BuiltWindow window(hubAddress(*hub));
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(waitUntil([&] { return window.listed(device.product); })) << window.log();
    DisplayWindows& windows = window.windows();

    // The hub sends a message for a box of its own; its device's record,
    // sent after it, tells when the window has handled it.
    int marks = 0;
    const auto hubSends = [&](const std::string& text) {
        hub->sendToAll(simhub::buildServerMessage(text).get());
        device.product = "Marker " + std::to_string(++marks);
        hub->updateDevice(device);
        ASSERT_TRUE(waitUntil([&] { return window.listed(device.product); })) << window.log();
        window.settle();
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string own = window.openFromMain(row.keys, row.title);
        ASSERT_NE(own, "");
        ASSERT_NO_FATAL_FAILURE(
            hubSends(std::string("A message from HubAlpha behind ") + row.name));
        EXPECT_TRUE(windows.visible(kBoxTitle).empty()) << "the hub's box came over " << row.name;

        // The user leaves their window with Escape, pressed where the
        // keyboard is.
        windows.press("Escape");
        ASSERT_TRUE(windows.waitUntilGone(own)) << "the Escape went elsewhere";
        const std::string box = windows.waitForNew(kBoxTitle);
        ASSERT_NE(box, "") << window.log();
        window.settle();
        EXPECT_TRUE(windows.onScreen(box)) << "the Escape closed the hub's box unread";
        screenshotOf(box, std::string("hub-box-after-") + row.name);
        if (!row.second) {
            windows.press(box, "alt+F4");
            ASSERT_TRUE(windows.waitUntilGone(box));
            continue;
        }

        // The second message comes while the first box is on screen. The
        // user reads the first (past its held second: the program has seen
        // it take the keyboard), closes it with Escape and presses Escape
        // again half a second later, when the second box has come.
        ASSERT_NO_FATAL_FAILURE(hubSends("A second message from HubAlpha"));
        ASSERT_TRUE(windows.waitUntilActive(box));
        window.settle();
        xdotool(std::getenv("DISPLAY"),
                "sleep 1.2 key --clearmodifiers Escape sleep 0.5 key --clearmodifiers Escape");
        ASSERT_TRUE(windows.waitUntilGone(box)) << "the first box took no key";
        const std::string second = windows.waitForNew(kBoxTitle);
        ASSERT_NE(second, "") << window.log();
        window.settle();
        EXPECT_TRUE(windows.onScreen(second))
            << "the Escape half a second after the second box came closed it unread";
        screenshotOf(second, std::string("hub-second-box-after-") + row.name);
        windows.press(second, "alt+F4");
        ASSERT_TRUE(windows.waitUntilGone(second));
    }
}

}  // namespace
