// The known hubs and hidden hubs dialogs, run through the modal hook with the
// dialogs on screen: what each shows when it opens, what additions and
// removals post, the rows left, and the stored lists afterwards as the hub
// connections' own stores (the hidden-hub list, the known-hub finder) keep
// them.
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/Bus.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/HideHubsDialogController.h"
#include "gui/SpecifyHubsDialogController.h"
#include "gui/UserInterfaceResource.h"
#include "hub/HiddenHubService.h"
#include "hub/ManualLookupService.h"
#include "tests/finders/HubReports.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// Drives each hub list dialog through scripted Actions. run writes the stored list into the fake
// application's config, builds both stores and a MessageRecorder, and opens the dialog through
// open. Inside the modal hook, perform replays each Action against the list box, or against the
// nested add dialog via runAdd. After Close, pending events are pumped so the stores handle what
// was posted, and the recorded messages become the Outcome strings that check compares with a
// Case. Further tests cover the layout and default port, how stored text splits into rows, which
// rows are removable, keyboard use and screenshots.
const char* const kPleaseSelect =
    "Please select an item from the list before clicking the Remove button.";

// One step of the user in an open dialog.
struct Action {
    // Add, Cancel and Refused go through runAdd, and the other three kinds through the selection
    // branch of perform. told is a shared_ptr because run receives the actions as a copied vector,
    // so the message box text written through the copy still reaches the caller's own Action, as
    // the typed-address test reads step.told afterwards.
    enum Kind { Add, Cancel, Remove, DeleteKey, KeypadDeleteKey, Refused } kind;
    wxString host;          // Add, Cancel, Refused: typed into the add dialog
    wxString port;          // Add, Refused: typed behind "&Advanced"; empty leaves the row hidden
    std::vector<int> rows;  // Remove and the keys: positions selected first
    std::optional<wxString> shown;  // Add, Cancel: the host text the add dialog opens with
    // Refused: OK is answered with a message box, whose text lands here; the
    // add dialog is then cancelled.
    std::shared_ptr<wxString> told = std::make_shared<wxString>();
};

// An empty port leaves the Advanced row alone, and a null shown skips the check of the host
// field's opening text.
Action add(const wxString& host, const wxString& port = "",
           std::optional<wxString> shown = std::nullopt) {
    // told is not named here, so its default initializer gives each Action a fresh string of its
    // own.
    return {Action::Add, host, port, {}, shown};
}
Action cancel(const wxString& host) {
    return {Action::Cancel, host, "", {}, std::nullopt};
}
// An empty rows vector leaves nothing selected, which makes the dialog ask for a selection
// (kPleaseSelect) instead of removing.
Action removeRows(std::vector<int> rows, Action::Kind how = Action::Remove) {
    return {how, "", "", std::move(rows), std::nullopt};
}

// What a run of a dialog left.
struct Outcome {
    std::vector<wxString> rows;    // when it closed
    std::vector<wxString> posted;  // "+host:port" added, "-host:port" removed, in order
    std::vector<wxString> told;    // message boxes asked for
    wxString stored;               // the list afterwards
};

// Rows are read in display order, so a comparison with a Case also checks their order.
std::vector<wxString> rowsOf(wxListBox* list) {
    std::vector<wxString> rows;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        rows.push_back(list->GetString(i));
    return rows;
}

// dynamic_cast yields null when the named window exists but is not a wxButton.
wxButton* buttonOf(wxDialog& d, const char* name) {
    return dynamic_cast<wxButton*>(d.FindWindow(XRCID(name)));
}

// The char-hook event is handed straight to the target's handler without real input. The dialogs
// are exercised on the Delete keys this way.
void pressKey(wxWindow* target, int code) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(key);
}

