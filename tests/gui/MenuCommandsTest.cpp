// The commands of the menu bar and the context menus: what each posts, and
// the ones that act in the window itself.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Language.h"
#include "core/payloads/HostPortPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/MainWindowView.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/WebAddress.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

// Environment variables set or removed for one scope.
class ScopedEnvironment {
public:
    // Each name is remembered before it is changed, so that the destructor can restore its earlier
    // value or its absence.
    ScopedEnvironment(const std::map<std::string, std::string>& set,
                      const std::vector<std::string>& unset) {
        for (const auto& [name, value] : set) {
            remember(name);
            setenv(name.c_str(), value.c_str(), 1);
        }
        for (const std::string& name : unset) {
            remember(name);
            unsetenv(name.c_str());
        }
    }
    ~ScopedEnvironment() {
        // Walks the saved list backwards: a name given in both lists is remembered twice, and
        // undoing the later change first leaves the value it had before either.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // An empty optional means the variable did not exist before, so it is removed rather
            // than set to an empty text.
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    // Copying is deleted because every copy would restore the same variables again when destroyed.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void remember(const std::string& name) {
        // The value is copied into the optional at once, because a later setenv may change what
        // this pointer refers to.
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Each changed name in order of change, with its value just before; nullopt where it was
    // unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Replaces the browser launcher with one that records each address in opened and returns
// browserStarts as its result.
class MenuCommandsTest : public WindowCommandsTest {
protected:
    void SetUp() override {
        WindowCommandsTest::SetUp();
        setBrowserLauncherForTests([this](const wxString& address) {
            opened.push_back(address);
            return browserStarts;
        });
    }
    void TearDown() override {
        // The recording launcher captures this, so it is removed before the fixture goes away and
        // no later command can reach it.
        setBrowserLauncherForTests(nullptr);
        WindowCommandsTest::TearDown();
    }

    std::vector<wxString> opened;
    // What the recording launcher answers; true means the page counts as opened.
    bool browserStarts = true;
};

TEST_F(MenuCommandsTest, MenuBarCommandsPostTheirMessages) {
    const struct {
        const char* item;
        int message;
    } cases[] = {
        {"menuItemRefresh", EVT_REFRESH},
        {"menuItemExit", EVT_APP_EXIT_REQUEST},
        {"menuSystemMessages", EVT_SHOW_LOG_VIEWER},
        {"menuLatencyGraph", EVT_SHOW_LATENCY_GRAPH},
    };
    MessageRecorder recorder;
    for (const auto& c : cases) {
        // Cleared for every case, so that waitFor sees only the message of this command.
        recorder.clear();
        command(c.item);
        ASSERT_TRUE(recorder.waitFor(c.message)) << c.item;
        if (c.message == EVT_APP_EXIT_REQUEST) {
            // The exit item asks for a confirmed exit, read from the first payload posted.
            EXPECT_TRUE(recorder.payloads<AppExitRequestPayload>(c.message)[0].confirm);
        }
        // Lets the handling of this message finish before the next item is chosen.
        pumpPending();
    }
}

TEST_F(MenuCommandsTest, AlwaysOnTopFlipsTheSettingAndTheFrameTwiceBack) {
    EXPECT_FALSE(view().frame()->HasFlag(wxSTAY_ON_TOP));
    command("menuAlwaysOnTop");
    // Each command flips both the stored setting and the frame's stay-on-top flag.
    EXPECT_TRUE(app->configReadBool("/General/AlwaysOnTop", false));
    EXPECT_TRUE(view().frame()->HasFlag(wxSTAY_ON_TOP));
    command("menuAlwaysOnTop");
    // Read with a default of true here, so false proves the setting was written back rather than
    // missing.
    EXPECT_FALSE(app->configReadBool("/General/AlwaysOnTop", true));
    EXPECT_FALSE(view().frame()->HasFlag(wxSTAY_ON_TOP));
}

TEST_F(MenuCommandsTest, TheOnlineManualOpensThisProjectsPage) {
    command("menuItemOnlineManual");
    // Exactly one address is opened, the manual's.
    EXPECT_EQ(opened, (std::vector<wxString>{kOnlineManualAddress}));
}

// A browser that does not start is told in a message box, not only in the
// log: a window started from a desktop launcher has nobody reading its log.
// The real launcher, on a desktop that has no browser at all.
TEST_F(MenuCommandsTest, ABrowserThatDoesNotStartIsToldToTheUser) {
    setBrowserLauncherForTests(nullptr);
    // Every search path points at an empty temporary directory, so neither a browser program nor a
    // desktop entry can be found.
    TempDir nowhere;
    const std::map<std::string, std::string> desktop = {
        {"PATH", nowhere.path()},
        {"XDG_DATA_DIRS", nowhere.path()},
        {"XDG_DATA_HOME", nowhere.path()},
        {"XDG_CONFIG_HOME", nowhere.path()},
        {"XDG_CONFIG_DIRS", nowhere.path()},
    };
    // The variables that name a browser or a desktop session are removed; all are restored when
    // the test ends.
    ScopedEnvironment environment(desktop, {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                            "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"});
    feed(hubRecord());
    // The web interface command acts only on a hub item in focus.
    focus(hubItem());
    const struct {
        const char* command;
        const char* page;
    } cases[] = {
        {"menuItemOnlineManual", kOnlineManualAddress},
        {"menuItemConnectWebUi", "https://10.0.0.7/"},
    };
    app->peerAddress = "10.0.0.7";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A capture for each case, so the error checked comes from this command only.
        LogCapture log;
        wxString text;
        {
            // The expected box is answered with OK and its text kept; the block ends before the
            // text is compared.
            ModalExpectations modals{expectMessageBox(wxID_OK, &text)};
            command(c.command);
            // The box may show after the command returns, so events are pumped until its text has
            // arrived.
            EXPECT_TRUE(pumpUntil([&] { return !text.empty(); }));
        }
        EXPECT_EQ(text,
                  wxString::Format("The web browser could not be started to open %s.", c.page));
        EXPECT_TRUE(log.contains(wxLOG_Error, "Browser didn't launch ok"));
    }
}

// The record's peer wins over the connection's answer, which wins over the host; an IPv6 address
// is put in brackets; a host with a path in it, or none, opens nothing and logs an error.
TEST_F(MenuCommandsTest, WebInterfaceAddressComesFromPeerConnectionOrHost) {
    const struct {
        const char* recordPeer;  // the record's peer text
        const char* connection;  // what the connection answers
        const char* host;        // the hub's host
        const char* page;        // empty: nothing opened
    } cases[] = {
        {"10.1.2.3", "", "hub7.example", "https://10.1.2.3/"},
        {"", "10.9.9.9", "hub7.example", "https://10.9.9.9/"},
        {"", "", "hub7.example", "https://hub7.example/"},
        {"", "fe80::7", "hub7.example", "https://[fe80::7]/"},
        {"", "", "hub7.example/../x", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        opened.clear();
        // Empty while the record is fed and set only afterwards, so the connection's address can
        // reach the item only by being asked when the command runs.
        app->peerAddress = "";
        ConnectionEvent hub = hubRecord();
        hub.peer = c.recordPeer;
        hub.host = c.host;
        // The old hub item goes, so each case starts from an item with no address kept from the
        // last one.
        tree().DeleteChildren(tree().GetRootItem());
        feed(hub);
        app->peerAddress = c.connection;
        focus(hubItem());
        LogCapture log;
        command("menuItemConnectWebUi");
        const std::string page = c.page;
        if (page.empty()) {
            EXPECT_TRUE(opened.empty()) << c.host;
            EXPECT_TRUE(log.contains(wxLOG_Error, "is not opened")) << c.host;
        } else {
            EXPECT_EQ(opened, (std::vector<wxString>{c.page})) << c.host;
        }
    }
}

TEST_F(MenuCommandsTest, TheWebInterfaceKeepsTheAddressTheConnectionGave) {
    feed(hubRecord());
    app->peerAddress = "10.9.9.9";
    focus(hubItem());
    command("menuItemConnectWebUi");
    // Even after the answer changes, both opens use the first address.
    app->peerAddress = "10.1.1.1";  // asked once, then kept in the item
    command("menuItemConnectWebUi");
    EXPECT_EQ(opened, (std::vector<wxString>{"https://10.9.9.9/", "https://10.9.9.9/"}));
}

TEST_F(MenuCommandsTest, WebInterfaceAndHidingNeedAHubItem) {
    feed(hubRecord());
    feed(groupRecord(1));
    MessageRecorder recorder({EVT_HIDE_HUB});
    focus(groupItem(1));
    // Neither command acts on a group item, nor on the root below.
    command("menuItemConnectWebUi");
    command("hideHubMenuItem");
    focus(tree().GetRootItem());
    command("menuItemConnectWebUi");
    command("hideHubMenuItem");
    // Pumped, so that a hide message posted by mistake would be counted.
    pumpPending();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(recorder.count(EVT_HIDE_HUB), 0u);
}

TEST_F(MenuCommandsTest, HidingAHubPostsItsHostAndPortUnlessListed) {
    const struct {
        const char* hidden;
        const char* host;
        int32_t port;
        bool posted;
    } cases[] = {
        {"", "hub7.example", 18574, true},
        {"hub7.example:18574", "hub7.example", 18574, false},
        {"a:1,hub7.example:18574,b:2", "hub7.example", 18574, false},
        {"hub7.example:18575", "hub7.example", 18574, true},
        {"HUB7.example:18574", "hub7.example", 18574, true},  // the handler decides
        {"xhub7.example:18574", "hub7.example", 18574, true},
        {"", "", 18574, false},
        {"", "hub7.example", 0, false},
    };
    // One recorder for all: binding and unbinding on the application object
    // between messages trips a toolkit assertion in its handler table.
    MessageRecorder recorder({EVT_HIDE_HUB});
    for (const auto& c : cases) {
        // Written before the command, which reads the list when it runs.
        app->configWriteString("/Settings/HiddenHubs", c.hidden);
        ConnectionEvent hub = hubRecord();
        hub.host = c.host;
        hub.port = c.port;
        feed(hub);
        focus(hubItem());
        // Cleared after feeding, so only the hide command's messages are counted.
        recorder.clear();
        command("hideHubMenuItem");
        pumpPending();
        // Stops at a wrong count, so the payload below is never read from an empty list.
        ASSERT_EQ(recorder.count(EVT_HIDE_HUB), c.posted ? 1u : 0u) << c.hidden << " " << c.host;
        if (c.posted) {
            const HostPortPayload posted = recorder.payloads<HostPortPayload>(EVT_HIDE_HUB)[0];
            EXPECT_EQ(posted.host, c.host);
            EXPECT_EQ(posted.port, c.port);
        }
    }
}

// The question is the language table's, in the language of the window.
TEST_F(MenuCommandsTest, HidingAHubWhoseDevicesWeUseAsksFirst) {
    const struct {
        const char* language;
        int answer;
        const char* question;  // UTF-8
    } cases[] = {
        {"EN-US", wxID_NO, "Devices of this hub are in use.\n\nHide the hub anyway?"},
        {"EN-US", wxID_YES, "Devices of this hub are in use.\n\nHide the hub anyway?"},
        {"DE-DE", wxID_YES,
         "Ger\xC3\xA4te dieses Hubs werden verwendet.\n\nHub trotzdem ausblenden?"},
        {"FR-FR", wxID_NO,
         "Des p\xC3\xA9riph\xC3\xA9riques de ce hub sont utilis\xC3\xA9s.\n\nMasquer le hub quand "
         "m\xC3\xAAme ?"},
    };
    feed(hubRecord());
    feed(groupRecord(1, 2, true));
    // Fed with true where the next test passes false; with true, hiding the hub asks first.
    feed(deviceRecord(11, 1, 2, true));
    focus(hubItem());
    MessageRecorder recorder({EVT_HIDE_HUB});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The same hub item stays in focus while only the language changes.
        setLanguage(c.language);
        recorder.clear();
        wxString question;
        {
            // The dialog keeps its text, checks that it has Yes and No buttons, and answers with
            // the case's answer.
            ModalExpectations modals{
                expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    question = box.GetMessage();
                    EXPECT_TRUE(box.GetMessageDialogStyle() & wxYES_NO);
                    return c.answer;
                }),
            };
            command("hideHubMenuItem");
        }
        pumpPending();
        EXPECT_EQ(question, wxString::FromUTF8(c.question));
        // Only Yes lets the hide message be posted.
        EXPECT_EQ(recorder.count(EVT_HIDE_HUB), c.answer == wxID_YES ? 1u : 0u);
    }
}

