// The window layout as the toolkit makes it: every frame, dialog, menu and
// named control that the window's code finds by name, with its class, in
// every language; the dialogs at the sizes the code gives them, drawn and
// saved as screenshots.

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
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Language.h"
#include "gui/UserInterfaceResource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiTest.h"

using testing_support::LogCapture;

namespace {

const char* const LANGUAGES[] = {"EN-US", "ZH-CN", "FR-FR", "RU-RU", "DE-DE", "IT-IT", "ES-AR"};

struct Control {
    const char* name;
    wxClassInfo* type;
    long style;  // style bits that must be set
};

struct Window {
    const char* name;
    bool frame;
    // What the window's code sets: the frame's client size, a dialog's size;
    // none for a dialog that keeps the resource's size.
    wxSize codeSize;
    const char* defaultButton;
    std::vector<Control> controls;
};

std::vector<Control> mainFrameControls() {
    std::vector<Control> controls = {
        {"treeCtrl", wxCLASSINFO(wxTreeCtrl), wxTR_MULTIPLE | wxTR_HAS_BUTTONS},
        {"statusBar", wxCLASSINFO(wxStatusBar), 0},
    };
    static std::vector<std::string> names;
    for (int i = 0; i < 15; ++i) {
        names.push_back("paneTextL" + std::to_string(i));
        names.push_back("paneTextR" + std::to_string(i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        controls.push_back(
            {names[i].c_str(), wxCLASSINFO(wxStaticText), i % 2 == 0 ? long(wxALIGN_RIGHT) : 0L});
    }
    return controls;
}

std::vector<Control> hubListControls() {
    return {
        {"notebook", wxCLASSINFO(wxNotebook), 0},
        {"panel1", wxCLASSINFO(wxPanel), 0},
        {"panel2", wxCLASSINFO(wxPanel), 0},
        {"panel4", wxCLASSINFO(wxPanel), 0},
        {"listBox", wxCLASSINFO(wxListBox), wxLB_EXTENDED | wxLB_HSCROLL},
        {"addButton", wxCLASSINFO(wxButton), 0},
        {"delButton", wxCLASSINFO(wxButton), 0},
        {"wxID_OK", wxCLASSINFO(wxButton), 0},
    };
}

const std::vector<Window>& windows() {
    static const std::vector<Window> all = {
        {"mainFrame", true, wxSize(640, 480), nullptr, mainFrameControls()},
        {"ListMsgBox",
         false,
         wxSize(550, 80),
         "okButton",
         {{"mainListCtrl", wxCLASSINFO(wxListCtrl), wxLC_REPORT | wxLC_NO_HEADER},
          {"okButton", wxCLASSINFO(wxButton), 0}}},
        {"saveablePasswordDialog",
         false,
         wxSize(350, 110),
         "okButton",
         {{"passwordTextCtrl", wxCLASSINFO(wxTextCtrl), wxTE_PASSWORD},
          {"saveCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"okButton", wxCLASSINFO(wxButton), 0},
          {"cancelButton", wxCLASSINFO(wxButton), 0}}},
        {"aboutDialog",
         false,
         wxSize(450, 450),
         "wxID_OK",
         {{"aboutBitmap", wxCLASSINFO(wxStaticBitmap), 0},
          {"applicationLabel", wxCLASSINFO(wxStaticText), 0},
          {"descriptionLabel", wxCLASSINFO(wxStaticText), 0},
          {"descriptionLabel1", wxCLASSINFO(wxStaticText), 0},
          {"descriptionLabel2", wxCLASSINFO(wxStaticText), 0},
          {"wxID_OK", wxCLASSINFO(wxButton), 0}}},
        {"customLogViewer",
         false,
         wxSize(780, 480),
         "wxID_OK",
         {{"logTextCtrl", wxCLASSINFO(wxTextCtrl), wxTE_MULTILINE | wxTE_READONLY},
          {"m_staticline1", wxCLASSINFO(wxStaticLine), 0},
          {"refreshButton", wxCLASSINFO(wxButton), 0},
          {"clearButton", wxCLASSINFO(wxButton), 0},
          {"copyButton", wxCLASSINFO(wxButton), 0},
          {"wxID_OK", wxCLASSINFO(wxButton), 0}}},
        {"addHubCredentials",
         false,
         wxSize(400, 350),
         "wxID_OK",
         {{"serialNumberTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"hubCertListBox", wxCLASSINFO(wxListBox), wxLB_SORT},
          {"updateStatusStaticText", wxCLASSINFO(wxStaticText), wxALIGN_CENTRE_HORIZONTAL},
          {"addButton", wxCLASSINFO(wxButton), 0},
          {"removeButton", wxCLASSINFO(wxButton), 0},
          {"wxID_OK", wxCLASSINFO(wxButton), 0}}},
        {"hideHubsDialog", false, wxSize(450, 400), "wxID_OK", hubListControls()},
        {"specifyHubsDialog", false, wxSize(450, 400), "wxID_OK", hubListControls()},
        {"settingsDialog",
         false,
         wxDefaultSize,
         "settingsSaveButton",
         {{"clientIdTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"startMinimizedCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"autofindHubsCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"hideUnauthorizedHubsCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"autoRegisterHubCertCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"settingsLookupPeriodTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"settingsLookupWaitTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"keepAlivePeriodTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"keepAliveTimeoutTextCtrl", wxCLASSINFO(wxTextCtrl), 0},
          {"settingsSaveButton", wxCLASSINFO(wxButton), 0},
          {"settingsCancelButton", wxCLASSINFO(wxButton), 0},
          {"settingsDefaultsButton", wxCLASSINFO(wxButton), 0}}},
        {"restoreDefaultsDialog",
         false,
         wxDefaultSize,
         "wxID_CANCEL",
         {{"restoreDefaultsBitmap", wxCLASSINFO(wxStaticBitmap), 0},
          {"keepUsersCheckBox", wxCLASSINFO(wxCheckBox), 0},
          {"wxID_OK", wxCLASSINFO(wxButton), 0},
          {"wxID_CANCEL", wxCLASSINFO(wxButton), 0}}},
    };
    return all;
}

struct MenuItem {
    const char* name;
    const char* key;  // its label's language key
    const char* accel;
    bool check;
};

struct Menu {
    const char* name;
    std::vector<MenuItem> items;  // in order, separators left out
};

const std::vector<Menu>& menus() {
    static const std::vector<Menu> all = {
        {"ID_MENUBAR",
         {{"menuItemRefresh", "REFRESH_MENU_ITEM", "F5", false},
          {"menuItemPref", "PREFERENCES_MENU_ITEM", "Ctrl+P", false},
          {"menuItemExit", "EXIT_MENU_ITEM", "Ctrl+Q", false},
          {"menuSpecifyHubs", "KNOWN_HUBS_MENU_ITEM", "Ctrl+D", false},
          {"menuHideHubs", "HIDDEN_HUBS_MENU_ITEM", "Ctrl+H", false},
          {"menuEnterHubCredentials", "MANAGE_HUB_CREDENTIALS_MENU_ITEM", "Ctrl+C", false},
          {"menuSystemMessages", "SYSTEM_MESSAGES_MENU_ITEM", "Ctrl+M", false},
          {"menuLatencyGraph", "LATENCY_GRAPH_MENU_ITEM", "Ctrl+L", false},
          {"menuAlwaysOnTop", "ALWAYS_ON_TOP_MENU_ITEM", "Ctrl+T", true},
          {"menuItemOnlineManual", "ONLINE_MANUAL_MENU_ITEM", "Ctrl+O", false},
          {"menuItemAbout", "ABOUT_MENU_ITEM", "Ctrl+A", false}}},
        {"ServerMenu",
         {{"menuItemConnectWebUi", "CONNECT_WEB_UI", nullptr, false},
          {"renameServerMenuItem", "RENAME_SERVER_MENU_ITEM", nullptr, false},
          {"hideHubMenuItem", "HIDE_HUB_MENU_ITEM", nullptr, false}}},
        {"GroupMenu",
         // A key without text: shown as written until a popup labels it.
         {{"connectOnceGroupMenuItem", "AUTOCONNECT_GROUP_MENUITEM", nullptr, false},
          {"enableAutoConnectGroupMenuItem", "ENABLE_AUTOCONNECT_GROUP_MENUITEM", nullptr, true},
          {"renameGroupMenuItem", "RENAME_GROUP_MENUITEM", nullptr, false}}},
        {"DeviceMenu",
         {{"shareMenuItem", "USE_MENU_ITEM", nullptr, false},
          {"deviceNicknameMenuItem", "RENAME_DEVICE_MENU_ITEM", nullptr, false},
          {"hotKeysMenuItem", "HOTKEYS_EVENT_HANDLER_MENU_ITEM", nullptr, false}}},
    };
    return all;
}

// A layout text as a menu shows it: "_" marks the mnemonic ("__" is one "_"),
// which the menu drops from its plain label.
wxString asMenuLabel(const wxString& text) {
    wxString label;
    for (size_t i = 0; i < text.length(); ++i) {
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
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            collectItems(item->GetSubMenu(), items);
        else if (!item->IsSeparator())
            items->push_back(item);
    }
}

void expectMenu(const Menu& expected, const std::vector<wxMenuItem*>& items,
                const wxString& language) {
    ASSERT_EQ(items.size(), expected.items.size()) << expected.name;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& e = expected.items[i];
        SCOPED_TRACE(testing::Message() << language << " " << expected.name << " " << e.name);
        EXPECT_EQ(items[i]->GetId(), XRCID(e.name));
        EXPECT_EQ(items[i]->IsCheckable(), e.check);
        EXPECT_EQ(items[i]->GetItemLabelText(), asMenuLabel(getLanguageString(e.key)));
        if (e.accel != nullptr) {
            EXPECT_TRUE(items[i]->GetItemLabel().EndsWith(wxString("\t") + e.accel))
                << items[i]->GetItemLabel();
        }
        EXPECT_FALSE(items[i]->GetHelp().empty());
        EXPECT_TRUE(items[i]->GetHelp().Find('_') == wxNOT_FOUND) << "untranslated help";
    }
}

// Makes a frame or dialog of the resource; the caller destroys it.
wxTopLevelWindow* load(const Window& w) {
    if (w.frame)
        return wxXmlResource::Get()->LoadFrame(nullptr, w.name);
    return wxXmlResource::Get()->LoadDialog(nullptr, w.name);
}

void expectWindow(const Window& w, wxTopLevelWindow* top, const wxString& language) {
    SCOPED_TRACE(testing::Message() << language << " " << w.name);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), w.name);
    EXPECT_TRUE(top->IsKindOf(w.frame ? wxCLASSINFO(wxFrame) : wxCLASSINFO(wxDialog)));
    for (const Control& c : w.controls) {
        wxWindow* control = top->FindWindow(XRCID(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_TRUE(control->IsKindOf(c.type))
            << c.name << " is a " << control->GetClassInfo()->GetClassName();
        EXPECT_EQ(control->GetWindowStyleFlag() & c.style, c.style) << c.name;
    }
    if (w.defaultButton != nullptr) {
        wxWindow* button = top->FindWindow(XRCID(w.defaultButton));
        EXPECT_TRUE(button != nullptr && top->GetDefaultItem() == button)
            << "default button " << w.defaultButton;
    }
}

bool treeClassRegistered() {
    return wxClassInfo::FindClass("SortedTreeCtrl") != nullptr;
}

// Warnings and errors the toolkit logged. Without the window's own tree class
// the resource makes a plain tree control and says so; that note is left out.
std::vector<wxString> problems(const LogCapture& log) {
    std::vector<wxString> found;
    for (const auto& record : log.records()) {
        if (record.level > wxLOG_Warning)
            continue;
        if (!treeClassRegistered() && record.text.Contains("subclass \"SortedTreeCtrl\""))
            continue;
        found.push_back(record.text);
    }
    return found;
}

class Layout : public testing_support::GuiTest {
protected:
    void TearDown() override {
        unloadUserInterfaceResource();
        GuiTest::TearDown();
    }

    void loadIn(const wxString& language) {
        unloadUserInterfaceResource();
        setLanguage(language);
        ASSERT_TRUE(loadUserInterfaceResource()) << language;
    }
};

// The tree is the window's own class when that is registered, else a plain
// tree control, and the resource says so.
void expectTreeClass(wxTopLevelWindow* frame, const LogCapture& log) {
    wxWindow* tree = frame->FindWindow(XRCID("treeCtrl"));
    ASSERT_NE(tree, nullptr);
    if (treeClassRegistered())
        EXPECT_TRUE(tree->IsKindOf(wxClassInfo::FindClass("SortedTreeCtrl")));
    else
        EXPECT_TRUE(log.contains(wxLOG_Error, "SortedTreeCtrl"));
}

TEST_F(Layout, EveryWindowMenuAndControlLoadsWithItsClassInEveryLanguage) {
    for (const char* language : LANGUAGES) {
        LogCapture log;
        loadIn(language);
        for (const Window& w : windows()) {
            wxTopLevelWindow* top = load(w);
            expectWindow(w, top, language);
            if (top == nullptr)
                continue;
            if (w.frame) {
                expectTreeClass(top, log);
                wxMenuBar* bar = static_cast<wxFrame*>(top)->GetMenuBar();
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(bar->GetMenuCount(), 3u);
                std::vector<wxMenuItem*> items;
                for (size_t m = 0; m < bar->GetMenuCount(); ++m)
                    collectItems(bar->GetMenu(m), &items);
                expectMenu(menus()[0], items, language);
                EXPECT_EQ(static_cast<wxFrame*>(top)->GetStatusBar()->GetFieldsCount(), 2);
            }
            top->Destroy();
        }
        for (size_t m = 1; m < menus().size(); ++m) {
            std::unique_ptr<wxMenu> menu(wxXmlResource::Get()->LoadMenu(menus()[m].name));
            ASSERT_NE(menu, nullptr) << menus()[m].name;
            std::vector<wxMenuItem*> items;
            collectItems(menu.get(), &items);
            expectMenu(menus()[m], items, language);
        }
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
        if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
            text->ChangeValue(wxString::FromUTF8(sample.values[0]));
        } else if (auto* label = dynamic_cast<wxStaticText*>(control)) {
            label->SetLabel(wxString::FromUTF8(sample.values[0]));
        } else if (auto* list = dynamic_cast<wxListBox*>(control)) {
            for (const char* value : sample.values)
                list->Append(value);
        } else if (auto* rows = dynamic_cast<wxListCtrl*>(control)) {
            rows->InsertColumn(0, "Message");
            for (const char* value : sample.values)
                rows->InsertItem(rows->GetItemCount(), value);
            rows->SetColumnWidth(0, wxLIST_AUTOSIZE);
        }
    }
}

// Each window at the size its code gives it: never smaller than its layout
// needs, every named control inside it; then drawn and saved.
TEST_F(Layout, WindowsAtTheirSizesHoldEveryControlAndAreScreenshot) {
    for (const char* language : {"EN-US", "DE-DE"}) {
        LogCapture log;
        loadIn(language);
        for (const Window& w : windows()) {
            SCOPED_TRACE(testing::Message() << language << " " << w.name);
            wxTopLevelWindow* top = load(w);
            ASSERT_NE(top, nullptr);
            if (w.frame)
                top->SetClientSize(w.codeSize);
            else if (w.codeSize != wxDefaultSize)
                top->SetSize(w.codeSize);
            fillWithSamples(top);
            top->Layout();
            top->Centre();
            const wxSize min = top->GetMinSize();
            EXPECT_GE(top->GetSize().x, min.x);
            EXPECT_GE(top->GetSize().y, min.y);
            top->Show();
            ASSERT_TRUE(testing_support::waitShown(top));
            const wxRect client(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize());
            for (const Control& c : w.controls) {
                wxWindow* control = top->FindWindow(XRCID(c.name));
                // Not on a page shown; the status bar is outside a frame's
                // client area.
                if (!control->IsShownOnScreen() || control->IsKindOf(wxCLASSINFO(wxStatusBar)))
                    continue;
                const wxRect r = control->GetScreenRect();
                EXPECT_TRUE(client.Contains(r))
                    << c.name << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
                EXPECT_GE(r.width, control->GetEffectiveMinSize().x) << c.name;
                EXPECT_GE(r.height, control->GetEffectiveMinSize().y) << c.name;
            }
            const wxString shot = wxString("layout-") + w.name + "-" + language;
            testing_support::saveScreenshot(top, shot);
            if (auto* pages =
                    dynamic_cast<wxNotebook*>(top->FindWindow(XRCID("settingsNotebook")))) {
                pages->SetSelection(1);
                testing_support::saveScreenshot(top, shot + "-advanced");
            }
            top->Destroy();
            testing_support::settleWindows();
        }
        const auto logged = problems(log);
        EXPECT_TRUE(logged.empty()) << language << ": " << logged.front();
    }
}

}  // namespace
