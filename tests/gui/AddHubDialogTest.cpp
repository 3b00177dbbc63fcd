// The add-hub dialog of the known and hidden hubs lists: its two kinds, the
// entries OK takes or refuses (the control commands' rules) and the reasons
// given, the port row, Ctrl+A, and runs through the modal hook with the
// dialog on screen.
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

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

// What is typed is taken as typed or refused with a reason, never turned
// into another address; OK is enabled while an address is typed.
TEST_F(AddHubDialogTest, TypedEntriesAreTakenAsTypedOrRefusedWithAReason) {
    struct Case {
        const char* host;  // UTF-8
        const char* port;
        const char* entry;    // null: refused
        const char* problem;  // the start of the reason
        bool portField;       // the field to correct is the port field
    };
    const Case cases[] = {
        {"192.168.1.20", "", "192.168.1.20:18574", nullptr, false},  // empty port: the default
        {"192.168.1.20", "18574", "192.168.1.20:18574", nullptr, false},
        {"MyHub.local", "18575", "MyHub.local:18575", nullptr, false},
        {" hub.example ", "", "hub.example:18574", nullptr, false},
        {"NAS-A", "1", "NAS-A:1", nullptr, false},
        {"NAS-A", "65535", "NAS-A:65535", nullptr, false},
        // The port typed in the address.
        {"10.0.0.5:5000", "18574", "10.0.0.5:5000", nullptr, false},
        {"10.0.0.5:5000", "", "10.0.0.5:5000", nullptr, false},
        {"10.0.0.5:5000", "5000", "10.0.0.5:5000", nullptr, false},
        {"[fe80::1]:5000", "18574", "fe80::1:5000", nullptr, false},
        {"[fe80::1]", "", "fe80::1:18574", nullptr, false},
        {"fe80::1", "4000", "fe80::1:4000", nullptr, false},
        {"10.0.0.5:5000", "6000", nullptr,
         "The address names port 5000 and the port field port 6000", false},
        {"10.0.0.5:70000", "", nullptr, "The port in the address \"10.0.0.5:70000\"", false},
        {"10.0.0.5:", "", nullptr, "The port in the address", false},
        // Characters no host name holds.
        {"h\xC3\xA9llo-\xC3\xBC.local", "", nullptr,
         "\"h\xC3\xA9llo-\xC3\xBC.local\" is not a hub address", false},
        {"a,b", "18574", nullptr, "\"a,b\" is not a hub address", false},
        {"hub_1", "18574", nullptr, "\"hub_1\" is not a hub address", false},
        {"hub 1", "18574", nullptr, "\"hub 1\" is not a hub address", false},
        {"10.0.0", "", nullptr, "\"10.0.0\" is not a hub address", false},
        {"[fe80::1", "", nullptr, "\"[fe80::1\" is not a hub address", false},
        {"", "18574", nullptr, "Please enter the hub's address.", false},
        {"   ", "18574", nullptr, "Please enter the hub's address.", false},
        // Ports out of range.
        {"NAS-A", "0", nullptr, "The port \"0\" is not a whole number from 1 to 65535", true},
        {"NAS-A", "65536", nullptr, "The port \"65536\"", true},
        {"NAS-A", "99999999999999999999", nullptr, "The port \"99999999999999999999\"", true},
        {"NAS-A", "12a", nullptr, "The port \"12a\"", true},
        {"NAS-A", " 80", nullptr, "The port \" 80\"", true},
        {"NAS-A", "-1", nullptr, "The port \"-1\"", true},
    };
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        type(d.hostField(), wxString::FromUTF8(c.host));
        type(d.portField(), c.port);
        wxString trimmed = d.hostField()->GetValue();
        EXPECT_EQ(d.okButton()->IsEnabled(), !trimmed.Trim().Trim(false).empty());
        EXPECT_EQ(d.isAcceptable(), c.entry != nullptr);
        AddHubDialog::Entry entry;
        wxString problem;
        wxTextCtrl* field = nullptr;
        ASSERT_EQ(d.readEntry(&entry, &problem, &field), c.entry != nullptr);
        if (c.entry) {
            EXPECT_EQ(d.entry(), c.entry);
            EXPECT_EQ(wxString::Format("%s:%ld", entry.host, entry.port), c.entry);
        } else {
            EXPECT_TRUE(problem.StartsWith(wxString::FromUTF8(c.problem))) << problem;
            EXPECT_EQ(field, c.portField ? d.portField() : d.hostField());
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

TEST_F(AddHubDialogTest, ControlASelectsTheFocusedFieldOnlyAndPlainAGoesOn) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    type(d.hostField(), "hub.example");
    for (wxTextCtrl* focused : {d.hostField(), d.portField()}) {
        wxTextCtrl* other = focused == d.hostField() ? d.portField() : d.hostField();
        d.hostField()->SetSelection(0, 0);
        d.portField()->SetSelection(0, 0);
        EXPECT_FALSE(skippedKey(focused, wxEVT_CHAR_HOOK, 'A', true));
        long from = -1, to = -1;
        focused->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, focused->GetLastPosition());
        other->GetSelection(&from, &to);
        EXPECT_EQ(from, to) << "the other field keeps no selection";
    }
    EXPECT_TRUE(skippedKey(d.hostField(), wxEVT_CHAR_HOOK, 'A', false));
    EXPECT_TRUE(skippedKey(d.hostField(), wxEVT_CHAR_HOOK, 'B', true));
    // Not in a field: the key goes on to the focused control.
    EXPECT_TRUE(skippedKey(d.advancedButton(), wxEVT_CHAR_HOOK, 'A', true));
}

