// The window, started as the user would on a private display, against hubs
// whose administration scripts open a dialog again as soon as the user
// closes it, in a loop at set-up, before their dialog shows. The user
// leaves each with a few keys (Escape, Escape, then Yes to the question
// whether to stop the script), is told it was stopped, and the window goes
// on; an exit asked for while such a loop runs ends the program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

const char* const kPassword = "hub admin";
const char* const kLayout = R"(
<object class="wxDialog" name="mainDialog">
  <title>Loops</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxButton" name="close"><label>Close</label></object></object>
  </object>
</object>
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

std::unique_ptr<simhub::SimulatedHub> startHub(const Loop& loop, int number) {
    simhub::SimHubOptions options;
    options.serial = "SIM-LOOP-" + std::to_string(number);
    options.name = std::string("Loop Hub ") + std::to_string(number);
    options.remoteAdmin = true;
    options.admin.password = kPassword;
    options.admin.document = simhub::adminDocument(kLayout, loop.script);
    std::string error;
    auto hub = simhub::SimulatedHub::start(options, &error);
    EXPECT_TRUE(hub) << error;
    return hub;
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
    std::string addresses;
    for (std::size_t i = 0; i < hubsLoops.size(); ++i) {
        hubs.push_back(startHub(hubsLoops[i], static_cast<int>(i + 1)));
        ASSERT_TRUE(hubs.back());
        addresses += (i ? "," : "") + std::string("127.0.0.1:") + std::to_string(hubs[i]->port());
    }

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    const pid_t pid = startWindowOnHub(sandbox, x.display(), addresses);
    ASSERT_GT(pid, 0);
    const SandboxChannel channel(sandbox);
    const std::string log = sandbox.defaultLog();
    for (const auto& hub : hubs) {
        ASSERT_TRUE(waitUntil([&] {
            return channel.ask("LIST").find(hub->options().name) != std::string::npos;
        })) << readFile(log);
    }
    DisplayWindows windows(x.display());
    // The hub's package comes when the hub sends it; the user types the
    // password, and the script's loop starts.
    const auto startLoop = [&](simhub::SimulatedHub& hub) {
        hub.sendAdminPackage();
        const std::string prompt = windows.waitForNew("^Enter Password$");
        ASSERT_NE(prompt, "") << readFile(log);
        windows.type(prompt, kPassword);
        windows.press(prompt, "Return");
    };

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

}  // namespace
