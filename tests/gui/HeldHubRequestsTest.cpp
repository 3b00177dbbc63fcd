// What a hub asks for while the user has a window of their own open waits,
// and what waited still belongs to a live hub when it comes, takes no key
// meant for something else, and comes in the order it was sent. The built
// window on this test's display, under a window manager (openbox), against
// simulated hubs, driven from outside through the display (xdotool), as a
// user drives it.
//
// - A device's password prompt or a hub's administration package held while
//   the settings are open, whose hub has gone by the time they close (its
//   connection ended, the hub removed from the known hubs, or another hub
//   answering at its address), is dropped with one line naming the hub; no
//   prompt comes, so nothing typed goes anywhere. One whose hub stays comes.
// - The user leaves a menu with Escape and presses Escape again a moment
//   later: the hub's box held behind the menu comes at the first and does
//   not take the second. Boxes and a package still held when the window
//   ends are logged.
// - A notice, a message for a box and another notice held behind Known Hubs
//   come as they would have had nothing been open: the list with the first
//   notice, the box over it, then the second notice in the list; Return
//   closes the list whatever row is selected.
//
// A held box takes no key in its first moments; the user closes it with
// its close box (Alt+F4, which the window manager answers).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/app/WindowAdminHub.h"
#include "tests/support/gui/BuiltWindow.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimHubMessages.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

// The window's boxes and the message list carry the program's name.
const char* const kBoxTitle = "^Varnexa Manager$";
const char* const kPromptTitle = "^Please enter the password to use this device$";
const char* const kAdminPromptTitle = "^Enter Password$";

class HeldHubRequestsTest : public BuiltWindowTest {};
using HeldHubRequestsUnderAManagerTest = UnderAManager<HeldHubRequestsTest>;

// The count of a hub's sessions that have sent all that waited and seen the
// window read it.
using Streamed = std::vector<std::atomic<int>>;

// A hub whose device (address 1, group 1) is used only with a password, and
// whose group 2 serves to know when the hub's answers have been handled.
simhub::SimHubOptions lockedHubWithMarker(const std::string& name) {
    simhub::SimHubOptions options = lockedDeviceHub(name);
    simhub::SimGroup group;
    group.group = 2;
    options.groups.push_back(group);
    return options;
}

// A hub whose administration package waits until released.
simhub::SimHubOptions heldPackageHub(const std::string& name, std::atomic<int>* streamed) {
    simhub::SimHubOptions options =
        adminHubOptions("SIM-" + name, name, closeDialogLayout("Administration"), "");
    options.admin.sendPackageAfterLogin = true;
    options.holdStream = true;
    options.onStreamedAfterLogin = [streamed] { ++*streamed; };
    return options;
}

// A hub whose messages for boxes of their own wait until released.
simhub::SimHubOptions heldMessagesHub(const std::string& name, size_t messages,
                                      std::atomic<int>* streamed) {
    simhub::SimHubOptions options;
    options.name = name;
    options.serial = "SIM-" + name;
    options.serverMessages.count = messages;
    options.serverMessages.text = "A message from " + name;
    options.holdStream = true;
    options.onStreamedAfterLogin = [streamed] { ++*streamed; };
    return options;
}

enum class Asks { Password, Package };
enum class HubAfter { Stays, Gone, Removed, Replaced };