// As a user types it, in the dialog on screen: "123", Ctrl+A and "9" leave
// "9" in the focused field and the other field as it was.
TEST_F(AddHubDialogTest, CtrlAThenAKeyReplacesTheFocusedFieldsText) {
    AddHubDialog d(frame(), AddHubDialog::kKnownHub, kTlsPort);
    ModalExpectations modals{expectModalShown<AddHubDialog>([](AddHubDialog& shown) {
        click(shown.advancedButton());
        for (wxTextCtrl* typed : {shown.hostField(), shown.portField()}) {
            wxTextCtrl* other = typed == shown.hostField() ? shown.portField() : shown.hostField();
            type(other, "7");
            EXPECT_EQ(typeOverSelectAll(typed), "9");
            EXPECT_EQ(other->GetValue(), "7");
        }
        return wxID_CANCEL;
    })};
    EXPECT_EQ(d.runModal(), wxID_CANCEL);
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

// A refused entry keeps the dialog open, says why and hands the field to
// correct to the user, its text selected; nothing typed is dropped.
TEST_F(AddHubDialogTest, ARefusedEntryNeverEndsTheDialogWithOk) {
    AddHubDialog d(frame(), AddHubDialog::kHiddenHub, kTlsPort);
    std::vector<wxString> told;
    ModalExpectations modals{expectModalShown<AddHubDialog>([&](AddHubDialog& shown) {
        // What a user types reaches the field whole: no character is
        // filtered out while typing.
        EXPECT_EQ(shown.hostField()->GetValidator(), nullptr);
        EXPECT_EQ(shown.portField()->GetValidator(), nullptr);
        for (int c : {int('a'), int(':'), int('['), int(']'), int(','), int('_'), int(' '), 0xE9})
            EXPECT_TRUE(skippedKey(shown.hostField(), wxEVT_CHAR, c, false)) << c;
        for (int c : {'5', 'x', '-'})
            EXPECT_TRUE(skippedKey(shown.portField(), wxEVT_CHAR, c, false)) << c;

        type(shown.hostField(), "hub");
        type(shown.portField(), "70000");  // the port row is hidden: OK shows it
        {
            wxString text;
            ModalExpectations box{expectMessageBox(wxID_OK, &text)};
            forceOk(shown);
            told.push_back(text);
        }
        EXPECT_TRUE(shown.IsModal());
        EXPECT_TRUE(shown.advancedShown());
        long from = -1, to = -1;
        shown.portField()->GetSelection(&from, &to);
        EXPECT_EQ(to - from, 5) << "the port to correct is selected";
        type(shown.portField(), "");
        type(shown.hostField(), wxString::FromUTF8("h\xC3\xA9llo:5000"));
        {
            wxString text;
            ModalExpectations box{expectMessageBox(wxID_OK, &text)};
            click(shown.okButton());
            told.push_back(text);
        }
        EXPECT_TRUE(shown.IsModal());
        type(shown.hostField(), "hub:5000");
        click(shown.okButton());
        EXPECT_FALSE(shown.IsModal());
        return wxID_CANCEL;
    })};
    EXPECT_EQ(d.runModal(), wxID_OK);
    EXPECT_EQ(d.entry(), "hub:5000");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0],
              "The port \"70000\" is not a whole number from 1 to 65535. Leave it empty for the "
              "default port.");
    EXPECT_EQ(told[1], wxString::FromUTF8("\"h\xC3\xA9llo\" is not a hub address. Enter an IP "
                                          "address or a host name made of the letters a to z, "
                                          "digits, \"-\" and \".\"."));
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
