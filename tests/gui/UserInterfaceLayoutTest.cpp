// The window layout as the toolkit makes it, checked against what the
// window's code declares it finds there (LayoutLookups): every frame, dialog,
// menu item and named control with its class and style bits, in every
// language; the windows at the sizes the code gives them, drawn and saved as
// screenshots.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "core/Language.h"
#include "gui/AboutController.h"
#include "gui/CustomLogViewerController.h"
#include "gui/HideHubsDialogController.h"
#include "gui/HubCredentialsDialogController.h"
#include "gui/LayoutLookups.h"
#include "gui/MainWindowLayout.h"
#include "gui/MessageListCtrl.h"
#include "gui/SaveablePasswordDialog.h"
#include "gui/SettingsDialogController.h"
#include "gui/SpecifyHubsDialogController.h"
#include "gui/UserInterfaceResource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiTest.h"

using testing_support::LogCapture;

namespace {

// Each of these languages is loaded in turn; each must give the same windows, controls and menu
// items, with only its own texts.
const char* const LANGUAGES[] = {"EN-US", "ZH-CN", "FR-FR", "RU-RU", "DE-DE", "IT-IT", "ES-AR"};

// Every frame and dialog whose code finds controls by name, as that code
// declares what it finds.
std::vector<WindowLookup> windows() {
    // The hub list dialog's lookup is taken once per kind, and the settings controller declares
    // two lookups, so one controller can stand behind several entries.
    return {
        mainwindow::frameLookup(),
        mainwindow::messageListLookup(),
        SaveablePasswordDialog::layoutLookup(),
        AboutController::layoutLookup(),
        CustomLogViewerController::layoutLookup(),
        HubCredentialsDialogController::layoutLookup(),
        HubListDialogController::layoutLookup(HideHubsDialogController::kKind),
        HubListDialogController::layoutLookup(SpecifyHubsDialogController::kKind),
        SettingsDialogController::layoutLookup(),
        SettingsDialogController::restoreLookup(),
    };
}

// A layout text as a menu shows it: "_" marks the mnemonic ("__" is one "_"),
// which the menu drops from its plain label.
wxString asMenuLabel(const wxString& text) {
    // The layout's mnemonic marker becomes the toolkit's '&', and wxMenuItem::GetLabelText then
    // strips mnemonics and any accelerator: '_File' becomes '&File', then 'File'.
    wxString label;
    for (size_t i = 0; i < text.length(); ++i) {
        // A doubled underscore is copied as it stands rather than read as two markers.
        if (text[i] == '_' && i + 1 < text.length() && text[i + 1] == '_') {
            label += "__";
            ++i;
        } else {
            label += text[i] == '_' ? wxUniChar('&') : text[i];
        }
    }
    return wxMenuItem::GetLabelText(label);
}

void collectItems(wxMenu* menu, std::vector<wxMenuItem*>* items) {
    // Depth first, in menu order: a submenu's entry gives way to its items and separators are left
    // out, so a whole menu bar flattens into one list matched by position.
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            collectItems(item->GetSubMenu(), items);
        else if (!item->IsSeparator())
            items->push_back(item);
    }
}

void expectMenu(const MenuLookup& expected, const std::vector<wxMenuItem*>& items,
                const wxString& language) {
    // The counts must agree first because items are compared by index; an ASSERT here ends only
    // this call, not the test.
    ASSERT_EQ(items.size(), expected.items.size()) << expected.name;
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutMenuItem& e = expected.items[i];
        SCOPED_TRACE(testing::Message() << language << " " << expected.name << " " << e.name);
        EXPECT_EQ(items[i]->GetId(), e.id());
        EXPECT_EQ(items[i]->IsCheckable(), e.checkable);
        EXPECT_EQ(items[i]->GetItemLabelText(), asMenuLabel(getLanguageString(e.labelKey)));
        // Only items that declare an accelerator are checked for one: the label must end with a
        // tab and that accelerator.
        if (e.accelerator != nullptr) {
            EXPECT_TRUE(items[i]->GetItemLabel().EndsWith(wxString("\t") + e.accelerator))
                << items[i]->GetItemLabel();
        }
        // Every item must have help text.
        EXPECT_FALSE(items[i]->GetHelp().empty());
        EXPECT_TRUE(items[i]->GetHelp().Find('_') == wxNOT_FOUND) << "untranslated help";
    }
}

// Makes a frame or dialog of the resource; the caller destroys it.
wxTopLevelWindow* load(const WindowLookup& w) {
    // Returns null when the resource has no window of that name and kind, which expectWindow then
    // reports.
    if (w.frame)
        return wxXmlResource::Get()->LoadFrame(nullptr, w.name);
    return wxXmlResource::Get()->LoadDialog(nullptr, w.name);
}

