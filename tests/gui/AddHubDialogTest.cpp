// The add-hub dialog of the known and hidden hubs lists: its two kinds, the
// entries OK accepts (the control commands' rules), the port row, Ctrl+A, and
// runs through the modal hook with the dialog on screen.
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "gui/AddHubDialog.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

constexpr long kTlsPort = 18574;
constexpr long kPlainPort = 18575;

class AddHubDialogTest : public GuiTest {
protected:
    // Text typed into a field (the toolkit raises its change event).
    static void type(wxTextCtrl* field, const wxString& text) { field->SetValue(text); }

    // A click on OK even when it is disabled: what Enter in a field, or a
    // program, could send.
    static void forceOk(AddHubDialog& d) {
        wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
        event.SetEventObject(d.okButton());
        d.okButton()->ProcessWindowEvent(event);
    }

    static bool skippedKey(wxWindow* target, wxEventType type, int code, bool control) {
        wxKeyEvent key(type);
        key.m_keyCode = code;
        key.m_uniChar = code;
        key.m_controlDown = control;
        key.SetEventObject(target);
        target->ProcessWindowEvent(key);
        return key.GetSkipped();
    }
};

TEST_F(AddHubDialogTest, TheTwoKindsDifferOnlyInIdsTitleAndName) {
    struct Case {
        const AddHubDialog::Kind& kind;
        long defaultPort;
        int dialogId, hostId, portId, advancedId;
        const char* title;
        const char* name;
    };
    const Case cases[] = {
        {AddHubDialog::kKnownHub, kTlsPort, 10000, 10001, 10002, 10003, "Add Known Hub",
         "addKnownHubDialog"},
        {AddHubDialog::kHiddenHub, kPlainPort, 10010, 10011, 10012, 10013, "Add Hiden Hub",
         "addHidenHubDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AddHubDialog d(frame(), c.kind, c.defaultPort);
        EXPECT_EQ(d.GetId(), c.dialogId);
        EXPECT_EQ(d.GetTitle(), c.title);
        EXPECT_EQ(d.GetName(), c.name);
        EXPECT_EQ(d.GetParent(), frame());
        EXPECT_TRUE(d.HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
        EXPECT_EQ(d.hostField()->GetId(), c.hostId);
        EXPECT_EQ(d.portField()->GetId(), c.portId);
        EXPECT_EQ(d.advancedButton()->GetId(), c.advancedId);
        EXPECT_EQ(d.advancedButton()->GetLabel(), "&Advanced");
        EXPECT_EQ(d.okButton()->GetId(), wxID_OK);
        EXPECT_EQ(d.portLabel()->GetLabel(), "Hub TCP Port (most systems should leave at default)");
        // Opens empty, on the default port, with the port row hidden and OK
        // disabled.
        EXPECT_EQ(d.hostField()->GetValue(), "");
        EXPECT_EQ(d.portField()->GetValue(), wxString::Format("%ld", c.defaultPort));
        EXPECT_FALSE(d.advancedShown());
        EXPECT_FALSE(d.portField()->IsShown());
        EXPECT_FALSE(d.portLabel()->IsShown());
        EXPECT_FALSE(d.okButton()->IsEnabled());
    }
}

TEST_F(AddHubDialogTest, OkIsEnabledOnlyForEntriesTheListsCanStore) {
    struct Case {
        const char* host;
        const char* port;
        bool ok;
        const char* entry;
    };
    const Case cases[] = {
        {"", "18574", false, nullptr},
        {"192.168.1.20", "", true, "192.168.1.20:18574"},  // empty port: the default
        {"192.168.1.20", "18574", true, "192.168.1.20:18574"},
        {"MyHub.local", "18575", true, "MyHub.local:18575"},
        {"NAS-A", "1", true, "NAS-A:1"},
        {"NAS-A", "65535", true, "NAS-A:65535"},
        {"NAS-A", "0", false, nullptr},
        {"NAS-A", "65536", false, nullptr},
        {"NAS-A", "70000", false, nullptr},
        {"NAS-A", "99999999999999999999", false, nullptr},
        {"NAS-A", "12a", false, nullptr},
        {"NAS-A", " 80", false, nullptr},
        {"a,b", "18574", false, nullptr},  // would split into two entries
        {"hub_1", "18574", false, nullptr},
        {"hub 1", "18574", false, nullptr},
        {"hub:1", "", false, nullptr},
        {"[fe80::1]", "", false, nullptr},
        {"h\xC3\xBC"
         "b",
         "", false, nullptr},
    };
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        type(d.hostField(), wxString::FromUTF8(c.host));
        type(d.portField(), c.port);
        EXPECT_EQ(d.okButton()->IsEnabled(), c.ok);
        EXPECT_EQ(d.isAcceptable(), c.ok);
        if (c.entry) {
            EXPECT_EQ(d.entry(), c.entry);
        }
    }
}

TEST_F(AddHubDialogTest, ThePortIsTheDefaultUnlessAValidOneIsTyped) {
    AddHubDialog d(frame(), AddHubDialog::kHiddenHub, kPlainPort);
    type(d.hostField(), "hub");
    type(d.portField(), "");
    EXPECT_EQ(d.port(), kPlainPort);
    type(d.portField(), "4000");
    EXPECT_EQ(d.port(), 4000);
    type(d.portField(), "70000");  // never posted: OK is disabled
    EXPECT_EQ(d.port(), kPlainPort);
    d.reset();
    EXPECT_EQ(d.hostField()->GetValue(), "");
    EXPECT_EQ(d.portField()->GetValue(), "18575");
    EXPECT_FALSE(d.okButton()->IsEnabled());
}

TEST_F(AddHubDialogTest, AdvancedShowsThePortRowAndStandardHidesIt) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    click(d.advancedButton());
    EXPECT_TRUE(d.advancedShown());
    EXPECT_TRUE(d.portField()->IsShown());
    EXPECT_TRUE(d.portLabel()->IsShown());
    EXPECT_EQ(d.advancedButton()->GetLabel(), "&Standard");
    click(d.advancedButton());
    EXPECT_FALSE(d.advancedShown());
    EXPECT_FALSE(d.portField()->IsShown());
    EXPECT_EQ(d.advancedButton()->GetLabel(), "&Advanced");
    // A reset leaves the row as it was.
    click(d.advancedButton());
    d.reset();
    EXPECT_TRUE(d.advancedShown());
}

