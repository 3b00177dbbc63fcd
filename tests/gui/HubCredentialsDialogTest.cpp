// The hub certificates dialog, opened from the window's menu, against real
// pin files in a temporary configuration folder (written and removed through
// the same file operations the program uses).

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/CertFiles.h"
#include "core/Language.h"
#include "gui/GUIController.h"
#include "gui/HubCredentialsDialogController.h"
#include "gui/MainWindowView.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/simhub/SimCertificate.h"

using namespace testing_support;

namespace {

// The program's certificate file operations in a temporary folder.
class PinApplication : public PeerApplication {
public:
    using PeerApplication::PeerApplication;
    wxString certList(const wxString& folder) override {
        return listCertFiles(getConfigFolder(), folder);
    }
    bool certAdd(const wxString& name, const wxString& contents) override {
        return addCertFile(getConfigFolder(), name, contents);
    }
    bool certRemove(const wxString& name) override {
        return removeCertFile(getConfigFolder(), name);
    }
};

const simhub::SimCertificate& firstCertificate() {
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "first");
    return certificate;
}

const simhub::SimCertificate& secondCertificate() {
    static const simhub::SimCertificate certificate = simhub::makeSimCertificate(2048, "second");
    return certificate;
}

// The dialog's controls, found as the controller finds them.
struct Controls {
    explicit Controls(wxDialog& d)
        : serial(XRCCTRL(d, "serialNumberTextCtrl", wxTextCtrl)),
          list(XRCCTRL(d, "hubCertListBox", wxListBox)),
          status(XRCCTRL(d, "updateStatusStaticText", wxStaticText)),
          add(XRCCTRL(d, "addButton", wxButton)),
          remove(XRCCTRL(d, "removeButton", wxButton)),
          close(dynamic_cast<wxButton*>(d.FindWindow(wxID_OK))) {}

    std::vector<wxString> entries() const {
        std::vector<wxString> out;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetString(i));
        return out;
    }

    wxTextCtrl* serial;
    wxListBox* list;
    wxStaticText* status;
    wxButton* add;
    wxButton* remove;
    wxButton* close;
};

// The file chooser's answer: the chosen path, or cancel when empty. The
// toolkit's chooser takes a path only while it is on screen, and selects it
// once it has read the path's folder.
// `chosen` runs once the path is selected.
ExpectedModal choose(const std::string& path, std::function<void()> chosen = {}) {
    return expectModalShown<wxFileDialog>([path, chosen](wxFileDialog& chooser) {
        EXPECT_EQ(chooser.GetMessage(), "Choose a credential file");
        EXPECT_EQ(chooser.GetWildcard(), "PEM files (*.pem)|*.pem|All files (*.*)|*.*");
        EXPECT_TRUE(chooser.HasFlag(wxFD_OPEN));
        if (path.empty())
            return wxID_CANCEL;
        const wxString wanted = wxString::FromUTF8(path);
        chooser.SetPath(wanted);
        EXPECT_TRUE(pumpUntil([&] { return chooser.GetPath() == wanted; })) << path;
        if (chosen)
            chosen();
        return wxID_OK;
    });
}

// A click of the mouse on the list's entry, through the display.
void clickEntry(wxListBox* list, int entry) {
    wxPoint at(8, 0);
    while (at.y < list->GetClientSize().y && list->HitTest(at) != entry)
        at.y += 2;
    ASSERT_EQ(list->HitTest(at), entry) << "the entry is not shown";
    wxUIActionSimulator mouse;
    mouse.MouseMove(list->ClientToScreen(at + wxPoint(0, 3)));
    settleWindows();
    mouse.MouseClick();
}

class HubCredentialsDialogTest : public GuiTest {
protected:
    // The language the window's layout is loaded in.
    explicit HubCredentialsDialogTest(const char* language = "EN-US") : language_(language) {}

    void SetUp() override {
        GuiTest::SetUp();
        setLanguage(language_);
        app = std::make_unique<PinApplication>(wxString::FromUTF8(home.path()));
        app->configWriteString("/Settings/ClientId", "test-client");
        window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
        ASSERT_TRUE(window->hasFrame());
        std::filesystem::create_directory(pinFolder());
    }

