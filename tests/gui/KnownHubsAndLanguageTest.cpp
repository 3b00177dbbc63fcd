// The built window as a keyboard user meets it, on this test's display under
// a window manager (openbox), against a simulated hub, driven from outside
// through the display (xdotool):
//
// - Known Hubs acts on what the user just added: after Add the new row is
//   the selected one, so Delete takes it away again, at once. Delete on the
//   hub whose group the user holds asks first, starting on No, and Escape
//   answers No as Return does: the hub, its connection and its group stay.
// - A known hub without a port (a hand-edited configuration) is logged once
//   at start and goes with Delete, from the dialog and the stored list.
// - The language of the settings in any letter case selects its texts; a
//   code the table lacks gives English and one line in the log. The
//   screenshots show every label.
// - Manage Hub credentials in French: Return after a serial typed adds it
//   (the file chooser comes); with the field emptied it closes the dialog.
//   The screenshots show the add button named in French in every state
//   that adds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/app/DaemonSetup.h"
#include "tests/app/InProcessHubs.h"
#include "tests/support/gui/BuiltWindow.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimulatedHub.h"

using namespace app_test;
using namespace testing_support;

namespace {

// The window's questions carry the program's name.
const char* const kQuestionTitle = "^Varnexa Manager$";

class KnownHubsAndLanguageTest : public BuiltWindowTest {};
using KnownHubsAndLanguageUnderAManagerTest = UnderAManager<KnownHubsAndLanguageTest>;

TEST_F(KnownHubsAndLanguageUnderAManagerTest, DeleteAfterAddRemovesTheAddedHubAndAHeldGroupAsks) {
    simhub::SimHubOptions options;
    options.name = "Bench";
    simhub::SimGroup group;
    group.group = 1;
    options.groups.push_back(group);
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);
    BuiltWindow window(hubAddress(*hub));
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(waitUntil([&] { return window.listed("Bench"); })) << window.log();
    // The user holds the hub's group.
    ASSERT_EQ(window.ask("CONNECT GROUP,Bench.1"), "OK") << window.log();
    const auto knownHubs = [&] { return window.ask("CONFIG_READ_STRING,/Settings/ManualHubs,"); };
    const std::string before = knownHubs();
    const auto heldGroup = [&] {
        return window.ask("GROUP INFO,Bench.1").find("IN USE BY: YOU") != std::string::npos;
    };
    ASSERT_TRUE(heldGroup()) << window.ask("GROUP INFO,Bench.1");

    DisplayWindows& windows = window.windows();
    const std::string known = window.openFromMain("ctrl+d", "^Known Hubs$");
    ASSERT_NE(known, "");
    windows.press(known, "alt+a");
    const std::string add = windows.waitForNew("^Add Known Hub$");
    ASSERT_NE(add, "") << window.log();
    ASSERT_TRUE(windows.waitUntilActive(add));
    windows.type(add, "192.0.2.10");
    windows.press(add, "Return");
    ASSERT_TRUE(windows.waitUntilGone(add));
    ASSERT_TRUE(waitUntil([&] { return knownHubs() == before + ",192.0.2.10:18574"; }))
        << knownHubs();
    screenshotOf(known, "known-hubs-after-add");

    // Delete undoes the addition, and asks nothing.
    windows.press(known, "Delete");
    ASSERT_TRUE(waitUntil([&] { return knownHubs() == before; })) << knownHubs();
    window.settle();
    EXPECT_TRUE(windows.visible(kQuestionTitle).empty());

    // Delete again, on the hub whose group the user holds: asked first; No
    // (Escape, then Return on the default) keeps it.
    for (const char* no : {"Escape", "Return"}) {
        SCOPED_TRACE(no);
        windows.press(known, "Delete");
        const std::string question = windows.waitForNew(kQuestionTitle);
        ASSERT_NE(question, "") << window.log();
        ASSERT_TRUE(windows.waitUntilActive(question));
        screenshotOf(question, "known-hubs-remove-held-group");
        windows.press(question, no);
        ASSERT_TRUE(windows.waitUntilGone(question));
        window.settle();
        EXPECT_EQ(knownHubs(), before);
        EXPECT_TRUE(heldGroup()) << window.ask("LIST");
    }
    windows.press(known, "Escape");
    EXPECT_TRUE(windows.waitUntilGone(known));
}

