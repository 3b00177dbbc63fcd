// The settings dialog through the modal hook, on screen: what it shows, what
// Save stores and posts, the entries it refuses, Escape, Cancel and Ctrl+A,
// restore defaults against real certificate files, and the Preferences
// command of the window.
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <vector>

#include "core/AutoFindSwitch.h"
#include "core/records/LookupStateControlEvent.h"
#include "gui/MainWindowView.h"
#include "gui/SettingsDialogController.h"
#include "gui/UserInterfaceResource.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// Remembers every write, in order, so "stores nothing" also rules out
// rewriting the same value; a certificate can be made impossible to remove.
class RecordingApplication : public FakeApplication {
public:
    using FakeApplication::FakeApplication;
    // Each write override records its key and then calls the base writer by qualified name; that
    // call skips the virtual override, so each write is recorded exactly once, in call order.
    bool configWriteString(const wxString& key, const wxString& value) override {
        writes.push_back(key);
        return FakeApplication::configWriteString(key, value);
    }
    // Booleans are stored as the text "1" or "0", so reading "/General/AutoFind" back as a string
    // yields "0" after it is switched off.
    bool configWriteBool(const wxString& key, bool value) override {
        writes.push_back(key);
        return FakeApplication::configWriteString(key, value ? "1" : "0");
    }
    // One flush flag is recorded for each integer write; Save writes four integer keys, which is
    // why a full Save leaves four entries here. The value is stored as its decimal text, so 5
    // reads back as "5".
    bool configWriteInt(const wxString& key, int value, bool flush) override {
        writes.push_back(key);
        flushed.push_back(flush);
        return FakeApplication::configWriteString(key, wxString::Format("%d", value));
    }
    // Every removal attempt is recorded, the refused one too. For the name in stuckCert the &&
    // stops before the base call, so that file is never touched and false is returned.
    bool certRemove(const wxString& name) override {
        removed.push_back(name);
        return name != stuckCert && FakeApplication::certRemove(name);
    }
    // Keys of all writes since the last clear(), in order and with repeats.
    std::vector<wxString> writes;
    std::vector<bool> flushed;
    // Names passed to certRemove, relative to home, for example "vnxcerts/S1.pem".
    std::vector<wxString> removed;
    // The one certificate name whose removal fails; a test sets it before the restore.
    wxString stuckCert;
};

// The eight stored settings, in the order Save writes them.
const std::vector<wxString> kSavedKeys = {
    "/Settings/ClientId",
    "/General/AutoMinimize",
    "/General/HideUnathorized",
    "/General/AutoRegisterHubCert",
    "/Transport/KeepAlivePeriod",
    "/Transport/KeepAliveTimeout",
    "/General/AutoRefreshLookupPeriod",
    "/General/BonjourLookupTimeout",
};

// The five text fields of the dialog. Tests that snapshot their values rely on this order to pair
// each value with its field by index.
const char* const kTextFields[] = {"clientIdTextCtrl", "keepAlivePeriodTextCtrl",
                                   "keepAliveTimeoutTextCtrl", "settingsLookupPeriodTextCtrl",
                                   "settingsLookupWaitTextCtrl"};

