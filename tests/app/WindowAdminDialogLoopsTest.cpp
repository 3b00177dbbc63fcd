// The window, started as the user would on a private display, against hubs
// whose administration scripts open a dialog again as soon as the user
// closes it: in a loop at set-up, before their dialog shows, or each time
// the hub calls the script back, every half second. The user leaves each
// with a few keys (the question whether to stop the script, or the
// administration dialog's close box), is told it was stopped, and the
// window goes on; the program can be quit during such a loop or after it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/app/InProcessHubs.h"
#include "tests/app/ManagerOnDisplay.h"
#include "tests/app/WindowAdminHub.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const char* const kMenu = R"(
<object class="wxMenu" name="menu">
  <object class="wxMenuItem" name="menuItem"><label>Item</label></object>
</object>)";
// The boxes of the window and its questions carry the program's name.
const char* const kBoxTitle = "^Varnexa Manager$";

struct Loop {
    const char* name;
    const char* script;
    const char* title;  // of the dialog the script opens
    bool holdsKeyboard = false;
};

std::unique_ptr<simhub::SimulatedHub> startHub(
    const std::string& script, int number,
    const simhub::SimAdminOptions::UnaskedAnswers& callsBack = {}) {
    simhub::SimHubOptions options =
        adminHubOptions("SIM-LOOP-" + std::to_string(number), "Loop Hub " + std::to_string(number),
                        closeDialogLayout("Loops") + kMenu, script);
    options.admin.unasked = callsBack;
    return startSimulatedHub(options);
}

// The hub's package comes when the hub sends it; the user types the
// password, and the script starts.
void startRun(simhub::SimulatedHub& hub, DisplayWindows& windows, const std::string& log) {
    hub.sendAdminPackage();
    typeAdminPassword(windows, log);
}

// Waits until the window lists every hub.
void waitForHubsListed(const SandboxChannel& channel,
                       const std::vector<std::unique_ptr<simhub::SimulatedHub>>& hubs,
                       const std::string& log) {
    for (const auto& hub : hubs) {
        ASSERT_TRUE(waitUntil([&] {
            return channel.ask("LIST").find(hub->options().name) != std::string::npos;
        })) << readFile(log);
    }
}

TEST(WindowUnderDialogLoops, TheUserStopsEachLoopWithAFewKeysAndCanQuitDuringOne) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    const std::vector<Loop> loops = {
        {"open dialogs", R"(while (true) { SelectFileForOpen("*.txt") })", "^Select File$"},
        {"questions", R"(while (true) { YesNoMsgBox("Again?") })", kBoxTitle},
        {"prompts", R"(while (true) { GetTextInput("Again?", "") })", kBoxTitle},
        {"save dialogs", R"(while (true) { SelectFileForSave("x.txt", "*.txt") })", "^Save File$"},
        // A popup menu's window has the program's name; it holds the
        // keyboard while it is open.
        {"popup menus", R"(while (true) { ShowPopupMenu("menu") })", "^vnxmanager$", true},
    };
    // The last hub's loop is left running for the exit.
    std::vector<Loop> hubsLoops = loops;
    hubsLoops.push_back(loops.front());
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (std::size_t i = 0; i < hubsLoops.size(); ++i) {
        hubs.push_back(startHub(hubsLoops[i].script, static_cast<int>(i + 1)));
        ASSERT_TRUE(hubs.back());
    }

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddresses(hubs));
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    ASSERT_NO_FATAL_FAILURE(waitForHubsListed(channel, hubs, log));
    DisplayWindows windows(x.display());
    const auto startLoop = [&](simhub::SimulatedHub& hub) { startRun(hub, windows, log); };

    for (std::size_t i = 0; i < loops.size(); ++i) {
        SCOPED_TRACE(loops[i].name);
        startLoop(*hubs[i]);
        for (int refusal = 0; refusal < 2; ++refusal) {
            const std::string dialog = windows.waitForNew(loops[i].title);
            ASSERT_NE(dialog, "") << readFile(log);
            if (loops[i].holdsKeyboard)
                windows.press("Escape");
            else
                windows.press(dialog, "Escape");
            ASSERT_TRUE(windows.waitUntilGone(dialog));
        }
        const std::string question = windows.waitForNew(kBoxTitle);
        ASSERT_NE(question, "") << readFile(log);
        windows.press(question, "alt+y");
        // The box that tells the user, closed as the user would.
        const std::string told = windows.waitForNew(kBoxTitle);
        ASSERT_NE(told, "") << readFile(log);
        ASSERT_TRUE(waitForText(log, "the script was stopped by the user", i + 1)) << readFile(log);
        windows.press(told, "Return");
        ASSERT_TRUE(waitUntil([&] { return windows.visible(kBoxTitle).empty(); }));
        EXPECT_TRUE(windows.visible(loops[i].title).empty());
        EXPECT_EQ(channel.ask("IS SERVICE"), "FALSE");
    }

    // Quitting while a loop runs: the program ends, the loop with it.
    startLoop(*hubs.back());
    ASSERT_NE(windows.waitForNew(loops.front().title), "") << readFile(log);
    EXPECT_EQ(channel.ask("EXIT"), "OK");
    const ProcessResult ended = sandbox.wait(pid, std::chrono::seconds(30));
    EXPECT_TRUE(ended.exitedWith(0)) << ended << readFile(log);
    EXPECT_NE(readFile(log).find("the script was stopped: the program is ending"),
              std::string::npos)
        << readFile(log);
}

