// The known hubs and hidden hubs dialogs opened from the window's "Configure"
// menu: their parent, what they post, the window's own message boxes shown
// on top of them, and a shut-down while one is open.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "core/payloads/HostPortPayload.h"
#include "gui/AddHubDialog.h"
#include "gui/MainWindowView.h"
#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

wxButton* buttonOf(wxDialog& d, const char* name) {
    return dynamic_cast<wxButton*>(d.FindWindow(XRCID(name)));
}

using HubListMenusTest = WindowCommandsTest;

TEST_F(HubListMenusTest, EachMenuItemRunsItsDialogOverTheFrame) {
    struct Case {
        const char* item;
        const char* dialog;
        const char* title;
        const char* key;
        int addMessage;
        int removeMessage;
        bool keepsHubId;  // a hub id row stays, and the user is told
    };
    const Case cases[] = {
        {"menuHideHubs", "hideHubsDialog", "Hidden Hubs", "/Settings/HiddenHubs", EVT_HIDE_HUB,
         EVT_UNHIDE_HUB, true},
        {"menuSpecifyHubs", "specifyHubsDialog", "Known Hubs", "/Settings/ManualHubs",
         EVT_ADD_KNOWN_HUB, EVT_REMOVE_KNOWN_HUB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        app->configWriteString(c.key, "AbCdEfGhIjKlMnOpQrStUv,hub7.example:18574");
        MessageRecorder recorder({c.addMessage, c.removeMessage});
        std::vector<wxString> told;
        bool ran = false;
        {
            ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
                ran = true;
                EXPECT_EQ(d.GetName(), c.dialog);
                EXPECT_EQ(d.GetTitle(), c.title);
                EXPECT_EQ(d.GetParent(), window->view().frame());
                {
                    ModalExpectations add{
                        expectModalShown<AddHubDialog>([](AddHubDialog& a) {
                            a.hostField()->SetValue("nas.example");
                            click(a.okButton());
                            return wxID_CANCEL;
                        }),
                    };
                    click(buttonOf(d, "addButton"));
                }
                // The window shows the boxes the dialog asks for on top of
                // it, while it stays open: nothing selected, then (hidden
                // hubs) a hub id kept among removed rows; known hubs remove
                // it too.
                auto* list = XRCCTRL(d, "listBox", wxListBox);
                for (const std::vector<int>& rows : {std::vector<int>{}, {0, 1}}) {
                    list->DeselectAll();
                    for (int row : rows)
                        list->SetSelection(row);
                    if (!rows.empty() && !c.keepsHubId) {
                        click(buttonOf(d, "delButton"));
                        continue;
                    }
                    wxString text;
                    ModalExpectations box{expectMessageBox(wxID_OK, &text)};
                    click(buttonOf(d, "delButton"));
                    EXPECT_TRUE(pumpUntil([&] { return !text.empty(); }));
                    EXPECT_TRUE(d.IsModal());
                    told.push_back(text);
                }
                // The added hub, and the hub id where it stays.
                EXPECT_EQ(list->GetCount(), c.keepsHubId ? 2u : 1u);
                click(buttonOf(d, "wxID_OK"));
                return wxID_CANCEL;
            })};
            command(c.item);
        }
        EXPECT_TRUE(ran);
        pumpPending();
        const auto added = recorder.payloads<HostPortPayload>(c.addMessage);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].host, "nas.example");
        EXPECT_EQ(added[0].port, 18574);
        const auto removed = recorder.payloads<HostPortPayload>(c.removeMessage);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0].host, "hub7.example");
        std::vector<wxString> expected{
            "Please select an item from the list before clicking the Remove button."};
        if (c.keepsHubId)
            expected.push_back(
                "The entry \"AbCdEfGhIjKlMnOpQrStUv\" cannot be removed from the stored list.");
        EXPECT_EQ(told, expected);
    }
}

// The application's shut-down asks the window first: the add dialog and the
// hidden hubs dialog under it end, nothing typed is posted, and the shut-down
// resumes once both have returned.
TEST_F(HubListMenusTest, AShutDownEndsTheAddDialogAndTheListDialogUnderIt) {
    bool resumed = false;
    MessageRecorder recorder({EVT_HIDE_HUB, EVT_UNHIDE_HUB});
    {
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            ModalExpectations add{expectModalShown<AddHubDialog>([&](AddHubDialog& a) {
                a.hostField()->SetValue("typed.example");
                EXPECT_FALSE(window->readyToStop([&] { resumed = true; }));
                EXPECT_FALSE(a.IsModal());
                return wxID_OK;  // not used: the shut-down has ended it
            })};
            click(buttonOf(d, "addButton"));
            EXPECT_FALSE(d.IsModal());
            return wxID_OK;
        })};
        command("menuHideHubs");
    }
    EXPECT_TRUE(pumpUntil([&] { return resumed; }));
    EXPECT_TRUE(recorder.all().empty());
    window->stop();
    window.reset();
    settleWindows();
}

}  // namespace