// Looks a control up by its resource name. EXPECT rather than ASSERT is used because gtest's
// ASSERT macros can only be used in void functions; the name is attached to the failure message.
wxTextCtrl* field(wxDialog& d, const char* name) {
    wxTextCtrl* f = XRCCTRL(d, name, wxTextCtrl);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

wxCheckBox* box(wxDialog& d, const char* name) {
    wxCheckBox* b = XRCCTRL(d, name, wxCheckBox);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

wxButton* button(wxDialog& d, const char* name) {
    wxButton* b = XRCCTRL(d, name, wxButton);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// The settings dialog, answered while it is on screen.
ExpectedModal expectSettings(std::function<int(wxDialog&)> answer) {
    // Matches only the dialog whose window name is "settingsDialog". With whileShown set, the
    // answer runs while the dialog is on screen, so it can type into fields and click buttons
    // before returning a code.
    ExpectedModal e;
    e.description = "the settings dialog";
    e.matches = [](wxDialog& d) { return d.GetName() == "settingsDialog"; };
    e.answer = std::move(answer);
    e.whileShown = true;
    return e;
}

// The restore confirmation, answered on screen, with "Keep Client ID" set as
// given; a screenshot when named.
ExpectedModal expectRestore(int code, bool keepClientId, const char* screenshot = nullptr) {
    // Builds the matcher for the dialog named "restoreDefaultsDialog". Its answer checks the
    // caption, then sets the "Keep Client ID" box, and then returns code. wxID_OK confirms the
    // restore; wxID_CANCEL declines it.
    ExpectedModal e;
    e.description = "the restore defaults confirmation";
    e.matches = [](wxDialog& d) { return d.GetName() == "restoreDefaultsDialog"; };
    e.whileShown = true;
    e.answer = [code, keepClientId, screenshot](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Varnexa Manager");
        if (screenshot)
            saveScreenshot(&d, screenshot);
        wxCheckBox* keep = XRCCTRL(d, "keepUsersCheckBox", wxCheckBox);
        EXPECT_NE(keep, nullptr);
        if (keep) {
            // The box must start checked, so a test that passes true leaves it as it was and one
            // that passes false unchecks it.
            EXPECT_TRUE(keep->GetValue()) << "checked when first shown";
            keep->SetValue(keepClientId);
        }
        return code;
    };
    return e;
}

// Sends a key to target as a char-hook event, the way the dialog first sees keys. It returns
// whether the handlers called Skip. False means the dialog consumed the key, as it does with
// Ctrl+A on a text field. True means the key was passed on, as with Ctrl+A on a check box or with
// Escape.
bool keyWasSkipped(wxWindow* target, int code, bool control) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.m_controlDown = control;
    key.SetEventObject(target);
    target->ProcessWindowEvent(key);
    return key.GetSkipped();
}

class SettingsDialogTest : public GuiTest {
protected:
    // The user interface resource must load before any dialog is built. The application gets its
    // own temporary home, so its settings and certificate files start empty in every test.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(loadUserInterfaceResource());
        app = std::make_unique<RecordingApplication>(wxString::FromUTF8(home.path()));
        storeStartValues();
    }
    // Stores the start values and then clears both logs, so a test sees only the dialog's own
    // writes. The response wait, "HideUnathorized" and "AutoRegisterHubCert" are left unstored,
    // which is why the dialog shows their defaults ("4", off, on). "desk-7" is six characters
    // long, which gives the expected selection 0..6.
    void storeStartValues() {
        app->configWriteString("/Settings/ClientId", "desk-7");
        app->configWriteInt("/Transport/KeepAlivePeriod", 5, true);
        app->configWriteInt("/Transport/KeepAliveTimeout", 20, true);
        app->configWriteInt("/General/AutoRefreshLookupPeriod", 60, true);
        app->configWriteBool("/General/AutoMinimize", true);
        app->configWriteBool("/General/AutoFind", false);
        app->configWriteString("/Settings/KnownHubs", "hub1.example:18574");
        app->writes.clear();
        app->flushed.clear();
    }

    // Pending events are handled first, while the application still exists, because events the
    // dialog posts may read its configuration.
    void TearDown() override {
        pumpPending();
        app.reset();
        GuiTest::TearDown();
    }

    // Opens the dialog with `answer` running on screen.
    void run(std::function<int(wxDialog&)> answer) {
        // The expectation is declared before the controller, so it is in place when the controller
        // is constructed. Constructing the controller is all that is needed to show the dialog;
        // the function returns once it has closed.
        ModalExpectations modals{expectSettings(std::move(answer))};
        SettingsDialogController settings(frame(), app.get());
    }

    // The stored hub certificates and the client's own, as real files.
    void writeCertificates() {
        // mkdir fails if the folder already exists, so this runs at most once per test. notes.txt
        // is not a .pem file, and the client certificate sits outside vnxcerts; both let a test
        // check which files a restore removes.
        ASSERT_EQ(::mkdir(home.file("vnxcerts").c_str(), 0700), 0);
        for (const char* name : {"vnxcerts/S1.pem", "vnxcerts/S2.pem", "vnxcerts/stuck.pem",
                                 "vnxcerts/notes.txt", "vnx_client_cert.pem"})
            writeFile(home.file(name), "-----BEGIN CERTIFICATE-----\n");
    }

    // A temporary directory per test, used as the application's home for its settings and
    // certificates.
    TempDir home;
    std::unique_ptr<RecordingApplication> app;
};

TEST_F(SettingsDialogTest, ShowsTheStoredValuesAndAnUntouchedSaveStoresAndPostsNothing) {
    MessageRecorder recorder;
    run([](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Settings");
        wxTextCtrl* id = field(d, "clientIdTextCtrl");
        EXPECT_EQ(id->GetValue(), "desk-7");
        long from = 0, to = 0;
        id->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        // The field starts with its whole text selected: 0 to 6 for the six characters of
        // "desk-7".
        EXPECT_EQ(to, 6) << "the whole id selected";
        EXPECT_TRUE(box(d, "startMinimizedCheckBox")->GetValue());
        EXPECT_FALSE(box(d, "autofindHubsCheckBox")->GetValue());
        EXPECT_FALSE(box(d, "hideUnauthorizedHubsCheckBox")->GetValue());
        EXPECT_TRUE(box(d, "autoRegisterHubCertCheckBox")->GetValue()) << "default on";
        EXPECT_EQ(field(d, "keepAlivePeriodTextCtrl")->GetValue(), "5");
        EXPECT_EQ(field(d, "keepAliveTimeoutTextCtrl")->GetValue(), "20");
        EXPECT_EQ(field(d, "settingsLookupPeriodTextCtrl")->GetValue(), "60");
        EXPECT_EQ(field(d, "settingsLookupWaitTextCtrl")->GetValue(), "4") << "default";
        // A longer id cannot be typed.
        id->SetValue(wxString('x', 60));
        id->SetInsertionPointEnd();
        for (const char* typed : {"a", "b", "c", "d", "e"})
            id->WriteText(typed);
        EXPECT_EQ(id->GetValue(), wxString('x', 60) + "abc");
        // The stored id is put back, so Save sees no change at all.
        id->SetValue("desk-7");
        saveScreenshot(&d, "settings-dialog-setup");
        auto* notebook = XRCCTRL(d, "settingsNotebook", wxNotebook);
        EXPECT_NE(notebook, nullptr);
        if (notebook) {
            // Page 1 is the advanced page that holds the keep-alive fields.
            notebook->SetSelection(1);
            saveScreenshot(&d, "settings-dialog-advanced");
        }
        click(button(d, "settingsSaveButton"));
        return wxID_CANCEL;
    });
    pumpPending();
    // No key is written, not even one with an unchanged value.
    EXPECT_TRUE(app->writes.empty());
    EXPECT_EQ(recorder.count(EVT_TOGGLE_AUTO_FIND), 0u);
    EXPECT_EQ(recorder.count(EVT_CLIENT_ID_CHANGED), 0u);
    EXPECT_EQ(recorder.count(EVT_REFRESH), 0u);
}

// Every case starts from the stored values (id "desk-7", keep-alive 5 and
// 20, search period 60, response wait 4) and changes one field.
TEST_F(SettingsDialogTest, SaveStoresEntriesWithinTheirRanges) {
    const struct {
        const char* field;
        const char* typed;
        const char* key;
        const char* stored;
    } cases[] = {
        {"keepAlivePeriodTextCtrl", "05", "/Transport/KeepAlivePeriod", "5"},
        {"keepAlivePeriodTextCtrl", " 7 ", "/Transport/KeepAlivePeriod", "7"},
        {"keepAlivePeriodTextCtrl", "19", "/Transport/KeepAlivePeriod", "19"},
        {"keepAliveTimeoutTextCtrl", "3600", "/Transport/KeepAliveTimeout", "3600"},
        {"keepAliveTimeoutTextCtrl", "6", "/Transport/KeepAliveTimeout", "6"},
        {"settingsLookupPeriodTextCtrl", "1", "/General/AutoRefreshLookupPeriod", "1"},
        {"settingsLookupPeriodTextCtrl", "86400", "/General/AutoRefreshLookupPeriod", "86400"},
        {"settingsLookupWaitTextCtrl", "255", "/General/BonjourLookupTimeout", "255"},
        {"settingsLookupWaitTextCtrl", "1", "/General/BonjourLookupTimeout", "1"},
    };
    // Cases show that surrounding spaces and leading zeros are accepted and normalised: " 7 " is
    // stored as "7", and "05" as "5". The bounds 1 and 86400 for the search period, and 1 and 255
    // for the wait, are inclusive.
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString::Format("%s = \"%s\"", c.field, c.typed));
        // The start values are stored again for each case, because the previous case's Save
        // changed one of them.
        storeStartValues();
        MessageRecorder recorder;
        run([&](wxDialog& d) {
            field(d, c.field)->SetValue(c.typed);
            click(button(d, "settingsSaveButton"));
            return wxID_CANCEL;
        });
        pumpPending();
        // A single changed field makes Save write all eight keys, in the order listed in
        // kSavedKeys.
        EXPECT_EQ(app->writes, kSavedKeys) << "a change stores all eight";
        EXPECT_EQ(app->flushed, std::vector<bool>(4, true));
        EXPECT_EQ(app->configReadString(c.key, ""), c.stored);
        EXPECT_EQ(app->configReadString("/Settings/ClientId", ""), "desk-7");
        // The id is unchanged, so no client-id event is posted.
        EXPECT_EQ(recorder.count(EVT_CLIENT_ID_CHANGED), 0u);
        EXPECT_EQ(recorder.count(EVT_TOGGLE_AUTO_FIND), 0u);
    }
}