    void TearDown() override {
        if (window) {
            window->stop();
            window.reset();
        }
        settleWindows();
        app.reset();
        GuiTest::TearDown();
    }

    std::string pinFolder() const { return home.file("vnxcerts"); }
    std::string pin(const std::string& serial) const { return pinFolder() + "/" + serial + ".pem"; }
    std::vector<std::string> pinFiles() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(pinFolder()))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator(pinFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file outside the configuration folder for the chooser to pick.
    std::string chosenFile(const std::string& name, const std::string& contents) {
        const std::string path = home.file(name);
        writeFile(path, contents);
        return path;
    }

    // Opens the dialog from the menu; `steps` runs while it is on screen,
    // after which the test closes it with its close button.
    void runDialog(const std::function<void(wxDialog&, Controls&)>& steps) {
        bool ran = false;
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            ran = true;
            EXPECT_EQ(d.GetName(), "addHubCredentials");
            Controls controls(d);
            steps(d, controls);
            if (d.IsModal())
                click(controls.close);
            return wxID_CANCEL;  // not used: the dialog has ended
        })};
        wxCommandEvent event(wxEVT_MENU, XRCID("menuEnterHubCredentials"));
        event.SetEventObject(window->view().frame());
        window->view().frame()->GetEventHandler()->ProcessEvent(event);
        EXPECT_TRUE(ran);
    }

    // Types into the serial field as the user does (each change reaches
    // the dialog).
    static void type(Controls& c, const wxString& text) { c.serial->SetValue(text); }

    TempDir home;
    std::unique_ptr<PinApplication> app;
    std::unique_ptr<GUIController> window;

private:
    const char* language_;
};

TEST_F(HubCredentialsDialogTest, TheFieldDecidesTheButtonsAndTheStatusLine) {
    writeFile(pin("ABC"), firstCertificate().certificatePem);
    writeFile(pin("Hub-2"), firstCertificate().certificatePem);
    writeFile(pinFolder() + "/notes.txt", "not a pin");
    runDialog([&](wxDialog& d, Controls& c) {
        EXPECT_EQ(c.entries(), (std::vector<wxString>{"ABC", "Hub-2"}));
        EXPECT_EQ(c.serial->GetValue(), "");
        EXPECT_FALSE(c.add->IsEnabled());
        EXPECT_FALSE(c.remove->IsEnabled());
        EXPECT_EQ(c.status->GetLabel(), "Select or type serial number.");
        saveScreenshot(&d, "hub-certificates");

        struct Case {
            const char* typed;
            bool addEnabled;
            const char* addLabel;
            bool removeEnabled;
            const char* status;
        };
        const Case cases[] = {
            {"ABC", true, "&Update", true, "Update/remove certificate file."},
            // Pin files differ by letter case, as the connection names them.
            {"abc", true, "&Add", false, "Add certificate file."},
            {"ABC.pem", true, "&Update", true, "Update/remove certificate file."},
            {"ABC.PEM", true, "&Update", true, "Update/remove certificate file."},
            {"Hub-2", true, "&Update", true, "Update/remove certificate file."},
            // Emptied: both off, the add button naming no pin to update.
            {"", false, "&Add", false, "Select or type serial number."},
            {"new hub", true, "&Add", false, "Add certificate file."},
        };
        for (const Case& k : cases) {
            type(c, k.typed);
            EXPECT_EQ(c.add->IsEnabled(), k.addEnabled) << k.typed;
            EXPECT_EQ(c.add->GetLabel(), k.addLabel) << k.typed;
            EXPECT_EQ(c.remove->IsEnabled(), k.removeEnabled) << k.typed;
            EXPECT_EQ(c.status->GetLabel(), k.status) << k.typed;
        }

        // Choosing an entry with the mouse fills the field.
        clickEntry(c.list, 1);
        EXPECT_TRUE(pumpUntil([&] { return c.serial->GetValue() == "Hub-2"; }))
            << c.serial->GetValue();
        EXPECT_EQ(c.list->GetStringSelection(), "Hub-2");
        EXPECT_TRUE(c.remove->IsEnabled());
        EXPECT_EQ(c.status->GetLabel(), "Update/remove certificate file.");
    });
}

