// What a hub sends while the user types in one of the window's own dialogs
// waits for the user. The built window on this test's display, under a
// window manager (openbox), against simulated hubs, each of which holds a
// message for a box of its own and a burst of notices until the test lets
// them go; driven from outside through the display (xdotool), as a user
// drives it. In each dialog the user types part of a text, a hub sends, and
// the user goes on typing without looking: every key reaches the dialog,
// Return and Escape end the user's windows (not a hub's box, which would
// have taken the keyboard), and the hub's box, then the message list with
// its notices, come once the user's windows have closed.
//
// The question before removing a known hub whose device this client uses is
// one of the user's windows; its screenshot shows its text. A hub's
// administration package waits the same way: its password prompt comes once
// the user's windows have closed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/gui/BuiltWindow.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimHubAdmin.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

// The window's boxes, its questions and prompts and the message list carry
// the program's name; the main window "Varnexa® Manager".
const char* const kBoxTitle = "^Varnexa Manager$";
const char* const kMainTitle = "^Varnexa.+ Manager$";
constexpr size_t kNotices = 20;

// A known hub's pinned certificate the user removes by its serial.
const char* const kPinnedSerial = "SIM-PINNED-7";

class UserWindowsKeepTheKeyboardTest : public GuiTest {};
using UserWindowsKeepTheKeyboardUnderAManagerTest = UnderAManager<UserWindowsKeepTheKeyboardTest>;

// One user's window: the keys that open it from the window before (the main
// window first), and the title of the window they open. A popup menu holds
// the keyboard without the window manager's focus, and closes itself when
// one of its items is chosen.
struct Opening {
    const char* keys;
    const char* title;
    bool menu = false;
};

struct Row {
    const char* window;
    std::vector<Opening> opening;
    // Typed into the last window opened before the hub sends, and after.
    std::string before;
    std::string after;
    // Pressed there then, and what they did once done (a button pressed
    // with its key acts a moment later, when the window is still open).
    const char* act;
    // The keys that end each window opened (but menus), the last one first.
    std::vector<const char*> closing;
    // What the keys did, and what it is when every character typed reached
    // its field and every key its window.
    std::function<std::string()> outcome;
    std::string expected;
    // What the hub's sending opens once the user's windows have closed, and
    // whether the message list with its notices comes behind it.
    const char* hubWindow = kBoxTitle;
    bool notices = true;
};

// A hub whose message and notices wait until released; the count of its
// sessions that have sent them all and seen the window read them.
simhub::SimHubOptions holdingHub(const std::string& name, const std::string& serial,
                                 std::atomic<int>* streamed) {
    simhub::SimHubOptions options;
    options.name = name;
    options.serial = serial;
    options.serverMessages.count = 1;
    options.serverMessages.text = "A message from " + name;
    options.notices.count = kNotices;
    options.notices.text = "A notice from " + name;
    options.holdStream = true;
    options.onStreamedAfterLogin = [streamed] { ++*streamed; };
    return options;
}

// A hub whose administration package waits until released.
simhub::SimHubOptions holdingAdminHub(const std::string& name, const std::string& serial,
                                      std::atomic<int>* streamed) {
    simhub::SimHubOptions options;
    options.name = name;
    options.serial = serial;
    options.remoteAdmin = true;
    options.admin.password = "hub admin";
    options.admin.document = simhub::adminDocument(
        R"(<object class="wxDialog" name="mainDialog"><title>Administration</title></object>)", "");
    options.admin.sendPackageAfterLogin = true;
    options.holdStream = true;
    options.onStreamedAfterLogin = [streamed] { ++*streamed; };
    return options;
}