TEST_F(SettingsDialogTest, SaveRefusesOtherEntriesWithTheReasonAndStoresNothing) {
    const char* const period = "Keep-alive period:\nPlease enter a whole number from 1 to 600.";
    const char* const search = "Search period:\nPlease enter a whole number from 1 to 86400.";
    const char* const wait = "Response wait:\nPlease enter a whole number from 1 to 255.";
    // The timeout's lower bound follows the period: it is one more than the period. With a period
    // of 5 the range is 6..3600. Typing period 20 against the stored timeout 20 makes the range
    // 21..3600, and the refusal points to the timeout field. Signs, decimals, suffixes, empty text
    // and values too large for any integer are all refused.
    const struct {
        const char* field;
        const char* typed;
        const char* faulty;  // the field the refusal is about
        const char* refusal;
    } cases[] = {
        {"clientIdTextCtrl", "", "clientIdTextCtrl", "The Client ID must not be empty."},
        {"keepAlivePeriodTextCtrl", "0", "keepAlivePeriodTextCtrl", period},
        {"keepAlivePeriodTextCtrl", "601", "keepAlivePeriodTextCtrl", period},
        {"keepAlivePeriodTextCtrl", "3.5", "keepAlivePeriodTextCtrl", period},
        // A timeout not above the period is refused, whichever was typed.
        {"keepAlivePeriodTextCtrl", "20", "keepAliveTimeoutTextCtrl",
         "Keep-alive timeout:\nPlease enter a whole number from 21 to 3600."},
        {"keepAliveTimeoutTextCtrl", "5", "keepAliveTimeoutTextCtrl",
         "Keep-alive timeout:\nPlease enter a whole number from 6 to 3600."},
        {"keepAliveTimeoutTextCtrl", "3601", "keepAliveTimeoutTextCtrl",
         "Keep-alive timeout:\nPlease enter a whole number from 6 to 3600."},
        {"settingsLookupPeriodTextCtrl", "86401", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "abc", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "12s", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "-5", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "+5", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "", "settingsLookupPeriodTextCtrl", search},
        {"settingsLookupPeriodTextCtrl", "99999999999999999999", "settingsLookupPeriodTextCtrl",
         search},
        {"settingsLookupWaitTextCtrl", "256", "settingsLookupWaitTextCtrl", wait},
        {"settingsLookupWaitTextCtrl", "0", "settingsLookupWaitTextCtrl", wait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString::Format("%s = \"%s\"", c.field, c.typed));
        // Only the write log is cleared, because a refused Save stores nothing and the start
        // values stay as they were.
        app->writes.clear();
        MessageRecorder recorder;
        wxString shown, caption;
        run([&](wxDialog& d) {
            field(d, c.field)->SetValue(c.typed);
            {
                // The message box expectation is scoped around the click, so it matches only the
                // box raised by this Save and records its text and caption.
                ModalExpectations refusal{expectMessageBox(wxID_OK, &shown, &caption)};
                click(button(d, "settingsSaveButton"));
            }
            EXPECT_TRUE(d.IsModal()) << "still open";
            // The field at fault is shown, focused and selected.
            wxTextCtrl* faulty = field(d, c.faulty);
            EXPECT_EQ(wxWindow::FindFocus(), faulty);
            auto* notebook = XRCCTRL(d, "settingsNotebook", wxNotebook);
            // The notebook has switched to the page that contains the field at fault. For example,
            // a keep-alive refusal shows page 1.
            EXPECT_TRUE(notebook && notebook->GetCurrentPage()->IsDescendant(faulty));
            long from = -1, to = -1;
            faulty->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            // The field's whole text is selected, from 0 to its last position, so that typing
            // replaces it.
            EXPECT_EQ(to, faulty->GetLastPosition());
            return wxID_CANCEL;
        });
        pumpPending();
        EXPECT_EQ(shown, c.refusal);
        EXPECT_EQ(caption, "Varnexa Manager");
        EXPECT_TRUE(app->writes.empty());
        // A refused Save posts no message of any kind.
        EXPECT_TRUE(recorder.all().empty());
    }
}