// In a translated window the add button keeps the layout's label whenever
// it adds; Return does what the status line names: with a serial typed the
// add button is the default, without one the close button.
class HubCredentialsInFrenchTest : public HubCredentialsDialogTest {
protected:
    HubCredentialsInFrenchTest() : HubCredentialsDialogTest("FR-FR") {}
};

TEST_F(HubCredentialsInFrenchTest, TheAddButtonKeepsItsLabelAndReturnActsAsTheStatusSays) {
    writeFile(pin("ABC"), firstCertificate().certificatePem);
    runDialog([&](wxDialog& d, Controls& c) {
        EXPECT_EQ(c.remove->GetLabel(), "&Supprimer");
        const struct {
            const char* typed;
            const char* addLabel;
            bool addIsDefault;
        } cases[] = {
            {"", "&Ajouter", false}, {"HUBQ-77", "&Ajouter", true}, {"ABC", "&Update", true},
            {"", "&Ajouter", false}, {"HUBQ-77", "&Ajouter", true},
        };
        for (const auto& k : cases) {
            type(c, k.typed);
            EXPECT_EQ(c.add->GetLabel(), k.addLabel) << k.typed;
            EXPECT_EQ(d.GetDefaultItem(), k.addIsDefault ? c.add : c.close) << k.typed;
        }
        saveScreenshot(&d, "hub-certificates-fr-add");
    });
}

TEST_F(HubCredentialsDialogTest, AddingThenUpdatingWritesThePinTheConnectionReads) {
    const std::string first = chosenFile("first.pem", firstCertificate().certificatePem);
    const std::string second = chosenFile("second.crt", secondCertificate().certificatePem);
    runDialog([&](wxDialog& d, Controls& c) {
        type(c, "Hub-7");
        {
            ModalExpectations chooser{choose(first)};
            click(c.add);
        }
        EXPECT_EQ(readFile(pin("Hub-7")), firstCertificate().certificatePem);
        EXPECT_EQ(c.entries(), std::vector<wxString>{"Hub-7"});
        EXPECT_EQ(c.list->GetStringSelection(), "Hub-7");
        EXPECT_EQ(c.status->GetLabel(), "Cert saved for Hub 'Hub-7'.");
        EXPECT_EQ(c.add->GetLabel(), "&Update");
        EXPECT_TRUE(c.remove->IsEnabled());
        saveScreenshot(&d, "hub-certificates-saved");

        // The ".pem" ending names the same pin: it is replaced, still one entry.
        type(c, "Hub-7.pem");
        {
            ModalExpectations chooser{choose(second)};
            click(c.add);
        }
        EXPECT_EQ(readFile(pin("Hub-7")), secondCertificate().certificatePem);
        EXPECT_EQ(c.entries(), std::vector<wxString>{"Hub-7"});
        EXPECT_EQ(c.serial->GetValue(), "Hub-7");
    });
    // Written through a temporary file and a rename: nothing else is left.
    EXPECT_EQ(pinFiles(), std::vector<std::string>{"Hub-7.pem"});
}