// Runs the add dialog from the list dialog's "addButton".
void runAdd(wxDialog& d, const Action& a) {
    // The expectation is registered before the click at the end, because the add dialog's modal
    // loop, and so this lambda, runs inside that click.
    ModalExpectations modals{expectModalShown<AddHubDialog>([&a](AddHubDialog& addDialog) {
        if (a.shown) {
            EXPECT_EQ(addDialog.hostField()->GetValue(), *a.shown);
        }
        addDialog.hostField()->SetValue(a.host);
        // The port field is filled only when a port is given, and Advanced is clicked only while
        // the port row is hidden, so the field is showing before it is set.
        if (!a.port.empty()) {
            if (!addDialog.advancedShown())
                click(addDialog.advancedButton());
            addDialog.portField()->SetValue(a.port);
        }
        if (a.kind == Action::Add) {
            // OK must already be enabled by the typed text. The streamed host and port name the
            // failing case in the test output.
            EXPECT_TRUE(addDialog.okButton()->IsEnabled()) << a.host << ":" << a.port;
            click(addDialog.okButton());
        } else if (a.kind == Action::Refused) {
            {
                // The inner scope limits the message box expectation to this one click: the box is
                // answered with wxID_OK and its text goes into a.told.
                ModalExpectations box{expectMessageBox(wxID_OK, a.told.get())};
                click(addDialog.okButton());
            }
            // A refused address must leave the add dialog open, which is why it still has to be
            // cancelled.
            EXPECT_TRUE(addDialog.IsModal()) << a.host << ":" << a.port;
            click(dynamic_cast<wxButton*>(addDialog.FindWindow(wxID_CANCEL)));
        } else {
            click(dynamic_cast<wxButton*>(addDialog.FindWindow(wxID_CANCEL)));
        }
        return wxID_CANCEL;  // not used: a button has ended it
    })};
    click(buttonOf(d, "addButton"));
}

// Additions go through runAdd, and removals first set up the selection and then use the button or
// a key.
void perform(wxDialog& d, const Action& a) {
    auto* list = XRCCTRL(d, "listBox", wxListBox);
    switch (a.kind) {
        case Action::Add:
        case Action::Cancel:
        case Action::Refused:
            runAdd(d, a);
            return;
        case Action::Remove:
        case Action::DeleteKey:
        case Action::KeypadDeleteKey:
            // Clearing first matters because SetSelection on a multi-selection list adds to the
            // selection without dropping earlier rows. For rows {3, 0, 1}, rows 0, 1 and 3 end up
            // selected whatever the order given.
            list->DeselectAll();
            for (int row : a.rows)
                list->SetSelection(row);
            if (a.kind == Action::Remove)
                click(buttonOf(d, "delButton"));
            else
                pressKey(list, a.kind == Action::DeleteKey ? WXK_DELETE : WXK_NUMPAD_DELETE);
            return;
    }
}