TEST_F(HeldHubRequestsUnderAManagerTest, WhatWaitedForAHubThatWentMeanwhileIsDropped) {
    const struct {
        const char* name;
        Asks asks;
        HubAfter after;
    } rows[] = {
        {"prompt-hub-stays", Asks::Password, HubAfter::Stays},
        {"prompt-hub-gone", Asks::Password, HubAfter::Gone},
        {"prompt-hub-removed", Asks::Password, HubAfter::Removed},
        {"prompt-hub-replaced", Asks::Password, HubAfter::Replaced},
        {"package-hub-gone", Asks::Package, HubAfter::Gone},
        {"package-hub-removed", Asks::Package, HubAfter::Removed},
        {"package-hub-replaced", Asks::Package, HubAfter::Replaced},
    };
    // Hub r asks in row r.
    Streamed streamed(std::size(rows));
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (size_t r = 0; r < std::size(rows); ++r) {
        const std::string name = "Hub" + std::to_string(r + 1);
        hubs.push_back(startSimulatedHub(rows[r].asks == Asks::Password
                                             ? lockedHubWithMarker(name)
                                             : heldPackageHub(name, &streamed[r])));
        ASSERT_TRUE(hubs.back());
    }
    // A known hub is looked for again every second: the hub that replaced
    // one at its address is found at once.
    BuiltWindow window(hubAddresses(hubs), {{"/General/AutoRefreshLookupPeriod", "1"}});
    ASSERT_TRUE(window.started());
    for (const auto& hub : hubs) {
        ASSERT_TRUE(waitUntil([&] { return window.listed(hub->options().name); })) << window.log();
    }
    DisplayWindows& windows = window.windows();

    for (size_t r = 0; r < std::size(rows); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE(row.name);
        simhub::SimulatedHub& hub = *hubs[r];  // until it goes
        const std::string name = hub.options().name;
        const std::string settings = window.openFromMain("ctrl+p", "^Settings$");
        ASSERT_NE(settings, "");

        // The hub asks while the settings are open. The use of the locked
        // device waits for its answer (some seconds) in a thread of its own.
        std::future<std::string> use;
        if (row.asks == Asks::Password) {
            use = std::async(std::launch::async, [&window, name] {
                return window.ask("CONNECT DEVICE," + name + ".1");
            });
            ASSERT_TRUE(hub.waitForReceived(MSG_DEVICE_BIND, 1));
            // The hub answers in turn: once the window has taken group 2 it
            // has handled the answer for the device, which asks its password.
            EXPECT_EQ(window.ask("CONNECT GROUP," + name + ".2"), "OK") << window.log();
            EXPECT_EQ(window.ask("DISCONNECT GROUP," + name + ".2"), "OK") << window.log();
        } else {
            hub.releaseStream();
            ASSERT_TRUE(waitUntil([&] { return streamed[r] > 0; })) << window.log();
        }
        window.settle();
        EXPECT_TRUE(windows.visible(kPromptTitle).empty()) << "the prompt came over the settings";

        // Then the hub goes.
        const uint16_t port = hub.port();
        std::unique_ptr<simhub::SimulatedHub> replacement;
        if (row.after == HubAfter::Gone || row.after == HubAfter::Replaced)
            hubs[r].reset();
        if (row.after == HubAfter::Removed) {
            EXPECT_EQ(window.ask("KNOWN HUB REMOVE," + hubAddress(hub)), "OK");
        }
        if (row.after == HubAfter::Replaced) {
            simhub::SimHubOptions other = lockedHubWithMarker("Replacer" + std::to_string(r + 1));
            other.port = port;
            replacement = startSimulatedHub(other);
            ASSERT_TRUE(replacement);
            ASSERT_TRUE(waitUntil([&] { return window.listed(other.name); })) << window.log();
        }
        if (row.after != HubAfter::Stays) {
            ASSERT_TRUE(waitUntil([&] { return !window.listed(name); })) << window.log();
        }

        // The user closes the settings.
        windows.press(settings, "Escape");
        ASSERT_TRUE(windows.waitUntilGone(settings));
        const std::string dropped = "was dropped: the hub " + name + " (127.0.0.1:";
        if (row.after == HubAfter::Stays) {
            const std::string prompt = windows.waitForNew(kPromptTitle);
            ASSERT_NE(prompt, "") << window.log();
            screenshotOf(prompt, "held-" + std::string(row.name));
            windows.press(prompt, "alt+F4");
            EXPECT_TRUE(windows.waitUntilGone(prompt));
        } else {
            ASSERT_TRUE(waitForText(window.logPath(), dropped)) << window.log();
        }
        window.settle();
        EXPECT_TRUE(windows.visible(kPromptTitle).empty());
        EXPECT_TRUE(windows.visible(kAdminPromptTitle).empty());
        EXPECT_EQ(occurrences(window.log(), dropped), row.after == HubAfter::Stays ? 0u : 1u)
            << window.log();
        if (replacement) {
            EXPECT_EQ(replacement->receivedCount(MSG_DEVICE_PASSWORD), 0u);
        }
        if (use.valid())
            use.wait();
    }
}