TEST_F(AddHubDialogTest, ControlASelectsBothFieldsAndPlainAGoesOn) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    type(d.hostField(), "hub.example");
    EXPECT_FALSE(skippedKey(&d, wxEVT_CHAR_HOOK, 'A', true));
    long from = 0, to = 0;
    d.hostField()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 11);
    d.portField()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 5);
    EXPECT_TRUE(skippedKey(&d, wxEVT_CHAR_HOOK, 'A', false));
    EXPECT_TRUE(skippedKey(&d, wxEVT_CHAR_HOOK, 'B', true));
}

TEST_F(AddHubDialogTest, OkEndsTheDialogWithTheEntryAndCancelKeepsTheTexts) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    {
        ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
            EXPECT_TRUE(shown.hostField()->HasFocus());
            type(shown.hostField(), "MyHub.local");
            click(shown.okButton());
            return wxID_CANCEL;  // not used: OK has ended it
        })};
        EXPECT_EQ(d.runModal(), wxID_OK);
    }
    EXPECT_EQ(d.entry(), "MyHub.local:18574");
    EXPECT_EQ(d.hostField()->GetValue(), "MyHub.local");  // resetting is the caller's matter

    {
        ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
            type(shown.hostField(), "other");
            click(dynamic_cast<wxButton*>(shown.FindWindow(wxID_CANCEL)));
            return wxID_OK;  // not used
        })};
        EXPECT_EQ(d.runModal(), wxID_CANCEL);
    }
    EXPECT_EQ(d.hostField()->GetValue(), "other");
}

TEST_F(AddHubDialogTest, ARefusedEntryNeverEndsTheDialogWithOk) {
    AddHubDialog d(frame(), AddHubDialog::kHiddenHub, kTlsPort);
    ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
        click(shown.advancedButton());
        type(shown.hostField(), "hub");
        type(shown.portField(), "70000");
        forceOk(shown);
        EXPECT_TRUE(shown.IsModal());
        type(shown.portField(), "");
        type(shown.hostField(), "a,b");
        forceOk(shown);
        EXPECT_TRUE(shown.IsModal());
        type(shown.hostField(), "hub");
        forceOk(shown);
        EXPECT_FALSE(shown.IsModal());
        return wxID_CANCEL;
    })};
    EXPECT_EQ(d.runModal(), wxID_OK);
    EXPECT_EQ(d.entry(), "hub:18574");
}

TEST_F(AddHubDialogTest, TheFieldsFilterWhatIsTyped) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
        // Filters given for the run: the host's characters, the port's figures.
        auto* host = dynamic_cast<wxTextValidator*>(shown.hostField()->GetValidator());
        auto* port = dynamic_cast<wxTextValidator*>(shown.portField()->GetValidator());
        EXPECT_NE(host, nullptr);
        EXPECT_NE(port, nullptr);
        if (host == nullptr || port == nullptr)
            return wxID_CANCEL;
        for (int c : {'a', 'Z', '7', '.', '-'})
            EXPECT_TRUE(skippedKey(shown.hostField(), wxEVT_CHAR, c, false)) << char(c);
        for (int c : {',', ':', '_', ' ', '['})
            EXPECT_FALSE(skippedKey(shown.hostField(), wxEVT_CHAR, c, false)) << char(c);
        EXPECT_TRUE(skippedKey(shown.portField(), wxEVT_CHAR, '5', false));
        EXPECT_FALSE(skippedKey(shown.portField(), wxEVT_CHAR, 'x', false));
        return wxID_CANCEL;
    })};
    EXPECT_EQ(d.runModal(), wxID_CANCEL);
}

TEST_F(AddHubDialogTest, Screenshots) {
    for (const AddHubDialog::Kind* kind : {&AddHubDialog::kKnownHub, &AddHubDialog::kHiddenHub}) {
        AddHubDialog d(frame(), *kind, kTlsPort);
        ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
            type(shown.hostField(), "192.168.1.20");
            EXPECT_FALSE(saveScreenshot(&shown, shown.GetName()).empty());
            click(shown.advancedButton());
            type(shown.portField(), "70000");
            EXPECT_FALSE(saveScreenshot(&shown, shown.GetName() + "-advanced").empty());
            // Nothing is clipped: the window holds its controls.
            const wxRect inside(wxPoint(0, 0), shown.GetClientSize());
            for (wxWindow* w : {static_cast<wxWindow*>(shown.portField()),
                                static_cast<wxWindow*>(shown.okButton())}) {
                const wxRect r(shown.ScreenToClient(w->GetScreenPosition()), w->GetSize());
                EXPECT_TRUE(inside.Contains(r)) << w->GetName();
            }
            return wxID_CANCEL;
        })};
        d.runModal();
    }
}

}  // namespace