TEST_F(HubCredentialsDialogTest, OnlyAPemCertificateWithinTheLimitIsStored) {
    const std::string pem = firstCertificate().certificatePem;
    const long limit = HubCredentialsDialogController::kMaxCertificateFileSize;
    // A certificate with text before it, padded to an exact size.
    auto padded = [&](long size) {
        return std::string(static_cast<size_t>(size) - pem.size() - 1, 'x') + "\n" + pem;
    };
    struct Case {
        const char* what;
        std::string file;    // the chosen path
        const char* status;  // expected status line ("%s": the chosen path)
        bool stored;
        bool vanishes = false;  // removed between choosing and reading
    };
    const Case cases[] = {
        {"exactly the limit", chosenFile("limit.pem", padded(limit)), "Cert saved for Hub 'S1'.",
         true},
        {"one byte over", chosenFile("over.pem", padded(limit + 1)), "Can't load certificate '%s'.",
         false},
        {"gone once chosen", chosenFile("gone.pem", pem), "Can't open certificate '%s'.", false,
         true},
        {"not a certificate", chosenFile("key.pem", firstCertificate().keyPem),
         "No PEM certificate in '%s'.", false},
        {"plain text", chosenFile("notes.txt", "hello\n"), "No PEM certificate in '%s'.", false},
    };
    runDialog([&](wxDialog&, Controls& c) {
        for (const Case& k : cases) {
            std::filesystem::remove(pin("S1"));
            type(c, "S1");
            LogCapture log;
            {
                const std::string file = k.file;
                ModalExpectations chooser{
                    choose(k.file, [&] { k.vanishes&& std::filesystem::remove(file); })};
                click(c.add);
            }
            const wxString status = wxString::Format(k.status, wxString::FromUTF8(k.file));
            EXPECT_EQ(c.status->GetLabel(), status) << k.what;
            EXPECT_EQ(fileExists(pin("S1")), k.stored) << k.what;
            if (!k.stored) {
                EXPECT_TRUE(log.contains(wxLOG_Error, status)) << k.what << log.text();
            }
        }

        // A cancelled chooser changes nothing, not even the status line.
        type(c, "S2");
        c.status->SetLabel("before");
        {
            ModalExpectations chooser{choose("")};
            click(c.add);
        }
        EXPECT_EQ(c.status->GetLabel(), "before");
        EXPECT_FALSE(fileExists(pin("S2")));
    });
}

TEST_F(HubCredentialsDialogTest, SerialsThatNameNoPinAreRefusedBeforeAnyFileIsTouched) {
    const std::string outside = home.file("evil.pem");
    writeFile(outside, "keep");
    runDialog([&](wxDialog&, Controls& c) {
        for (const char* serial : {"../evil", "a b", ".hidden", "x/y", "tab\there"}) {
            LogCapture log;
            type(c, serial);
            click(c.add);  // no chooser comes
            EXPECT_TRUE(c.status->GetLabel().Contains("is not a hub serial number")) << serial;
            EXPECT_TRUE(log.contains(wxLOG_Error, "is not a hub serial number")) << serial;
        }
        // A listed entry whose file name is no plain serial cannot be removed
        // here either.
        type(c, "../evil");
        c.remove->Enable(true);
        click(c.remove);
    });
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_EQ(pinFiles(), std::vector<std::string>{});
}

TEST_F(HubCredentialsDialogTest, RemovingDeletesExactlyThatPin) {
    writeFile(pin("ABC"), firstCertificate().certificatePem);
    writeFile(pin("abc"), secondCertificate().certificatePem);
    writeFile(pin("Gone"), firstCertificate().certificatePem);
    runDialog([&](wxDialog&, Controls& c) {
        EXPECT_EQ(c.entries(), (std::vector<wxString>{"abc", "ABC", "Gone"}));
        type(c, "abc");
        click(c.remove);
        EXPECT_EQ(c.entries(), (std::vector<wxString>{"ABC", "Gone"}));
        EXPECT_EQ(c.serial->GetValue(), "");
        EXPECT_FALSE(c.remove->IsEnabled());

        // A pin deleted meanwhile: the failure is logged, the dialog stays.
        std::filesystem::remove(pin("Gone"));
        type(c, "Gone");
        LogCapture log;
        click(c.remove);
        EXPECT_TRUE(log.contains(wxLOG_Error, "Can't remove vnxcerts/Gone.pem")) << log.text();
        EXPECT_EQ(c.serial->GetValue(), "Gone");
        EXPECT_EQ(c.entries(), (std::vector<wxString>{"ABC", "Gone"}));
    });
    EXPECT_EQ(pinFiles(), std::vector<std::string>{"ABC.pem"});
    EXPECT_EQ(readFile(pin("ABC")), firstCertificate().certificatePem);
}

TEST_F(HubCredentialsDialogTest, WithoutThePinFolderNothingIsStored) {
    std::filesystem::remove(pinFolder());
    const std::string chosen = chosenFile("first.pem", firstCertificate().certificatePem);
    runDialog([&](wxDialog&, Controls& c) {
        EXPECT_EQ(c.entries(), std::vector<wxString>{});
        type(c, "S1");
        ModalExpectations chooser{choose(chosen)};
        click(c.add);
        EXPECT_EQ(c.status->GetLabel(), "Can't store certificate 'vnxcerts/S1.pem'.");
    });
    EXPECT_FALSE(std::filesystem::exists(pinFolder()));
}