TEST_F(SettingsDialogTest, OnlyTheAutoFindBoxPostsAFlipAndRewritesTheOthers) {
    MessageRecorder recorder;
    run([](wxDialog& d) {
        box(d, "autofindHubsCheckBox")->SetValue(true);
        click(button(d, "settingsSaveButton"));
        return wxID_CANCEL;
    });
    // The toggle is posted rather than handled at once, so the test waits for it to arrive.
    ASSERT_TRUE(recorder.waitFor(EVT_TOGGLE_AUTO_FIND));
    EXPECT_EQ(app->writes, kSavedKeys);
    // Save does not write "/General/AutoFind" itself; the value stays false and is left to
    // whatever handles the toggle.
    EXPECT_FALSE(app->configReadBool("/General/AutoFind", true)) << "left to the switch";
    EXPECT_EQ(app->configReadString("/Transport/KeepAlivePeriod", ""), "5");
    EXPECT_EQ(recorder.count(EVT_CLIENT_ID_CHANGED), 0u);
}

TEST_F(SettingsDialogTest, ANewClientIdIsStoredBeforeTheChangeAndTheRefreshArePosted) {
    // Only these two event types are recorded, so the count of two below leaves out unrelated
    // traffic.
    MessageRecorder recorder({EVT_CLIENT_ID_CHANGED, EVT_REFRESH});
    wxString storedWhenPosted;
    BusBindings bindings;
    // This handler reads the stored id at the moment the event is handled. Skip lets the recorder
    // see the event as well.
    bindings.bind(EVT_CLIENT_ID_CHANGED, [&](wxThreadEvent& event) {
        storedWhenPosted = app->configReadString("/Settings/ClientId", "");
        event.Skip();
    });
    run([](wxDialog& d) {
        field(d, "clientIdTextCtrl")->SetValue("desk-8");
        click(button(d, "settingsSaveButton"));
        return wxID_CANCEL;
    });
    // The refresh is posted second, so once it has arrived both events are in the recorder.
    ASSERT_TRUE(recorder.waitFor(EVT_REFRESH));
    const auto order = recorder.all();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].id, EVT_CLIENT_ID_CHANGED);
    EXPECT_EQ(order[1].id, EVT_REFRESH);
    EXPECT_EQ(storedWhenPosted, "desk-8");
    EXPECT_EQ(app->writes, kSavedKeys);
}