class HubListDialogsTest : public GuiTest {
protected:
    // The XRC resources must load before any dialog or XRCCTRL lookup, and ASSERT stops the test
    // if they do not. Each test gets a fresh FakeApplication.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(loadUserInterfaceResource());
        app = std::make_unique<FakeApplication>();
    }
    // Windows are settled before the application is destroyed, and the application before the base
    // class tears down.
    void TearDown() override {
        settleWindows();
        app.reset();
        GuiTest::TearDown();
    }

    // Opens the dialog of `kind` over the stored list `stored`, performs the
    // actions, closes it with "Close" and lets the stores handle what was
    // posted.
    Outcome run(const HubListDialogController::Kind& kind, const wxString& stored,
                const std::vector<Action>& actions) {
        // The dialog reads its rows from this key, and the stores keep their lists under the same
        // key, so out.stored later shows what they wrote.
        app->configWriteString(kind.listKey, stored);
        HubReports reports;  // takes over the transports of the finder's reports
        // Both stores exist whichever dialog is open, so the messages of either kind are handled
        // and written back.
        HiddenHubService hiddenHubs(app.get());
        ManualLookupService knownHubs(app.get(), std::chrono::minutes(10));
        // The recorder is created before the dialog opens so it sees every add, remove,
        // remove-by-id and message box message in order.
        MessageRecorder recorder({kind.addMessage, kind.removeMessage, EVT_REMOVE_KNOWN_HUB_BY_ID,
                                  EVT_DISPLAY_SINGLE_MESSAGE_BOX});
        Outcome out;
        {
            // The rows are captured before Close, because the list is gone once the dialog ends.
            ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
                EXPECT_EQ(d.GetName(), kind.resourceName);
                for (const Action& a : actions)
                    perform(d, a);
                out.rows = rowsOf(XRCCTRL(d, "listBox", wxListBox));
                click(buttonOf(d, "wxID_OK"));
                // Close must end the modal loop by itself, without the hook's return value.
                EXPECT_FALSE(d.IsModal());
                return wxID_CANCEL;  // not used: "Close" has ended it
            })};
            // open runs inside this scope so the expectations are checked and dropped when the
            // dialog has closed.
            open(kind);
        }
        // Posted messages are only handled once the pending events run, so the stores' writes, and
        // with them out.stored, depend on this pump.
        pumpPending();
        for (const RecordedMessage& m : recorder.all()) {
            if (m.id == EVT_DISPLAY_SINGLE_MESSAGE_BOX) {
                const auto box = m.payload<MessageBoxEvent>();
                // Every message box asked for must carry this same style, and only its text is
                // kept.
                EXPECT_EQ(box.style, 516);
                out.told.push_back(box.message);
            } else if (m.id == EVT_REMOVE_KNOWN_HUB_BY_ID) {
                // Removals by id are recorded as "id " followed by the message's string.
                out.posted.push_back("id " + m.stringValue());
            } else {
                const auto hub = m.payload<HostPortPayload>();
                // For example, an add message for host "a" with port 1 becomes "+a:1", and the
                // matching removal becomes "-a:1".
                out.posted.push_back(wxString::Format(
                    "%c%s:%d", m.id == kind.addMessage ? '+' : '-', hub.host, int(hub.port)));
            }
        }
        // An empty default makes a missing key compare equal to an empty stored list.
        out.stored = app->configReadString(kind.listKey, "");
        return out;
    }

    // The controller is chosen by the address of kind, not its contents. Constructing it shows the
    // dialog modally, so the hook has run by the time the temporary goes out of scope.
    void open(const HubListDialogController::Kind& kind) {
        if (&kind == &HideHubsDialogController::kKind)
            HideHubsDialogController dialog(frame(), app.get());
        else
            SpecifyHubsDialogController dialog(frame(), app.get());
    }

    std::unique_ptr<FakeApplication> app;
};

// The expected Outcome for one scripted run: rows, posted, told and storedAfter match the Outcome
// fields of the same names.
struct Case {
    const char* title;
    const char* stored;
    std::vector<Action> actions;
    std::vector<wxString> rows;
    std::vector<wxString> posted;
    std::vector<wxString> told;
    const char* storedAfter;
};

void check(const Case& c, const Outcome& out) {
    EXPECT_EQ(out.rows, c.rows);
    EXPECT_EQ(out.posted, c.posted);
    EXPECT_EQ(out.told, c.told);
    EXPECT_EQ(out.stored, c.storedAfter);
}

// For example, keptText("\"\"") is the text told when the empty row between two commas is selected
// but cannot be removed.
wxString keptText(const char* rows) {
    return wxString::Format("The entry %s cannot be removed from the stored list.", rows);
}

const char* const kHubId = "AbCdEfGhIjKlMnOpQrStUv";  // 22 characters, no ":" or "."