TEST_F(HubCredentialsDialogTest, ClosingRightAwayChangesNothing) {
    writeFile(pin("ABC"), firstCertificate().certificatePem);
    // From the title bar's close box.
    runDialog([](wxDialog& d, Controls&) {
        d.Close();
        EXPECT_FALSE(d.IsModal());
    });
    EXPECT_EQ(pinFiles(), std::vector<std::string>{"ABC.pem"});
    EXPECT_EQ(readFile(pin("ABC")), firstCertificate().certificatePem);
}

// The dialog as a keyboard user meets it, under a window manager: opened
// with its key from the started window and driven by typed keys.
class HubCredentialsUnderAManagerTest : public UnderAManager<HubCredentialsDialogTest> {
protected:
    void SetUp() override {
        UnderAManager::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeFile(pin("VX02-00A1"), firstCertificate().certificatePem);
        writeFile(pin("VX02-00B2"), firstCertificate().certificatePem);
        window->start();
        ASSERT_TRUE(waitShown(window->view().frame()));
        ASSERT_TRUE(pumpUntil([this] { return window->view().frame()->IsActive(); }));
    }

    // Opens the dialog with its key (Ctrl+C); `steps` run once the keys are
    // in the serial field, then Escape closes the dialog.
    void withDialogFromKeys(const std::function<void(wxDialog&, Controls&)>& steps) {
        bool closed = false;
        ModalExpectations modals{expectModalShown<wxDialog>([&](wxDialog& d) {
            Controls c(d);
            EXPECT_TRUE(pumpUntil([&] { return d.IsActive() && focused() == c.serial; }))
                << "the keys are in " << focusName();
            steps(d, c);
            user.Char(WXK_ESCAPE);
            closed = pumpUntil([&] { return !d.IsModal(); });
            return wxID_CANCEL;  // only if it stayed open
        })};
        user.Char('c', wxMOD_CONTROL);
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
        EXPECT_TRUE(closed) << "Escape did not close the dialog";
    }

    // Tab, as often as it takes, until the keys are on `target`.
    bool tabTo(wxWindow* target) {
        for (int presses = 0; presses < 8 && focused() != target; ++presses) {
            const wxWindow* before = focused();
            user.Char(WXK_TAB);
            if (!pumpUntil([&] { return focused() != before; }))
                break;
        }
        settleWindows();
        return focused() == target;
    }

    // Into the list with Tab, which chooses nothing; then the arrow key
    // chooses the entry under the keys, the first, and goes on to the
    // second.
    void chooseSecondEntry(Controls& c) {
        user.Char(WXK_TAB);
        EXPECT_TRUE(pumpUntil([&] { return focused() == c.list; })) << focusName();
        for (const char* entry : {"VX02-00A1", "VX02-00B2"}) {
            user.Char(WXK_DOWN);
            EXPECT_TRUE(pumpUntil([&] { return c.serial->GetValue() == entry; }))
                << c.serial->GetValue() << ", not " << entry;
        }
    }

    static wxWindow* focused() { return wxWindow::FindFocus(); }
    static wxString focusName() {
        const wxWindow* window = focused();
        return window ? window->GetName() : wxString("no window");
    }

    wxUIActionSimulator user;
};