TEST_F(SettingsDialogTest, EscapeAndCancelStoreNothingAndCtrlASelectsTheFocusedField) {
    const struct {
        const char* how;
        std::function<void(wxDialog&)> close;
    } ways[] = {
        {"Cancel", [](wxDialog& d) { click(button(d, "settingsCancelButton")); }},
        {"Escape",
         [](wxDialog& d) {
             // The char hook lets Escape through, and the dialog is closed by that alone, as the
             // check that it is no longer modal shows.
             EXPECT_TRUE(keyWasSkipped(field(d, "clientIdTextCtrl"), WXK_ESCAPE, false));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        app->writes.clear();
        MessageRecorder recorder;
        run([&](wxDialog& d) {
            field(d, "clientIdTextCtrl")->SetValue("changed");
            box(d, "autofindHubsCheckBox")->SetValue(true);
            field(d, "keepAlivePeriodTextCtrl")->SetValue("9");
            // All selections are cleared first, so the check below sees only what Ctrl+A selected.
            for (const char* name : kTextFields)
                field(d, name)->SetSelection(0, 0);
            // The display keeps one selection: the focused field's alone.
            EXPECT_FALSE(keyWasSkipped(field(d, "keepAlivePeriodTextCtrl"), 'A', true));
            for (const char* name : kTextFields) {
                long from = -1, to = -1;
                field(d, name)->GetSelection(&from, &to);
                if (std::string(name) == "keepAlivePeriodTextCtrl") {
                    EXPECT_EQ(from, 0) << name;
                    EXPECT_EQ(to, field(d, name)->GetLastPosition()) << name;
                } else {
                    EXPECT_EQ(from, to) << name;
                }
            }
            // A check box keeps the key.
            EXPECT_TRUE(keyWasSkipped(box(d, "autofindHubsCheckBox"), 'A', true));
            // Only A is handled with Control; Ctrl+B is passed on.
            EXPECT_TRUE(keyWasSkipped(field(d, "keepAlivePeriodTextCtrl"), 'B', true));
            way.close(d);
            EXPECT_FALSE(d.IsModal());
            return wxID_CANCEL;
        });
        pumpPending();
        // Neither way of closing stores anything, even though three fields were changed.
        EXPECT_TRUE(app->writes.empty());
        EXPECT_EQ(recorder.count(EVT_TOGGLE_AUTO_FIND), 0u);
        EXPECT_EQ(recorder.count(EVT_CLIENT_ID_CHANGED), 0u);
    }
}

// As a user types it: "123", Ctrl+A and "9" leave "9", in whichever field
// has the focus; the other fields keep their texts.
TEST_F(SettingsDialogTest, CtrlAThenAKeyReplacesTheFocusedFieldsText) {
    const struct {
        const char* field;
        int page;
    } cases[] = {{"clientIdTextCtrl", 0}, {"keepAlivePeriodTextCtrl", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        run([&](wxDialog& d) {
            XRCCTRL(d, "settingsNotebook", wxNotebook)->SetSelection(c.page);
            wxTextCtrl* typed = field(d, c.field);
            std::vector<wxString> others;
            // Values are snapshotted before typing, in kTextFields order, so index i pairs each
            // value with its field.
            for (const char* name : kTextFields)
                others.push_back(field(d, name)->GetValue());
            EXPECT_EQ(typeOverSelectAll(typed), "9");
            for (size_t i = 0; i < std::size(kTextFields); ++i) {
                // The typed field is skipped by comparing pointers; only the other four must keep
                // their text.
                if (field(d, kTextFields[i]) != typed) {
                    EXPECT_EQ(field(d, kTextFields[i])->GetValue(), others[i]) << kTextFields[i];
                }
            }
            click(button(d, "settingsCancelButton"));
            return wxID_CANCEL;
        });
    }
}

TEST_F(SettingsDialogTest, RestoreAnsweredWithCancelChangesNothing) {
    writeCertificates();
    // A snapshot of every configuration entry, compared after the declined restore.
    const auto before = app->entries();
    MessageRecorder recorder;
    run([](wxDialog& d) {
        ModalExpectations restore{expectRestore(wxID_CANCEL, false)};
        click(button(d, "settingsDefaultsButton"));
        // Declining the restore leaves the fields as they were.
        EXPECT_EQ(field(d, "clientIdTextCtrl")->GetValue(), "desk-7");
        EXPECT_EQ(field(d, "keepAlivePeriodTextCtrl")->GetValue(), "5");
        click(button(d, "settingsCancelButton"));
        return wxID_CANCEL;
    });
    pumpPending();
    EXPECT_EQ(app->entries(), before);
    // certRemove was never called, and the files are still on disk.
    EXPECT_TRUE(app->removed.empty());
    EXPECT_TRUE(fileExists(home.file("vnxcerts/S1.pem")));
    EXPECT_TRUE(fileExists(home.file("vnx_client_cert.pem")));
    EXPECT_EQ(recorder.count(EVT_AUTO_FIND_OFF), 0u);
}

// With auto-find on, a confirmed restore followed by Save leaves it off once
// and for all, whatever Save compares afterwards.
TEST_F(SettingsDialogTest, RestoreKeepingTheClientIdThenSaveLeavesOnlyTheIdAndAutoFindOff) {
    writeCertificates();
    // The name matches the relative form that certRemove receives, so only this file's removal
    // fails.
    app->stuckCert = "vnxcerts/stuck.pem";
    AutoFindSwitch autoFind(*app);
    BusBindings bindings;
    autoFind.bindEvents(bindings);
    // Auto-find is switched on through the switch and its events are handled before the log is
    // cleared. That way the dialog opens with the box checked, and only the dialog's writes are
    // recorded.
    autoFind.set(true);
    pumpPending();
    app->writes.clear();
    MessageRecorder recorder({EVT_LOOKUP_STATE_CONTROL, EVT_TOGGLE_AUTO_FIND, EVT_AUTO_FIND_OFF,
                              EVT_CLIENT_ID_CHANGED, EVT_REFRESH});
    LogCapture log;
    run([&](wxDialog& d) {
        EXPECT_TRUE(box(d, "autofindHubsCheckBox")->GetValue());
        // The box is changed before the restore, to show that the restore resets it.
        box(d, "hideUnauthorizedHubsCheckBox")->SetValue(true);
        {
            ModalExpectations restore{expectRestore(wxID_OK, true, "restore-defaults-dialog")};
            click(button(d, "settingsDefaultsButton"));
        }
        // The restore turns auto-find off while the dialog is still open. The lookup command it
        // causes is handled before the dialog closes.
        EXPECT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL)) << "handled while open";
        EXPECT_EQ(field(d, "clientIdTextCtrl")->GetValue(), "desk-7");
        EXPECT_FALSE(box(d, "startMinimizedCheckBox")->GetValue());
        EXPECT_FALSE(box(d, "autofindHubsCheckBox")->GetValue());
        EXPECT_FALSE(box(d, "hideUnauthorizedHubsCheckBox")->GetValue());
        EXPECT_TRUE(box(d, "autoRegisterHubCertCheckBox")->GetValue());
        EXPECT_EQ(field(d, "settingsLookupPeriodTextCtrl")->GetValue(), "30");
        EXPECT_EQ(field(d, "settingsLookupWaitTextCtrl")->GetValue(), "4");
        // The restore fills in defaults that differ from the stored values: keep-alive 3 and 10
        // instead of 5 and 20, and a search period of 30 instead of 60.
        EXPECT_EQ(field(d, "keepAlivePeriodTextCtrl")->GetValue(), "3");
        EXPECT_EQ(field(d, "keepAliveTimeoutTextCtrl")->GetValue(), "10");
        saveScreenshot(&d, "settings-dialog-after-restore");
        // The auto-find box now matches the switch, which is off, so this Save posts no toggle.
        click(button(d, "settingsSaveButton"));
        return wxID_CANCEL;
    });
    pumpPending();
    // Of the entries stored before only the client id remains, with the
    // switch's own record that finding is off.
    const std::map<wxString, wxString> expected = {{"/Settings/ClientId", "desk-7"},
                                                   {"/General/AutoFind", "0"}};
    // The restore removed the other stored entries, "/Settings/KnownHubs" among them, and Save
    // stored none of its keys other than the kept id.
    EXPECT_EQ(app->entries(), expected);
    EXPECT_FALSE(autoFind.isOn());
    const auto commands = recorder.payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL);
    // Exactly one lookup command was sent, a stop, from the switch going off.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, LOOKUP_STOP);
    EXPECT_EQ(recorder.count(EVT_TOGGLE_AUTO_FIND), 0u);
    EXPECT_EQ(recorder.count(EVT_CLIENT_ID_CHANGED), 0u);
    // Every "*.pem" under vnxcerts is gone but the one that cannot go, which
    // is logged; the client certificate and other files stay.
    EXPECT_FALSE(fileExists(home.file("vnxcerts/S1.pem")));
    EXPECT_FALSE(fileExists(home.file("vnxcerts/S2.pem")));
    EXPECT_TRUE(fileExists(home.file("vnxcerts/stuck.pem")));
    EXPECT_TRUE(fileExists(home.file("vnxcerts/notes.txt")));
    EXPECT_TRUE(fileExists(home.file("vnx_client_cert.pem")));
    // The failed removal is logged at message level, with the relative file name.
    EXPECT_TRUE(log.contains(wxLOG_Message, "Can't delete cert file: vnxcerts/stuck.pem"))
        << log.text();
}