TEST_F(HubListDialogsTest, HiddenHubsAddAndRemoveAndTheStoredListAfterwards) {
    // Traced example: over "a:1,b:2,c:3,d:4", selecting rows 3, 0 and 1 and pressing Delete posts
    // -a:1, -b:2 and -d:4 in list order and leaves c:3. For the hidden list the store writes
    // entries in lower case, and an already listed host in other case is not posted again.
    const std::vector<Case> cases = {
        {"an address without a port takes the default port",
         "",
         {add("192.168.1.20")},
         {"192.168.1.20:18574"},
         {"+192.168.1.20:18574"},
         {},
         "192.168.1.20:18574"},
        {"a listed hub, in other letter case, is not posted again",
         "nas-a:18574",
         {add("NAS-A", "18574")},
         {"nas-a:18574"},
         {},
         {},
         "nas-a:18574"},
        {"a typed port; the store keeps lower case, the list the text as typed",
         "a:1",
         {add("MyHub.Local", "4000")},
         {"a:1", "MyHub.Local:4000"},
         {"+MyHub.Local:4000"},
         {},
         "a:1,myhub.local:4000"},
        {"three selected rows and Delete: three messages in list order",
         "a:1,b:2,c:3,d:4",
         {removeRows({3, 0, 1}, Action::DeleteKey)},
         {"c:3"},
         {"-a:1", "-b:2", "-d:4"},
         {},
         "c:3"},
        {"the keypad's Delete and the Remove button do the same",
         "a:1,b:2,c:3",
         {removeRows({1}, Action::KeypadDeleteKey), removeRows({0})},
         {"c:3"},
         {"-b:2", "-a:1"},
         {},
         "c:3"},
        {"nothing selected: the user is asked to select",
         "a:1",
         {removeRows({}), removeRows({}, Action::DeleteKey)},
         {"a:1"},
         {},
         {kPleaseSelect, kPleaseSelect},
         "a:1"},
        {"an empty piece between two commas is a row the store cannot remove",
         "a:1,,b:2",
         {removeRows({1, 2})},
         {"a:1", ""},
         {"-b:2"},
         {keptText("\"\"")},
         "a:1,"},
        {"a hub id, a port out of range or written otherwise stay listed",
         "h:0,h:018574,h:70000,h,fe80::1:18574",
         {removeRows({0, 1, 2, 3, 4})},
         {"h:0", "h:018574", "h:70000", "h"},
         {"-fe80::1:18574"},
         {keptText("\"h:0\", \"h:018574\", \"h:70000\", \"h\"")},
         "h:0,h:018574,h:70000,h"},
        {"a hub id is kept and the user told",
         "AbCdEfGhIjKlMnOpQrStUv,hub:18574",
         {removeRows({0, 1})},
         {kHubId},
         {"-hub:18574"},
         {keptText("\"AbCdEfGhIjKlMnOpQrStUv\"")},
         "abcdefghijklmnopqrstuv"},
        {"a row added and removed again; a hand-written upper-case entry goes",
         "Hub.Example:18574",
         {add("new.example"), removeRows({1}), removeRows({0})},
         {},
         {"+new.example:18574", "-new.example:18574", "-Hub.Example:18574"},
         {},
         ""},
        {"entries equal but for case leave the list together, as in the store",
         "hub:5,HUB:5,x:6",
         {removeRows({1})},
         {"x:6"},
         {"-HUB:5"},
         {},
         "x:6"},
        {"a cancelled addition keeps what was typed; a completed one empties it",
         "",
         {cancel("typed"), add("second", "", wxString("typed")), add("third", "", wxString(""))},
         {"second:18574", "third:18574"},
         {"+second:18574", "+third:18574"},
         {},
         "second:18574,third:18574"},
    };
    // Each case starts from its own stored text in a fresh run, and the title marks any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        check(c, run(HideHubsDialogController::kKind, c.stored, c.actions));
    }
}