// A store that fails (the chosen file holds no certificate) leaves what the
// user set: the serial typed or chosen, the list's selection and the
// buttons, though the keys passed through the list on their way to the
// button. The next store then goes to that serial, and no other hub's pin
// changes.
TEST_F(HubCredentialsUnderAManagerTest, AFailedAddKeepsTheFieldTheSelectionAndTheButtons) {
    const std::string notPem = chosenFile("notes.pem", "hello\n");
    const std::string pem = chosenFile("second.pem", secondCertificate().certificatePem);
    const struct {
        const char* what;
        std::function<void(Controls&)> pick;
        const char* serial;
        const char* selected;
        const char* addLabel;
        bool removeEnabled;
    } cases[] = {
        {"a new serial typed",
         [this](Controls& c) {
             user.Text("VX02-NEW");
             EXPECT_TRUE(pumpUntil([&] { return c.serial->GetValue() == "VX02-NEW"; }));
         },
         "VX02-NEW", "", "&Add", false},
        {"a stored hub chosen in the list", [this](Controls& c) { chooseSecondEntry(c); },
         "VX02-00B2", "VX02-00B2", "&Update", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        withDialogFromKeys([&](wxDialog& d, Controls& c) {
            k.pick(c);
            EXPECT_TRUE(tabTo(c.add)) << "the keys are in " << focusName();
            {
                ModalExpectations chooser{choose(notPem)};
                user.Char(WXK_SPACE);
                EXPECT_TRUE(pumpUntil([&] { return chooser.remaining() == 0; }));
            }
            settleWindows();
            EXPECT_EQ(c.status->GetLabel(),
                      wxString::Format("No PEM certificate in '%s'.", wxString::FromUTF8(notPem)));
            EXPECT_EQ(c.serial->GetValue(), k.serial);
            EXPECT_EQ(c.list->GetStringSelection(), k.selected);
            EXPECT_TRUE(c.add->IsEnabled());
            EXPECT_EQ(c.add->GetLabel(), k.addLabel);
            EXPECT_EQ(c.remove->IsEnabled(), k.removeEnabled);
            // Back from the chooser once the manager hands the dialog the keys.
            EXPECT_TRUE(pumpUntil([&] { return focused() == c.add; }))
                << "the keys are in " << focusName();
            saveScreenshot(&d, "hub-certificates-failed-add");

            ModalExpectations chooser{choose(pem)};
            user.Char(WXK_SPACE);
            EXPECT_TRUE(pumpUntil([&] { return chooser.remaining() == 0; }));
            EXPECT_TRUE(pumpUntil([&] { return c.list->GetStringSelection() == k.serial; }));
        });
        EXPECT_EQ(readFile(pin("VX02-00A1")), firstCertificate().certificatePem);
        EXPECT_EQ(readFile(pin(k.serial)), secondCertificate().certificatePem);
    }
    EXPECT_EQ(pinFiles(),
              (std::vector<std::string>{"VX02-00A1.pem", "VX02-00B2.pem", "VX02-NEW.pem"}));
}

// Remove from the keyboard, with the keys on the button or in the list:
// both buttons go off, the add button naming no pin to update, and the keys
// go to the serial field, so typing names the next pin and Escape still
// closes the dialog; no entry shows selected.
TEST_F(HubCredentialsUnderAManagerTest, AKeyboardRemoveLeavesTheKeysInTheSerialField) {
    withDialogFromKeys([&](wxDialog& d, Controls& c) {
        const auto removed = [&](const std::vector<wxString>& left) {
            EXPECT_TRUE(pumpUntil([&] { return c.entries() == left; })) << c.entries().size();
            EXPECT_TRUE(pumpUntil([&] { return focused() == c.serial; }))
                << "the keys are in " << focusName();
            EXPECT_EQ(c.serial->GetValue(), "");
            EXPECT_EQ(c.list->GetSelection(), wxNOT_FOUND);
            EXPECT_FALSE(c.add->IsEnabled());
            EXPECT_EQ(c.add->GetLabel(), "&Add");
            EXPECT_FALSE(c.remove->IsEnabled());
        };
        chooseSecondEntry(c);
        user.Char('r', wxMOD_ALT);
        removed({"VX02-00A1"});
        saveScreenshot(&d, "hub-certificates-removed-from-keys");

        user.Text("VX02-00A1");
        EXPECT_TRUE(pumpUntil([&] { return c.serial->GetValue() == "VX02-00A1"; }));
        EXPECT_TRUE(tabTo(c.remove)) << "the keys are in " << focusName();
        user.Char(WXK_SPACE);
        removed({});
        user.Text("VX");
        EXPECT_TRUE(pumpUntil([&] { return c.serial->GetValue() == "VX"; }))
            << c.serial->GetValue();
    });
    EXPECT_TRUE(pinFiles().empty());
}

}  // namespace