TEST_F(UserWindowsKeepTheKeyboardUnderAManagerTest, AHubsTextsWaitWhileTheUserTypesInADialog) {
    if (access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs xdotool (package xdotool)";
    simhub::ignoreSigpipe();
    // One hub for each dialog, named so that the tree lists the one the
    // user renames first. The hub whose removal is asked about has a device
    // this client uses, and comes first among the known hubs.
    const char* const names[] = {"Alpha Hub", "Bravo Hub", "Charlie Hub",
                                 "Delta Hub", "Echo Hub",  "Foxtrot Hub"};
    std::vector<std::atomic<int>> streamed(std::size(names));
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string serial = "SIM-KEYS-" + std::to_string(i + 1);
        simhub::SimHubOptions options = i == 5 ? holdingAdminHub(names[i], serial, &streamed[i])
                                               : holdingHub(names[i], serial, &streamed[i]);
        if (i == 1) {
            simhub::SimGroup group;
            group.group = 1;
            options.groups.push_back(group);
            simhub::SimDevice device;
            device.group = 1;
            device.product = "Device in use";
            device.state = 3;
            device.holder.uuid = options.uuid;  // the login id this hub gives the client
            options.devices.push_back(device);
        }
        hubs.push_back(startSimulatedHub(options));
        ASSERT_TRUE(hubs.back());
    }
    std::string known = hubAddress(*hubs[1]);
    for (size_t i = 0; i < hubs.size(); ++i) {
        if (i != 1)
            known += "," + hubAddress(*hubs[i]);
    }

    VnxSandbox sandbox;
    const std::string folder = sandbox.home() + "/.Varnexa";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/vnxcerts").c_str(), 0700), 0);
    const std::string pin = folder + "/vnxcerts/" + kPinnedSerial + ".pem";
    writeFile(pin, hubs[0]->certificatePem());
    const pid_t pid = startWindowOnHub(sandbox, std::getenv("DISPLAY"), known);
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    const auto listed = [&](const std::string& text) {
        return channel.ask("LIST").find(text) != std::string::npos;
    };
    const auto setting = [&](const std::string& key) {
        return channel.ask("CONFIG_READ_STRING," + key + ",");
    };
    for (const char* name : names)
        ASSERT_TRUE(waitUntil([&] { return listed(name); })) << name << "\n" << readFile(log);

    DisplayWindows windows(std::getenv("DISPLAY"));
    const std::string main = windows.waitForNew(kMainTitle);
    ASSERT_NE(main, "") << readFile(log);

    const std::string knownBefore = setting("/Settings/ManualHubs");
    // In row r, hub r sends.
    const Row rows[] = {
        // The keyboard starts on the tree's root; the first hub below it
        // has its menu, whose second item names it.
        {"rename",
         {{"Down shift+F10", "^vnxmanager$", true}, {"Down Down Return", kBoxTitle}},
         "Desk ",
         "Hub 4",
         "",
         {"Return"},
         [&] { return setting("/Hubs/SIM-KEYS-1"); },
         "Desk Hub 4"},
        // The known hubs dialog starts on its first row, the hub in use; No
        // (Return, the default) keeps the hub and its connection.
        {"remove-question",
         {{"ctrl+d", "^Known Hubs$"}, {"Delete", kBoxTitle}},
         "",
         "",
         "",
         {"Return", "Escape"},
         [&] {
             return setting("/Settings/ManualHubs") +
                    (listed("Device in use") ? " with the device" : " without the device");
         },
         knownBefore + " with the device"},
        {"add-known-hub",
         {{"ctrl+d", "^Known Hubs$"}, {"alt+a", "^Add Known Hub$"}},
         "127.0.0.",
         "250",
         "",
         {"Return", "Escape"},
         [&] { return setting("/Settings/ManualHubs"); },
         knownBefore + ",127.0.0.250:18574"},
        {"hub-credentials",
         {{"ctrl+c", "^Manage Hub credentials$"}},
         "SIM-PINN",
         "ED-7",
         "alt+r",
         {"Escape"},
         [&] { return fileExists(pin) ? "pinned" : "removed"; },
         "removed"},
        // The field opens with the client id selected, and the user types
        // it again: saved unchanged, it leaves the hubs connected; a key
        // lost would have stored another.
        {"settings-client-id",
         {{"ctrl+p", "^Settings$"}},
         "e2e-",
         "client",
         "",
         {"Return"},
         [&] { return setting("/Settings/ClientId"); },
         "e2e-client"},
        // The hub's administration package comes while the user types; its
        // password prompt waits, and the user cancels it once it has come.
        {"settings-admin-package",
         {{"ctrl+p", "^Settings$"}},
         "e2e-cl",
         "ient",
         "",
         {"Return"},
         [&] { return setting("/Settings/ClientId"); },
         "e2e-client",
         "^Enter Password$",
         false},
    };

    std::string list;
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.window);
        // The user opens the window from the main window.
        std::vector<std::string> opened;
        windows.focus(main);
        for (const Opening& o : row.opening) {
            windows.press(o.keys);
            const std::string window = windows.waitForNew(o.title);
            ASSERT_NE(window, "") << o.keys << "\n" << readFile(log);
            if (o.menu)
                continue;
            ASSERT_TRUE(windows.waitUntilActive(window));
            opened.push_back(window);
        }
        const std::string& dialog = opened.back();
        if (!row.before.empty())
            windows.type(dialog, row.before);

        // The hub sends; once the window has answered a request queued after
        // what the hub sent, it has handled all of it.
        hubs[r]->releaseStream();
        ASSERT_TRUE(waitUntil([&] { return streamed[r] > 0; })) << readFile(log);
        channel.ask("LIST");

        // The user types on, and ends the windows, wherever the keyboard is.
        if (!row.after.empty())
            windows.type(row.after);
        screenshotOf(dialog, "user-window-" + std::string(row.window));
        const auto outcomeReached = [&] {
            return waitUntil([&] { return row.outcome() == row.expected; });
        };
        if (*row.act) {
            windows.press(row.act);
            EXPECT_TRUE(outcomeReached()) << row.outcome();
        }
        for (size_t k = opened.size(); k-- > 0;) {
            EXPECT_TRUE(windows.waitUntilActive(opened[k]))
                << "the keyboard went to " << windows.active();
            // Nothing of the hub's is on screen while a window of the user's is.
            for (const std::string& shown : windows.visible(row.hubWindow)) {
                EXPECT_NE(std::find(opened.begin(), opened.end(), shown), opened.end())
                    << "a hub's window came over the user's";
            }
            windows.press(row.closing[opened.size() - 1 - k]);
            ASSERT_TRUE(windows.waitUntilGone(opened[k])) << "the user's window stayed open";
        }
        EXPECT_TRUE(outcomeReached()) << row.outcome();

        // Then the hub's box, and the message list with its notices behind it.
        const std::string box = windows.waitForNew(row.hubWindow);
        ASSERT_NE(box, "") << readFile(log);
        screenshotOf(box, "user-window-" + std::string(row.window) + "-then-box");
        // It takes no key in its first moments: the user closes it with its
        // close box.
        windows.press(box, "alt+F4");
        ASSERT_TRUE(windows.waitUntilGone(box));
        if (!row.notices)
            continue;
        // The list window is hidden between bursts, and shown again.
        if (list.empty())
            list = windows.waitForNew(kBoxTitle);
        ASSERT_TRUE(!list.empty() && waitUntil([&] { return windows.onScreen(list); }))
            << readFile(log);
        screenshotOf(list, "user-window-" + std::string(row.window) + "-then-list");
        windows.press(list, "Escape");
        ASSERT_TRUE(windows.waitUntilGone(list));
    }

    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

}  // namespace