TEST_F(HubListDialogsTest, KnownHubsAddAndRemoveAndTheStoredListAfterwards) {
    // Unlike the hidden list, every addition is posted even when the hub is already listed. Rows
    // that are not host:port, such as a hub id or a bad port, are removed as text without a
    // message and without telling the user.
    const std::vector<Case> cases = {
        {"an address, again, and in other letter case: posted each time, listed once",
         "",
         {add("MyHub.local"), add("MyHub.local"), add("myhub.local")},
         {"MyHub.local:18574"},
         {"+MyHub.local:18574", "+MyHub.local:18574", "+myhub.local:18574"},
         {},
         "myhub.local:18574"},
        {"a typed port",
         "a:1",
         {add("192.168.1.20", "65535")},
         {"a:1", "192.168.1.20:65535"},
         {"+192.168.1.20:65535"},
         {},
         "a:1,192.168.1.20:65535"},
        {"selected rows are removed in list order",
         "a:1,b:2,c:3",
         {removeRows({2, 0}, Action::DeleteKey)},
         {"b:2"},
         {"-a:1", "-c:3"},
         {},
         "b:2"},
        {"a hub id goes from the list and the store as text; nothing is posted for it",
         "AbCdEfGhIjKlMnOpQrStUv,hub:18574",
         {removeRows({0, 1})},
         {},
         {"-hub:18574"},
         {},
         ""},
        {"empty pieces: rows in the middle, none at the end; removed, all of them go",
         ",a:1,,b:2,,",
         {removeRows({0})},
         {"a:1", "b:2"},
         {},
         {},
         "a:1,b:2"},
        {"no port, a port out of range, or none at all: the text goes",
         "127.0.0.1:,h:0,h:70000,h,k:1",
         {removeRows({0, 1, 2, 3})},
         {"k:1"},
         {},
         {},
         "k:1"},
        {"a port written otherwise: its connection ends and its text goes",
         "h:018574,H:18574,k:1",
         {removeRows({0})},
         {"k:1"},
         {"-h:18574"},
         {},
         "k:1"},
        {"nothing selected",
         "a:1",
         {removeRows({}, Action::KeypadDeleteKey)},
         {"a:1"},
         {},
         {kPleaseSelect},
         "a:1"},
        {"a cancelled addition empties the fields too",
         "",
         {cancel("typed"), add("second", "", wxString(""))},
         {"second:18574"},
         {"+second:18574"},
         {},
         "second:18574"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        check(c, run(SpecifyHubsDialogController::kKind, c.stored, c.actions));
    }
}

// Typed input reaches the stored lists as typed, or is refused with a
// message and posts nothing: never another address.
TEST_F(HubListDialogsTest, TypedAddressesAreStoredAsTypedOrRefused) {
    // A null posted value marks a refusal. In that case told holds only the start of the expected
    // message, and both stored lists must stay empty.
    const struct {
        const char* host;    // UTF-8
        const char* port;    // typed behind "&Advanced"
        const char* posted;  // "host:port" posted; null: refused
        const char* hidden;  // the stored hidden-hub list afterwards
        const char* known;   // the stored known-hub list afterwards
        const char* told;    // the start of the refusal
    } cases[] = {
        {"10.0.0.5:5000", "", "10.0.0.5:5000", "10.0.0.5:5000", "10.0.0.5:5000", nullptr},
        {"10.0.0.5:5000", "5000", "10.0.0.5:5000", "10.0.0.5:5000", "10.0.0.5:5000", nullptr},
        {"[fe80::1]:5000", "", "fe80::1:5000", "fe80::1:5000", "fe80::1:5000", nullptr},
        {"fe80::2", "", "fe80::2:18574", "fe80::2:18574", "fe80::2:18574", nullptr},
        {"Hub-7.local", "65535", "Hub-7.local:65535", "hub-7.local:65535", "hub-7.local:65535",
         nullptr},
        {"h\xC3\xA9llo-\xC3\xBC.local", "", nullptr, "", "",
         "\"h\xC3\xA9llo-\xC3\xBC.local\" is not a hub address"},
        {"10.0.0.5:5000", "6000", nullptr, "", "",
         "The address names port 5000 and the port field port 6000"},
        {"hub:70000", "", nullptr, "", "", "The port in the address \"hub:70000\""},
        {"hub", "0", nullptr, "", "", "The port \"0\" is not a whole number from 1 to 65535"},
        {"hub", "65536", nullptr, "", "", "The port \"65536\" is not a whole number"},
        {"a,b", "", nullptr, "", "", "\"a,b\" is not a hub address"},
    };
    // Every address is tried in both dialogs, each over an empty stored list.
    for (const auto* kind :
         {&HideHubsDialogController::kKind, &SpecifyHubsDialogController::kKind}) {
        const bool hidden = kind == &HideHubsDialogController::kKind;
        for (const auto& c : cases) {
            SCOPED_TRACE(wxString(kind->resourceName) + " " + wxString::FromUTF8(c.host) + " / " +
                         c.port);
            const wxString host = wxString::FromUTF8(c.host);
            // Accepted addresses use add, and refused ones a Refused Action whose told string is
            // filled by the message box inside runAdd.
            Action step = c.posted ? add(host, c.port)
                                   : Action{Action::Refused, host, c.port, {}, std::nullopt};
            const Outcome out = run(*kind, "", {step});
            // Traced example: "[fe80::1]:5000" is posted and listed as "fe80::1:5000", and
            // "Hub-7.local" with port 65535 is listed as typed but stored in lower case.
            if (c.posted) {
                EXPECT_EQ(out.rows, std::vector<wxString>{c.posted});
                EXPECT_EQ(out.posted, std::vector<wxString>{wxString("+") + c.posted});
            } else {
                EXPECT_TRUE(out.rows.empty());
                EXPECT_TRUE(out.posted.empty());
                // Only the start of the refusal is compared. The full text is streamed when it
                // fails.
                EXPECT_TRUE(step.told->StartsWith(wxString::FromUTF8(c.told))) << *step.told;
            }
            EXPECT_EQ(out.stored, hidden ? c.hidden : c.known);
        }
    }
}

// The expected default port is 18575 only when EncryptAll is stored as false. Unset or true, it is
// 18574.
TEST_F(HubListDialogsTest, EachDialogOpensWithItsLayoutAndTheDefaultPortOfEncryptAll) {
    struct Case {
        const HubListDialogController::Kind& kind;
        const char* title;
        const char* addTitle;
        std::optional<bool> encryptAll;
        const char* port;
    };
    const Case cases[] = {
        {HideHubsDialogController::kKind, "Hidden Hubs", "Add Hiden Hub", std::nullopt, "18574"},
        {HideHubsDialogController::kKind, "Hidden Hubs", "Add Hiden Hub", true, "18574"},
        {HideHubsDialogController::kKind, "Hidden Hubs", "Add Hiden Hub", false, "18575"},
        {SpecifyHubsDialogController::kKind, "Known Hubs", "Add Known Hub", std::nullopt, "18574"},
        {SpecifyHubsDialogController::kKind, "Known Hubs", "Add Known Hub", false, "18575"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.title) + " " + c.port);
        // The config is reset so one case's EncryptAll value cannot carry into the next.
        app->configReset();
        if (c.encryptAll)
            app->configWriteBool("/General/EncryptAll", *c.encryptAll);
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), c.title);
            EXPECT_EQ(d.GetParent(), frame());
            EXPECT_EQ(d.GetSize(), wxSize(450, 400));
            auto* list = XRCCTRL(d, "listBox", wxListBox);
            EXPECT_TRUE(list->HasFlag(wxLB_EXTENDED));
            EXPECT_TRUE(list->HasFocus());
            EXPECT_EQ(buttonOf(d, "wxID_OK")->GetLabelText(), "Close");
            // The value is read when the dialog opens, not when adding.
            app->configWriteBool("/General/EncryptAll", !c.encryptAll.value_or(true));
            ModalExpectations addModals{expectModalShown<AddHubDialog>([&](AddHubDialog& a) {
                EXPECT_EQ(a.GetTitle(), c.addTitle);
                EXPECT_EQ(a.GetParent(), &d);
                EXPECT_EQ(a.portField()->GetValue(), c.port);
                EXPECT_FALSE(a.portField()->IsShown());
                EXPECT_FALSE(a.okButton()->IsEnabled());
                // The hook's return value ends the add dialog here, since no button is clicked.
                return wxID_CANCEL;
            })};
            click(buttonOf(d, "addButton"));
            return wxID_OK;
        })};
        open(c.kind);
    }
}