TEST_F(HeldHubRequestsUnderAManagerTest, AHeldBoxTakesNoKeyMeantForTheMenuAndIsLoggedAtTheEnd) {
    // The user leaves the menu with Escape and, a moment later, presses it
    // again.
    const struct {
        const char* name;
        const char* pause;  // seconds
    } rows[] = {{"escape-again-after-0.3s", "0.3"}, {"escape-again-after-0.6s", "0.6"}};
    // Hub r sends in row r; the last hub's two messages, and the package
    // of the hub after it, wait when the window ends.
    constexpr size_t kLast = std::size(rows);
    constexpr size_t kPackage = kLast + 1;
    Streamed streamed(kPackage + 1);
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (size_t r = 0; r <= kPackage; ++r) {
        const std::string name = "Hub" + std::to_string(r + 1);
        hubs.push_back(startSimulatedHub(
            r == kPackage ? heldPackageHub(name, &streamed[r])
                          : heldMessagesHub(name, r == kLast ? 2 : 1, &streamed[r])));
        ASSERT_TRUE(hubs.back());
    }
    BuiltWindow window(hubAddresses(hubs));
    ASSERT_TRUE(window.started());
    for (const auto& hub : hubs) {
        ASSERT_TRUE(waitUntil([&] { return window.listed(hub->options().name); })) << window.log();
    }
    DisplayWindows& windows = window.windows();
    // The menu bar's first menu opens; hub r sends while it is open.
    const auto menuThenHub = [&](size_t r) {
        ASSERT_NE(window.openMenu(), "");
        hubs[r]->releaseStream();
        ASSERT_TRUE(waitUntil([&] { return streamed[r] > 0; })) << window.log();
        window.settle();
        EXPECT_TRUE(windows.visible(kBoxTitle).empty()) << "the box came over the menu";
    };

    for (size_t r = 0; r < kLast; ++r) {
        SCOPED_TRACE(rows[r].name);
        ASSERT_NO_FATAL_FAILURE(menuThenHub(r));
        xdotool(std::getenv("DISPLAY"), std::string("key --clearmodifiers Escape sleep ") +
                                            rows[r].pause + " key --clearmodifiers Escape");
        window.settle();
        const std::string box = windows.waitForNew(kBoxTitle);
        ASSERT_NE(box, "") << "no box, or the second Escape closed it unread\n" << window.log();
        EXPECT_TRUE(windows.onScreen(box)) << "the second Escape closed the hub's box unread";
        screenshotOf(box, "held-box-" + std::string(rows[r].name));
        windows.press(box, "alt+F4");
        ASSERT_TRUE(windows.waitUntilGone(box));
    }

    ASSERT_NO_FATAL_FAILURE(menuThenHub(kLast));
    hubs[kPackage]->releaseStream();
    ASSERT_TRUE(waitUntil([&] { return streamed[kPackage] > 0; })) << window.log();
    window.settle();
    const ProcessResult ended = window.exit();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
    const std::string unshown = "Not shown before the window ended: A message from Hub3";
    EXPECT_EQ(occurrences(window.log(), unshown), 2u) << window.log();
    EXPECT_EQ(occurrences(window.log(),
                          "Not shown before the window ended: the administration "
                          "package of the hub Hub4 (" +
                              hubAddress(*hubs[kPackage]) + ")"),
              1u)
        << window.log();
}

TEST_F(HeldHubRequestsUnderAManagerTest, HeldTextsComeInTheOrderTheyCame) {
    // Its device's record, sent after the texts, tells when they have been
    // handled.
    const simhub::SimHubOptions options = lockedHubWithMarker("Hub1");
    simhub::SimDevice device = options.devices.front();
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);
    BuiltWindow window(hubAddress(*hub));
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(waitUntil([&] { return window.listed(device.product); })) << window.log();
    DisplayWindows& windows = window.windows();

    const std::string known = window.openFromMain("ctrl+d", "^Known Hubs$");
    ASSERT_NE(known, "");
    // The second notice's row is wider than the list at first.
    hub->sendToAll(simhub::buildServerNotice("N1").get());
    hub->sendToAll(simhub::buildServerMessage("M1, a message in a box of its own").get());
    hub->sendToAll(simhub::buildServerNotice("N2" + std::string(150, '.')).get());
    device.product = "Marker 1";
    hub->updateDevice(device);
    ASSERT_TRUE(waitUntil([&] { return window.listed("Marker 1"); })) << window.log();
    window.settle();
    EXPECT_TRUE(windows.visible(kBoxTitle).empty()) << "a hub's text came over Known Hubs";
    windows.press(known, "Escape");
    ASSERT_TRUE(windows.waitUntilGone(known));

    // The list with N1, and M1's box over it with the keyboard.
    std::vector<std::string> shown;
    std::string box;
    ASSERT_TRUE(waitUntil([&] {
        shown = windows.visible(kBoxTitle);
        box = windows.active();
        return shown.size() == 2 && (box == shown[0] || box == shown[1]);
    })) << shown.size()
        << " of the list and the box came\n"
        << window.log();
    const std::string list = box == shown[0] ? shown[1] : shown[0];
    const int listWidth = windowWidth(list);
    screenshotOf(list, "held-order-list-under-the-box");
    screenshotOf(box, "held-order-box-over-the-list");
    windows.press(box, "alt+F4");
    ASSERT_TRUE(windows.waitUntilGone(box));

    // Then N2, which widens the list to its row.
    ASSERT_TRUE(waitUntil([&] { return windowWidth(list) > listWidth; })) << window.log();
    screenshotOf(list, "held-order-list-after-the-box");
    // Return closes the list with a row selected.
    windows.press(list, "Down Return");
    EXPECT_TRUE(windows.waitUntilGone(list));
}

}  // namespace