void expectWindow(const WindowLookup& w, wxTopLevelWindow* top, const wxString& language) {
    SCOPED_TRACE(testing::Message() << language << " " << w.name);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), w.name);
    // The window must be of the kind the lookup says, a frame or a dialog.
    EXPECT_TRUE(top->IsKindOf(w.frame ? wxCLASSINFO(wxFrame) : wxCLASSINFO(wxDialog)));
    for (const ControlLookup& c : w.controls) {
        wxWindow* control = top->FindWindow(XRCID(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_TRUE(control->IsKindOf(c.type))
            << c.name << " is a " << control->GetClassInfo()->GetClassName();
        // A masked comparison: each style bit the code relies on must be set, while extra bits are
        // allowed.
        EXPECT_EQ(control->GetWindowStyleFlag() & c.style, c.style) << c.name;
    }
    // A window whose code names a default button must have that very button as its default item.
    if (w.defaultButton != nullptr) {
        wxWindow* button = top->FindWindow(XRCID(w.defaultButton));
        EXPECT_TRUE(button != nullptr && top->GetDefaultItem() == button)
            << "default button " << w.defaultButton;
    }
}

// Warnings and errors the toolkit logged.
std::vector<wxString> problems(const LogCapture& log) {
    std::vector<wxString> found;
    for (const auto& record : log.records()) {
        // wxLOG_Warning and the lower levels, errors and fatal errors, are kept; information and
        // debug records are not.
        if (record.level <= wxLOG_Warning)
            found.push_back(record.text);
    }
    return found;
}

class Layout : public testing_support::GuiTest {
protected:
    // Unloading here keeps one test's language resource from carrying into the next.
    void TearDown() override {
        unloadUserInterfaceResource();
        GuiTest::TearDown();
    }

    void loadIn(const wxString& language) {
        // The old resource goes first, so that the one loaded next is built with the new
        // language's texts.
        unloadUserInterfaceResource();
        setLanguage(language);
        ASSERT_TRUE(loadUserInterfaceResource()) << language;
    }
};

TEST_F(Layout, EveryWindowMenuAndControlLoadsWithItsClassInEveryLanguage) {
    for (const char* language : LANGUAGES) {
        // One capture per language, so a warning is reported with the language that caused it.
        LogCapture log;
        loadIn(language);
        const std::vector<MenuLookup> menus = mainwindow::menuLookups();
        for (const WindowLookup& w : windows()) {
            wxTopLevelWindow* top = load(w);
            expectWindow(w, top, language);
            // A missing window has already failed in expectWindow, and there is nothing to
            // destroy.
            if (top == nullptr)
                continue;
            if (w.frame) {
                wxMenuBar* bar = static_cast<wxFrame*>(top)->GetMenuBar();
                ASSERT_NE(bar, nullptr);
                // The items of all three menus of the bar are flattened into one list and matched
                // against the first lookup, the frame's menu bar.
                EXPECT_EQ(bar->GetMenuCount(), 3u);
                std::vector<wxMenuItem*> items;
                for (size_t m = 0; m < bar->GetMenuCount(); ++m)
                    collectItems(bar->GetMenu(m), &items);
                expectMenu(menus[0], items, language);
                // The window writes both fields of the frame's status bar.
                wxStatusBar* status = static_cast<wxFrame*>(top)->GetStatusBar();
                ASSERT_NE(status, nullptr);
                EXPECT_EQ(status->GetFieldsCount(), 2);
            }
            top->Destroy();
        }
        // The other lookups are the popup menus, loaded from the resource by name and owned by the
        // unique_ptr.
        for (size_t m = 1; m < menus.size(); ++m) {
            std::unique_ptr<wxMenu> menu(wxXmlResource::Get()->LoadMenu(menus[m].name));
            ASSERT_NE(menu, nullptr) << menus[m].name;
            std::vector<wxMenuItem*> items;
            collectItems(menu.get(), &items);
            expectMenu(menus[m], items, language);
        }
        // Destroying a top-level window is deferred by the toolkit; settling lets those deletions
        // and any messages they log happen before the log is read.
        testing_support::settleWindows();
        const auto errors = problems(log);
        EXPECT_TRUE(errors.empty()) << language << ": " << errors.front();
    }
}

TEST_F(Layout, InitialStatesOfControls) {
    loadIn("EN-US");
    std::unique_ptr<wxDialog> restore(
        wxXmlResource::Get()->LoadDialog(nullptr, "restoreDefaultsDialog"));
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(XRCCTRL(*restore, "keepUsersCheckBox", wxCheckBox)->IsChecked());
    std::unique_ptr<wxDialog> password(
        wxXmlResource::Get()->LoadDialog(nullptr, "saveablePasswordDialog"));
    ASSERT_NE(password, nullptr);
    EXPECT_FALSE(XRCCTRL(*password, "saveCheckBox", wxCheckBox)->IsChecked());
    EXPECT_TRUE(XRCCTRL(*password, "passwordTextCtrl", wxTextCtrl)->IsEmpty());
    // In EN-US the password dialog's title is checked against a fixed English text, while the
    // settings dialog's title comes from the language strings.
    EXPECT_EQ(password->GetTitle(), "Please enter the password to use this device");
    std::unique_ptr<wxDialog> settings(wxXmlResource::Get()->LoadDialog(nullptr, "settingsDialog"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetTitle(), getLanguageString("SETTINGS_DIALOG_TITLE"));
    wxNotebook* pages = XRCCTRL(*settings, "settingsNotebook", wxNotebook);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->GetPageCount(), 2u);
    EXPECT_EQ(pages->GetPageText(0), "Setup");
    EXPECT_EQ(pages->GetPageText(1), "Advanced");
    // The client id is at most 63 characters, as the hubs take it.
    wxTextCtrl* clientId = XRCCTRL(*settings, "clientIdTextCtrl", wxTextCtrl);
    // Filling the field to the limit and then typing one more character checks the control's own
    // maximum length: the length stays 63.
    clientId->ChangeValue(wxString('x', 63));
    clientId->SetInsertionPointEnd();
    clientId->WriteText("y");
    EXPECT_EQ(clientId->GetValue().length(), 63u);
    std::unique_ptr<wxDialog> hidden(wxXmlResource::Get()->LoadDialog(nullptr, "hideHubsDialog"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(XRCCTRL(*hidden, "notebook", wxNotebook)->GetPageText(0), "Hubs");
    EXPECT_EQ(XRCCTRL(*hidden, "listBox", wxListBox)->GetCount(), 0u);
}

// Texts such as the window's code puts into the controls, so that the
// screenshots show the windows in use.
void fillWithSamples(wxTopLevelWindow* top) {
    // Names a window lacks are skipped, so one table serves every window; text controls and labels
    // take the first value, the two list kinds take all of them.
    static const struct {
        const char* name;
        std::vector<const char*> values;
    } samples[] = {
        {"applicationLabel", {"Varnexa\xC2\xAE Manager"}},
        {"descriptionLabel", {"Manager Version 3.1.20.1"}},
        {"paneTextL0", {"State:"}},
        {"paneTextR0", {"Active (secure)"}},
        {"paneTextL2", {"Name:"}},
        {"paneTextR2", {"VX02-Hub"}},
        {"paneTextL3", {"Model:"}},
        {"paneTextR3", {"Varnexa Hub 4"}},
        {"paneTextL5", {"Address:"}},
        {"paneTextR5", {"192.168.1.20:18574"}},
        {"mainListCtrl",
         {"The log file /tmp/x.log cannot be opened (13)",
          "You are not authorized to access this device.",
          "This log has been redirected to syslog"}},
        {"passwordTextCtrl", {"secret"}},
        {"logTextCtrl",
         {"2026-12-13 16:20:01 INFO  : Varnexa Manager 3.1.20.1 starting\n"
          "2026-12-13 16:20:02 WARN  : Hub VX02-Hub is not answering\n"
          "2026-12-13 16:20:05 ERROR : Connection to 192.168.1.20:18574 refused\n"}},
        {"serialNumberTextCtrl", {"VX02A1B2C3"}},
        {"hubCertListBox", {"VX02A1B2C3", "VX02D4E5F6"}},
        {"updateStatusStaticText", {"Update/remove certificate file."}},
        {"listBox", {"192.168.1.20:18574", "nas-a.local:18575"}},
        {"clientIdTextCtrl", {"Desk-12 (office)"}},
        {"settingsLookupPeriodTextCtrl", {"30"}},
        {"settingsLookupWaitTextCtrl", {"4"}},
        {"keepAlivePeriodTextCtrl", {"3"}},
        {"keepAliveTimeoutTextCtrl", {"10"}},
    };
    for (const auto& sample : samples) {
        wxWindow* control = top->FindWindow(XRCID(sample.name));
        if (control == nullptr)
            continue;
        // The casts are tried in this order and the first match wins; a control of none of these
        // kinds is left as the layout made it.
        if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
            text->ChangeValue(wxString::FromUTF8(sample.values[0]));
        } else if (auto* label = dynamic_cast<wxStaticText*>(control)) {
            label->SetLabel(wxString::FromUTF8(sample.values[0]));
        } else if (auto* list = dynamic_cast<wxListBox*>(control)) {
            for (const char* value : sample.values)
                list->Append(value);
        } else if (auto* rows = dynamic_cast<MessageListCtrl*>(control)) {
            // The message list gets a column before any row; rows go in through arrive,
            // showArrived makes them visible, and the column is then fitted with a deadline one
            // second ahead.
            rows->InsertColumn(0, "Message");
            for (const char* value : sample.values)
                rows->arrive(wxString::FromUTF8(value), 0);
            rows->showArrived();
            rows->fitColumn(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        }
    }
}

// The controls of `top` that the layout names: those its code finds, and
// every other one the layout gives a name of its own (a picture, a line, a
// page), which the window shows all the same.
void collectNamed(wxWindow* window, std::vector<wxWindow*>* found) {
    // Top-level children such as owned dialogs are windows of their own and are skipped along with
    // their controls.
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        // A control counts as named by the layout when the name registered for its id is its own
        // window name; a control without a layout name does not match.
        if (wxXmlResource::FindXRCIDById(child->GetId()) == child->GetName())
            found->push_back(child);
        collectNamed(child, found);
    }
}

std::vector<wxWindow*> layoutControls(wxTopLevelWindow* top, const WindowLookup& w) {
    std::vector<wxWindow*> found;
    collectNamed(top, &found);
    for (const ControlLookup& c : w.controls) {
        wxWindow* control = top->FindWindow(XRCID(c.name));
        // Declared controls not already found are added once each, so no control is checked twice.
        if (control != nullptr && std::find(found.begin(), found.end(), control) == found.end())
            found.push_back(control);
    }
    return found;
}

// Each window at the size its code gives it: never smaller than its layout
// needs, every named control inside it; then drawn and saved.
TEST_F(Layout, WindowsAtTheirSizesHoldEveryControlAndAreScreenshot) {
    // Two languages only, each with its own log capture as in the test above.
    for (const char* language : {"EN-US", "DE-DE"}) {
        LogCapture log;
        loadIn(language);
        for (const WindowLookup& w : windows()) {
            SCOPED_TRACE(testing::Message() << language << " " << w.name);
            wxTopLevelWindow* top = load(w);
            ASSERT_NE(top, nullptr);
            fillWithSamples(top);
            wxSize size = w.size;
            // For grown windows the sizer's minimum becomes the window's minimum, and the size is
            // raised to at least the best size in each direction: a declared 400x300 with a best
            // size of 450x280 becomes 450x300.
            if (w.grownToFit) {
                top->GetSizer()->SetSizeHints(top);
                size.IncTo(top->GetBestSize());
            }
            // A frame's size is taken as its client area, so the menu bar and status bar come on
            // top; a dialog keeps the toolkit's own size when the lookup gives the default size.
            if (w.frame)
                top->SetClientSize(size);
            else if (size != wxDefaultSize)
                top->SetSize(size);
            top->Layout();
            top->Centre();
            // Whatever size the code gives, the window must not be smaller than the minimum its
            // layout sets.
            const wxSize min = top->GetMinSize();
            EXPECT_GE(top->GetSize().x, min.x);
            EXPECT_GE(top->GetSize().y, min.y);
            top->Show();
            // Screen positions are compared only once the window is actually shown.
            ASSERT_TRUE(testing_support::waitShown(top));
            // The client area in screen coordinates: each control's screen rectangle must lie
            // inside it and be no smaller than the control's effective minimum.
            const wxRect client(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize());
            for (wxWindow* control : layoutControls(top, w)) {
                // Not on a page shown; the status bar is outside a frame's
                // client area.
                if (!control->IsShownOnScreen() || control->IsKindOf(wxCLASSINFO(wxStatusBar)))
                    continue;
                const wxString name = control->GetName();
                const wxRect r = control->GetScreenRect();
                EXPECT_TRUE(client.Contains(r))
                    << name << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
                EXPECT_GE(r.width, control->GetEffectiveMinSize().x) << name;
                EXPECT_GE(r.height, control->GetEffectiveMinSize().y) << name;
            }
            const wxString shot = wxString("layout-") + w.name + "-" + language;
            testing_support::saveScreenshot(top, shot);
            // The settings dialog also gets a screenshot of its second page, taken after switching
            // to it.
            if (auto* pages =
                    dynamic_cast<wxNotebook*>(top->FindWindow(XRCID("settingsNotebook")))) {
                pages->SetSelection(1);
                testing_support::saveScreenshot(top, shot + "-advanced");
            }
            top->Destroy();
            // The destroyed window is settled away before the next one is loaded.
            testing_support::settleWindows();
        }
        const auto logged = problems(log);
        // Any warning or error the toolkit logged while laying out or drawing fails that language.
        EXPECT_TRUE(logged.empty()) << language << ": " << logged.front();
    }
}

}  // namespace