// A hub that calls the script back every half second, and each callback
// opens one dialog: boxes, which return at once, as well as questions,
// prompts and menus. The user closes a few of them as each asks, then is
// asked whether to stop the script: from the third dialog after two gave the
// script no answer (a box gives none), or from the sixth whatever the
// answers. One user leaves by the administration dialog's close box
// instead, right after closing two boxes. Each is told the script was
// stopped; then the user quits.
TEST(WindowUnderDialogLoops, TheUserLeavesAHubsCallbacksThatOpenDialogsFromTheWindow) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0 || !ManagerOnDisplay::available())
        GTEST_SKIP() << "needs Xvfb, xdotool and openbox (packages xvfb, xdotool, openbox)";
    const struct {
        const char* name;
        const char* opens;  // what each callback does with the hub's result r
        const char* title;  // of the dialog it opens
        const char* key;    // how the user closes each one
        int closed;         // dialogs the user closes before leaving
        bool holdsKeyboard;
        bool byCloseBox;  // leaves by the administration dialog's close box
    } rows[] = {
        {"information boxes closed with Return", R"(InfoMsgBox("Box " + r))", kBoxTitle, "Return",
         2, false, false},
        {"error boxes closed with Escape", R"(ErrorMsgBox("Box " + r))", kBoxTitle, "Escape", 2,
         false, false},
        {"questions answered Yes", R"(YesNoMsgBox("Again?"))", kBoxTitle, "alt+y", 5, false, false},
        {"prompts confirmed", R"(GetTextInput("Again?", "text"))", kBoxTitle, "Return", 5, false,
         false},
        {"popup menus dismissed", R"(ShowPopupMenu("menu"))", "^vnxmanager$", "Escape", 2, true,
         false},
        {"information boxes left by the close box", R"(InfoMsgBox("Box " + r))", kBoxTitle,
         "Return", 2, false, true},
    };
    std::vector<std::unique_ptr<simhub::SimulatedHub>> hubs;
    for (const auto& row : rows) {
        const std::string script =
            std::string("def again(r) { ") + row.opens + " }\nRemoteExec(\"ready\")\n";
        // The hub that the close box leaves calls back when the test says.
        hubs.push_back(startHub(script, static_cast<int>(hubs.size() + 1),
                                {"again", row.byCloseBox ? 0u : 100000u, 500ms}));
        ASSERT_TRUE(hubs.back());
    }

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    ManagerOnDisplay manager(x.display());
    ASSERT_TRUE(manager.ok()) << "openbox did not start on the test display";
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), hubAddresses(hubs));
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    ASSERT_NO_FATAL_FAILURE(waitForHubsListed(channel, hubs, log));
    DisplayWindows windows(x.display());
    std::size_t byQuestion = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        startRun(*hubs[i], windows, log);
        const std::string administration =
            windows.waitForNew("^Tessarin Configuration for " + hubs[i]->options().name + "$");
        ASSERT_NE(administration, "") << readFile(log);
        const auto closeDialogs = [&](int count) {
            for (int closed = 0; closed < count; ++closed) {
                const std::string dialog = windows.waitForNew(row.title);
                ASSERT_NE(dialog, "") << readFile(log);
                if (row.holdsKeyboard)
                    windows.press(row.key);
                else
                    windows.press(dialog, row.key);
                ASSERT_TRUE(windows.waitUntilGone(dialog));
            }
        };
        if (row.byCloseBox) {
            // The hub calls the script back twice at once: the second box
            // comes as soon as the user has closed the first.
            for (std::size_t answer = 1; answer <= 2; ++answer)
                hubs[i]->sendToAll(hubs[i]->administration().unaskedAnswer(answer).get());
            closeDialogs(row.closed - 1);
            const std::string last = windows.waitForNew(row.title);
            ASSERT_NE(last, "") << readFile(log);
            // The user closes it and at once the administration dialog by
            // its close box (Alt+F4, the manager's close box from the
            // keyboard), before the hub calls again.
            windows.pressInTurn(last, row.key, administration, "alt+F4");
            ASSERT_TRUE(windows.waitUntilGone(administration)) << readFile(log);
            ASSERT_TRUE(waitForText(log, "its dialog was closed while it kept opening dialogs"))
                << readFile(log);
        } else {
            closeDialogs(row.closed);
            const std::string question = windows.waitForNew(kBoxTitle);
            ASSERT_NE(question, "") << readFile(log);
            windows.press(question, "alt+y");
            ASSERT_TRUE(waitForText(log, "the script was stopped by the user", ++byQuestion))
                << readFile(log);
        }
        // The box that tells the user, closed as the user would.
        const std::string told = windows.waitForNew(kBoxTitle);
        ASSERT_NE(told, "") << readFile(log);
        windows.press(told, "Return");
        ASSERT_TRUE(windows.waitUntilGone(told));
        ASSERT_TRUE(windows.waitUntilGone(administration)) << readFile(log);
        EXPECT_EQ(channel.ask("IS SERVICE"), "FALSE");
    }

    // The user quits from the window's menu (Ctrl+Q): the program ends.
    const std::vector<std::string> main = windows.visible("^Varnexa\xc2\xae Manager$");
    ASSERT_EQ(main.size(), 1u);
    windows.press(main.front(), "ctrl+q");
    const ProcessResult ended = sandbox.wait(pid, 30s);
    EXPECT_TRUE(ended.exitedWith(0)) << ended << readFile(log);
}

}  // namespace