// Trailing empty pieces are dropped while inner and leading ones stay rows: ",a:1" gives an empty
// first row, and "a:1,,," gives only "a:1".
TEST_F(HubListDialogsTest, StoredListsCutIntoRowsAsTheToolkitsTokenizerCutsThem) {
    const struct {
        const char* stored;
        std::vector<wxString> rows;
    } cases[] = {
        {"", {}},
        {"a:1", {"a:1"}},
        {"a:1,b:2", {"a:1", "b:2"}},
        {",a:1", {"", "a:1"}},
        {"a:1,,b:2", {"a:1", "", "b:2"}},
        {"a:1,", {"a:1"}},
        {"a:1,,,", {"a:1"}},
        {",,", {""}},  // the toolkit keeps an empty first piece
    };
    for (const auto& c : cases)
        EXPECT_EQ(HubListDialogController::rowsOf(c.stored), c.rows) << c.stored;
}

// A row is removable only as host:port with a non-empty host split at the last colon and a port of
// plain digits from 1 to 65535 with no leading zero, sign or space.
TEST_F(HubListDialogsTest, RowsAreRemovableOnlyAsTheStoresWriteThem) {
    const struct {
        const char* row;
        bool removable;
        const char* host;
        long port;
    } cases[] = {
        {"hub.example:18574", true, "hub.example", 18574},
        {"Hub.Example:1", true, "Hub.Example", 1},
        {"h:65535", true, "h", 65535},
        {"fe80::1:18574", true, "fe80::1", 18574},  // split at the last ":"
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:99999999999999999999", false, "", 0},
        {"h:018574", false, "", 0},
        {"h:+80", false, "", 0},
        {"h: 80", false, "", 0},
        {"h:80x", false, "", 0},
        {"h:", false, "", 0},
        {":18574", false, "", 0},
        {"h", false, "", 0},
        {"", false, "", 0},
        {"AbCdEfGhIjKlMnOpQrStUv", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        wxString host;
        long port = 0;
        // ASSERT stops the case on a wrong verdict, so host and port are checked only for rows
        // that should parse.
        ASSERT_EQ(HubListDialogController::removableRow(c.row, &host, &port), c.removable);
        if (c.removable) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

// The add dialog keeps its keys to itself: Delete in its fields removes no
// row of the list behind it.
TEST_F(HubListDialogsTest, DeleteInTheAddDialogRemovesNoRow) {
    app->configWriteString("/Settings/HiddenHubs", "a:1");
    // Neither an unhide message nor a message box may appear, and either would show a Delete
    // leaking out of the add dialog.
    MessageRecorder recorder({EVT_UNHIDE_HUB, EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
        auto* list = XRCCTRL(d, "listBox", wxListBox);
        // Row 0 is selected so that a Delete reaching the list would have something to remove.
        list->SetSelection(0);
        ModalExpectations addModals{expectModalShown<AddHubDialog>([](AddHubDialog& a) {
            a.hostField()->SetValue("hub");
            pressKey(a.hostField(), WXK_DELETE);
            pressKey(a.hostField(), WXK_NUMPAD_DELETE);
            return wxID_CANCEL;
        })};
        click(buttonOf(d, "addButton"));
        // The pump gives any posted removal a chance to act before the row count is checked.
        pumpPending();
        EXPECT_EQ(list->GetCount(), 1u);
        return wxID_OK;
    })};
    HideHubsDialogController dialog(frame(), app.get());
    pumpPending();
    EXPECT_EQ(recorder.all().size(), 0u);
}

// By keyboard alone: the list has the keyboard when the dialog opens, which
// selects its first row; Tab, Tab and Return reach Remove, which removes that
// row, and Return again removes the row that took its place.
TEST_F(HubListDialogsTest, TheListWorksByKeyboardAlone) {
    // Each dialog starts over the same three rows, so the two removals must post a.example and
    // then b.example.
    for (const auto* kind :
         {&HideHubsDialogController::kKind, &SpecifyHubsDialogController::kKind}) {
        SCOPED_TRACE(kind->resourceName);
        app->configWriteString(kind->listKey, "a.example:1,b.example:2,c.example:3");
        MessageRecorder recorder({kind->removeMessage, EVT_DISPLAY_SINGLE_MESSAGE_BOX});
        std::vector<wxString> left;
        {
            ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
                auto* list = XRCCTRL(d, "listBox", wxListBox);
                // The user's keyboard goes to the dialog (with no window
                // manager it follows the pointer); nothing here touches the
                // list.
                wxUIActionSimulator user;
                user.MouseMove(list->GetScreenRect().GetPosition() + wxPoint(5, 5));
                wxArrayInt selected;
                // The list selecting its first row on focus can take several event rounds, so the
                // test pumps until a selection appears. wxArrayInt(1, 0) is the single index 0.
                EXPECT_TRUE(pumpUntil([&] { return list->GetSelections(selected) > 0; }));
                EXPECT_EQ(selected, wxArrayInt(1, 0));
                for (int key : {WXK_TAB, WXK_TAB, WXK_RETURN})
                    user.Char(key);
                // Each Return must remove exactly one row. Waiting on the count keeps the second
                // Return from arriving before the first removal.
                EXPECT_TRUE(pumpUntil([&] { return list->GetCount() == 2; }));
                user.Char(WXK_RETURN);
                EXPECT_TRUE(pumpUntil([&] { return list->GetCount() == 1; }));
                left = rowsOf(list);
                click(buttonOf(d, "wxID_OK"));
                return wxID_CANCEL;  // not used: "Close" has ended it
            })};
            open(*kind);
        }
        pumpPending();
        EXPECT_EQ(left, std::vector<wxString>{"c.example:3"});
        // The removals are in key press order, and no message box may have been asked for along
        // the way.
        const auto removed = recorder.payloads<HostPortPayload>(kind->removeMessage);
        ASSERT_EQ(removed.size(), 2u);
        EXPECT_EQ(removed[0].host, "a.example");
        EXPECT_EQ(removed[1].host, "b.example");
        EXPECT_EQ(recorder.count(EVT_DISPLAY_SINGLE_MESSAGE_BOX), 0u);
    }
}