TEST_F(MenuCommandsTest, HidingAsksNothingWhenOnlyOthersUseTheHubsDevices) {
    feed(hubRecord());
    feed(groupRecord(1, 2, false));
    feed(deviceRecord(11, 1, 2, false));
    focus(hubItem());
    MessageRecorder recorder({EVT_HIDE_HUB});
    command("hideHubMenuItem");  // no dialog expected: one would fail the test
    EXPECT_TRUE(recorder.waitFor(EVT_HIDE_HUB));
}

TEST_F(MenuCommandsTest, AutoConnectFlipsEverySelectedGroupInTreeOrder) {
    feed(hubRecord());
    // Group 2 is fed before group 1 and is the focused one, yet the messages come for group 1
    // first: the order is the tree's.
    feed(groupRecord(2, 2, true));
    feed(groupRecord(1, 1));
    feed(deviceRecord(11, 1));
    // Both groups selected, the second one right-clicked; a device selected
    // too would be skipped.
    tree().UnselectAll();
    tree().SelectItem(groupItem(1));
    tree().SelectItem(groupItem(2));
    tree().SetFocusedItem(groupItem(2));
    MessageRecorder recorder({EVT_TOGGLE_AUTO_USE_GROUP});
    command("enableAutoConnectGroupMenuItem");
    // Waits for both messages, one for each selected group.
    ASSERT_TRUE(recorder.waitFor(EVT_TOGGLE_AUTO_USE_GROUP, 2));
    const auto posted = recorder.payloads<ToggleAutoUseGroupPayload>(EVT_TOGGLE_AUTO_USE_GROUP);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].group, 1u);
    EXPECT_EQ(posted[0].state, 1);
    EXPECT_EQ(posted[1].group, 2u);
    EXPECT_EQ(posted[1].state, 2);
    // Every payload carries the same hub identity, the one from the hub record.
    for (const auto& p : posted) {
        EXPECT_EQ(p.serverSerial, "S7");
        EXPECT_EQ(p.serverName, "VX02-Hub");
        EXPECT_EQ(p.connectionId, 7);
    }
}

}  // namespace