TEST_F(SettingsDialogTest, RestoreWithoutTheClientIdAsksForANewOneBeforeSaving) {
    writeCertificates();
    // Auto-find toggles are recorded too, so the exact count of three below also shows that none
    // were posted.
    MessageRecorder recorder({EVT_CLIENT_ID_CHANGED, EVT_REFRESH, EVT_TOGGLE_AUTO_FIND});
    wxString refusal;
    run([&](wxDialog& d) {
        {
            ModalExpectations restore{expectRestore(wxID_OK, false)};
            click(button(d, "settingsDefaultsButton"));
        }
        // A restore without the id posts the client-id change at once, while the dialog is still
        // open.
        EXPECT_TRUE(recorder.waitFor(EVT_CLIENT_ID_CHANGED)) << "before the dialog closes";
        // When the id is not kept, the client certificate is deleted too; in the restore that kept
        // the id, it stayed.
        EXPECT_FALSE(fileExists(home.file("vnx_client_cert.pem")));
        EXPECT_EQ(field(d, "clientIdTextCtrl")->GetValue(), "");
        {
            // The emptied id makes the first Save fail. Its refusal is recorded, and focus returns
            // to the id field.
            ModalExpectations refused{expectMessageBox(wxID_OK, &refusal)};
            click(button(d, "settingsSaveButton"));
        }
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), field(d, "clientIdTextCtrl"));
        field(d, "clientIdTextCtrl")->SetValue("desk-9");
        click(button(d, "settingsSaveButton"));
        return wxID_CANCEL;
    });
    EXPECT_EQ(refusal, "The Client ID must not be empty.");
    ASSERT_TRUE(recorder.waitFor(EVT_REFRESH));
    const auto order = recorder.all();
    // The three events are: the change posted by the restore, the change posted by the second
    // Save, and that Save's refresh.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].id, EVT_CLIENT_ID_CHANGED);
    EXPECT_EQ(order[1].id, EVT_CLIENT_ID_CHANGED);
    EXPECT_EQ(order[2].id, EVT_REFRESH);
    EXPECT_EQ(app->configReadString("/Settings/ClientId", ""), "desk-9");
    // Because the id changed, Save stored all eight keys, so the restored default period 3 is now
    // stored too.
    EXPECT_EQ(app->configReadString("/Transport/KeepAlivePeriod", ""), "3");
    // The known hubs were removed by the restore and are not written back by Save.
    EXPECT_FALSE(app->has("/Settings/KnownHubs"));
    EXPECT_FALSE(fileExists(home.file("vnxcerts/S1.pem")));
}