TEST_F(HubListDialogsTest, Screenshots) {
    // Both stores get two rows each, so each dialog has content to show and a second row to
    // select.
    app->configWriteString("/Settings/HiddenHubs", "192.168.1.20:18574,nas-a:18575");
    app->configWriteString("/Settings/ManualHubs", "hub1.example:18574,10.0.0.7:18574");
    for (const auto* kind :
         {&HideHubsDialogController::kKind, &SpecifyHubsDialogController::kKind}) {
        ModalExpectations modals{expectModalShown<wxDialog>([](wxDialog& d) {
            // Row 1 is selected so the screenshot shows a selection.
            XRCCTRL(d, "listBox", wxListBox)->SetSelection(1);
            EXPECT_FALSE(saveScreenshot(&d, d.GetName()).empty());
            // Nothing is clipped: the dialog holds its buttons.
            const wxRect inside(wxPoint(0, 0), d.GetClientSize());
            for (const char* name : {"addButton", "delButton", "wxID_OK"}) {
                wxWindow* w = buttonOf(d, name);
                // Each button's rectangle is moved into the dialog's client coordinates before
                // being tested against the client area.
                const wxRect r(d.ScreenToClient(w->GetScreenPosition()), w->GetSize());
                EXPECT_TRUE(inside.Contains(r)) << name;
            }
            // The add dialog, over the list dialog.
            ModalExpectations add{expectModalShown<AddHubDialog>([&d](AddHubDialog& a) {
                click(a.advancedButton());
                a.hostField()->SetValue("192.168.1.30");
                // Grown by the port row, it stays centred over the list dialog.
                const wxPoint offset = a.GetScreenRect().GetPosition() + a.GetSize() / 2 -
                                       (d.GetScreenRect().GetPosition() + d.GetSize() / 2);
                EXPECT_LE(std::abs(offset.x), 2);
                EXPECT_LE(std::abs(offset.y), 2);
                // The file name of each add dialog screenshot follows its list dialog's name.
                EXPECT_FALSE(saveScreenshot(&a, d.GetName() + "-add").empty());
                return wxID_CANCEL;
            })};
            click(buttonOf(d, "addButton"));
            return wxID_OK;
        })};
        open(*kind);
    }
}

}  // namespace
