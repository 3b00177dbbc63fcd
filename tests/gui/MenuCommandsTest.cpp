// The commands of the menu bar and the context menus: what each posts, and
// the ones that act in the window itself.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include "core/payloads/HostPortPayload.h"
#include "core/payloads/ToggleAutoUseGroupPayload.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/WebAddress.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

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
        setBrowserLauncherForTests(nullptr);
        WindowCommandsTest::TearDown();
    }

    std::vector<wxString> opened;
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
        recorder.clear();
        command(c.item);
        ASSERT_TRUE(recorder.waitFor(c.message)) << c.item;
        if (c.message == EVT_APP_EXIT_REQUEST) {
            EXPECT_TRUE(recorder.payloads<AppExitRequestPayload>(c.message)[0].confirm);
        }
        pumpPending();
    }
}

TEST_F(MenuCommandsTest, AlwaysOnTopFlipsTheSettingAndTheFrameTwiceBack) {
    EXPECT_FALSE(window->frame->HasFlag(wxSTAY_ON_TOP));
    command("menuAlwaysOnTop");
    EXPECT_TRUE(app->configReadBool("/General/AlwaysOnTop", false));
    EXPECT_TRUE(window->frame->HasFlag(wxSTAY_ON_TOP));
    command("menuAlwaysOnTop");
    EXPECT_FALSE(app->configReadBool("/General/AlwaysOnTop", true));
    EXPECT_FALSE(window->frame->HasFlag(wxSTAY_ON_TOP));
}

TEST_F(MenuCommandsTest, TheOnlineManualOpensThisProjectsPage) {
    command("menuItemOnlineManual");
    EXPECT_EQ(opened, (std::vector<wxString>{kOnlineManualAddress}));
    LogCapture log;
    browserStarts = false;
    command("menuItemOnlineManual");
    EXPECT_TRUE(log.contains(wxLOG_Error, "Browser didn't launch ok"));
}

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
        app->peerAddress = "";
        ConnectionEvent hub = hubRecord();
        hub.peer = c.recordPeer;
        hub.host = c.host;
        window->tree->DeleteChildren(window->tree->GetRootItem());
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
    app->peerAddress = "10.1.1.1";  // asked once, then kept in the item
    command("menuItemConnectWebUi");
    EXPECT_EQ(opened, (std::vector<wxString>{"https://10.9.9.9/", "https://10.9.9.9/"}));
}

TEST_F(MenuCommandsTest, WebInterfaceAndHidingNeedAHubItem) {
    feed(hubRecord());
    feed(groupRecord(1));
    MessageRecorder recorder({EVT_HIDE_HUB});
    focus(groupItem(1));
    command("menuItemConnectWebUi");
    command("hideHubMenuItem");
    focus(window->tree->GetRootItem());
    command("menuItemConnectWebUi");
    command("hideHubMenuItem");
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
        app->configWriteString("/Settings/HiddenHubs", c.hidden);
        ConnectionEvent hub = hubRecord();
        hub.host = c.host;
        hub.port = c.port;
        feed(hub);
        focus(hubItem());
        recorder.clear();
        command("hideHubMenuItem");
        pumpPending();
        ASSERT_EQ(recorder.count(EVT_HIDE_HUB), c.posted ? 1u : 0u) << c.hidden << " " << c.host;
        if (c.posted) {
            const HostPortPayload posted = recorder.payloads<HostPortPayload>(EVT_HIDE_HUB)[0];
            EXPECT_EQ(posted.host, c.host);
            EXPECT_EQ(posted.port, c.port);
        }
    }
}

TEST_F(MenuCommandsTest, HidingAHubWhoseDevicesWeUseAsksFirst) {
    feed(hubRecord());
    feed(groupRecord(1, 2, true));
    feed(deviceRecord(11, 1, 2, true));
    focus(hubItem());
    MessageRecorder recorder({EVT_HIDE_HUB});
    for (int answer : {wxID_NO, wxID_YES}) {
        recorder.clear();
        wxString question;
        {
            ModalExpectations modals{
                expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    question = box.GetMessage();
                    EXPECT_TRUE(box.GetMessageDialogStyle() & wxYES_NO);
                    return answer;
                }),
            };
            command("hideHubMenuItem");
        }
        pumpPending();
        EXPECT_TRUE(question.Contains("You are using devices of this hub")) << question;
        EXPECT_EQ(recorder.count(EVT_HIDE_HUB), answer == wxID_YES ? 1u : 0u);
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
    feed(groupRecord(2, 2, true));
    feed(groupRecord(1, 1));
    feed(deviceRecord(11, 1));
    // Both groups selected, the second one right-clicked; a device selected
    // too would be skipped.
    window->tree->UnselectAll();
    window->tree->SelectItem(groupItem(1));
    window->tree->SelectItem(groupItem(2));
    window->tree->SetFocusedItem(groupItem(2));
    MessageRecorder recorder({EVT_TOGGLE_AUTO_USE_GROUP});
    command("enableAutoConnectGroupMenuItem");
    ASSERT_TRUE(recorder.waitFor(EVT_TOGGLE_AUTO_USE_GROUP, 2));
    const auto posted = recorder.payloads<ToggleAutoUseGroupPayload>(EVT_TOGGLE_AUTO_USE_GROUP);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].group, 1u);
    EXPECT_EQ(posted[0].state, 1);
    EXPECT_EQ(posted[1].group, 2u);
    EXPECT_EQ(posted[1].state, 2);
    for (const auto& p : posted) {
        EXPECT_EQ(p.serverSerial, "S7");
        EXPECT_EQ(p.serverName, "VX02-Hub");
        EXPECT_EQ(p.connectionId, 7);
    }
}

}  // namespace