// Reuses the window-commands fixture, with its application, view and command dispatch.
class PreferencesCommandTest : public WindowCommandsTest {};

TEST_F(PreferencesCommandTest, ThePreferencesCommandOpensTheDialogOverTheWindow) {
    // The stored timeout is 10, so the period, which must be lower, still accepts the 45 typed
    // below.
    app->configWriteInt("/Transport/KeepAliveTimeout", 10, true);
    view().frame()->Show();
    ASSERT_TRUE(waitShown(view().frame()));
    {
        // The expectation is in place before the command runs, because the dialog is shown from
        // inside the command.
        ModalExpectations modals{expectSettings([this](wxDialog& d) {
            EXPECT_EQ(d.GetParent(), view().frame());
            // The id comes from the fixture's application.
            EXPECT_EQ(field(d, "clientIdTextCtrl")->GetValue(), "test-client");
            field(d, "keepAliveTimeoutTextCtrl")->SetValue("45");
            saveScreenshot(&d, "settings-dialog-from-menu");
            click(button(d, "settingsSaveButton"));
            return wxID_CANCEL;
        })};
        // Dispatches the menu item by its resource name. The dialog runs and closes within this
        // call, before the scope ends.
        command("menuItemPref");
    }
    // The typed 45 is stored as an integer and read back as one.
    EXPECT_EQ(app->configReadInt("/Transport/KeepAliveTimeout", 0), 45);
    EXPECT_EQ(app->configReadString("/Settings/ClientId", ""), "test-client");
}

}  // namespace