TEST_F(KnownHubsAndLanguageUnderAManagerTest, AKnownHubWithoutAPortIsLoggedAtStartAndRemoved) {
    simhub::SimHubOptions options;
    options.name = "Bench";
    const std::unique_ptr<simhub::SimulatedHub> hub = startSimulatedHub(options);
    ASSERT_TRUE(hub);
    BuiltWindow window(hubAddress(*hub) + ",127.0.0.1:");
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(waitUntil([&] { return window.listed("Bench"); })) << window.log();
    const char* const logged = "Known hubs: \"127.0.0.1:\" is no host:port";
    ASSERT_TRUE(waitForText(window.logPath(), logged)) << window.log();
    const auto knownHubs = [&] { return window.ask("CONFIG_READ_STRING,/Settings/ManualHubs,"); };

    DisplayWindows& windows = window.windows();
    const std::string known = window.openFromMain("ctrl+d", "^Known Hubs$");
    ASSERT_NE(known, "");
    screenshotOf(known, "known-hubs-with-a-portless-entry");
    // The keys start on the first row; the portless entry is the last.
    windows.press(known, "End Delete");
    ASSERT_TRUE(waitUntil([&] { return knownHubs() == hubAddress(*hub); })) << knownHubs();
    window.settle();
    EXPECT_TRUE(windows.visible(kQuestionTitle).empty()) << "a box said the entry stays";
    EXPECT_TRUE(window.listed("Bench"));
    screenshotOf(known, "known-hubs-portless-entry-removed");
    windows.press(known, "Escape");
    EXPECT_TRUE(windows.waitUntilGone(known));
    const ProcessResult ended = window.exit();
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
    EXPECT_EQ(occurrences(window.log(), logged), 1u) << window.log();
}

TEST_F(KnownHubsAndLanguageUnderAManagerTest, ReturnInTheFrenchCredentialsDialogAddsTheSerial) {
    BuiltWindow window("", {{"/General/Language", "fr-fr"}});
    ASSERT_TRUE(window.started());
    DisplayWindows& windows = window.windows();
    // "Gérer les identifiants des hubs"
    const std::string dialog = window.openFromMain("ctrl+c", "identifiants des hubs$");
    ASSERT_NE(dialog, "");
    screenshotOf(dialog, "credentials-fr-opened");

    windows.type(dialog, "HUBQ-77");
    windows.press(dialog, "Return");
    const std::string chooser = windows.waitForNew("^Choose a credential file$");
    ASSERT_NE(chooser, "") << "Return did not add the serial\n" << window.log();
    windows.press(chooser, "Escape");
    ASSERT_TRUE(windows.waitUntilGone(chooser));
    ASSERT_TRUE(windows.waitUntilActive(dialog));
    window.settle();
    screenshotOf(dialog, "credentials-fr-serial-typed");

    // Emptied, the field leaves Return to close the dialog.
    windows.press(dialog, "ctrl+a BackSpace");
    window.settle();
    screenshotOf(dialog, "credentials-fr-emptied");
    windows.press(dialog, "Return");
    EXPECT_TRUE(windows.waitUntilGone(dialog));
}

TEST_F(KnownHubsAndLanguageUnderAManagerTest,
       AnyLetterCaseSelectsTheLanguageAndAnUnknownOneIsEnglish) {
    const struct {
        const char* code;
        const char* knownHubsTitle;  // UTF-8
        bool logged;
    } rows[] = {{"fr-fr", "Hubs connus", false}, {"xx-yy", "Known Hubs", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        BuiltWindow window("", {{"/General/Language", row.code}});
        ASSERT_TRUE(window.started());
        DisplayWindows& windows = window.windows();
        windows.focus(window.main());
        windows.press("ctrl+d");
        const std::string known = windows.waitForNew(std::string("^") + row.knownHubsTitle + "$");
        ASSERT_NE(known, "") << window.log();
        screenshotOf(known, std::string("language-") + row.code + "-known-hubs");
        windows.press(known, "Escape");
        ASSERT_TRUE(windows.waitUntilGone(known));
        const std::string menu = window.openMenu();
        ASSERT_NE(menu, "");
        screenshotOf(window.main(), std::string("language-") + row.code + "-main-window");
        screenshotOf(menu, std::string("language-") + row.code + "-menu");
        windows.press("Escape");
        const ProcessResult ended = window.exit();
        EXPECT_TRUE(ended.exitedWith(0)) << ended;
        EXPECT_EQ(occurrences(window.log(), "is not in the language table"), row.logged ? 1u : 0u)
            << window.log();
    }
}

}  // namespace
