// The script engine of an administration run and the function table that
// the hubs' packages call. The names, arities, types and base-class pairs
// below are the contract with every package written for this client: they
// are registered exactly so, in this order, and nothing else is.

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <stdexcept>

#include "admin/ScriptSettings.h"
#include "admin/ScriptStrings.h"
#include "admin/ServerAdminController.h"
#include "admin/script/Engine.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/Product.h"
#include "core/records/MessageBoxEvent.h"

using vnx::script::Engine;
using vnx::script::Nullable;

namespace {

// An error's text for the log and the user: UTF-8, or taken byte for byte
// when it is not (a script's own text may be in any encoding).
wxString errorText(const std::string& what) {
    const wxString text = utf8Text(what);
    return text.empty() ? wxString::From8BitData(what.data(), what.size()) : text;
}

// The script's text in the locale encoding; in a locale that cannot hold
// it, as UTF-8, rather than an empty script that would seem to run.
std::string scriptBytes(const wxString& content) {
    const std::string bytes = localeBytes(content);
    return bytes.empty() ? utf8Bytes(content) : bytes;
}

// The set-up's end is logged, and the user learns why the hub's dialog does
// not come. (A script stopped by a limit is told by stopScript.)
void reportSetupFailure(const wxString& reason) {
    const wxString printable = replaceControlCharacters(reason);
    wxLogError("scriptDialogSetup caught script exception %s", printable);
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent("The hub's administration script failed: " + printable,
                                wxOK | wxICON_ERROR));
}

void registerBaseClasses(Engine& engine) {
    engine.addBaseClass<wxWindowBase, wxWindow>();
    engine.addBaseClass<wxWindow, wxBookCtrlBase>();
    engine.addBaseClass<wxBookCtrlBase, wxSimplebook>();
    engine.addBaseClass<wxWindow, wxControl>();
    engine.addBaseClass<wxWindow, wxChoice>();
    engine.addBaseClass<wxControl, wxTextCtrl>();
    engine.addBaseClass<wxTextEntry, wxComboBox>();
    engine.addBaseClass<wxControl, wxComboBox>();
    engine.addBaseClass<wxWindow, wxComboBox>();
    engine.addBaseClass<wxItemContainer, wxComboBox>();
    engine.addBaseClass<wxItemContainerImmutable, wxComboBox>();
    engine.addBaseClass<wxItemContainer, wxChoice>();
    engine.addBaseClass<wxItemContainerImmutable, wxChoice>();
    engine.addBaseClass<wxWindow, wxCheckBoxBase>();
    engine.addBaseClass<wxCheckBoxBase, wxCheckBox>();
    engine.addBaseClass<wxTextCtrlBase, wxTextCtrl>();
}

void registerTypes(Engine& engine) {
    engine.addType<wxWindow>("wxWindow");
    engine.addType<wxChoice>("wxChoice");
    engine.addType<wxString>("wxString");
    engine.addType<wxBookCtrlBase>("wxBookCtrlBase");
    engine.addType<wxSimplebook>("wxSimplebook");
    engine.addType<wxTextEntry>("wxTextEntry");
    engine.addType<wxTextCtrlBase>("wxTextCtrlBase");
    engine.addType<wxTextCtrl>("wxTextCtrl");
    engine.addType<wxStaticText>("wxStaticText");
    engine.addType<wxComboBox>("wxComboBox");
    engine.addType<wxButton>("wxButton");
    engine.addType<wxControl>("wxControl");
    engine.addType<wxCheckBoxBase>("wxCheckBoxBase");
    engine.addType<wxCheckBox>("wxCheckBox");
    engine.addType<wxItemContainer>("wxItemContainer");
    engine.addType<wxItemContainerImmutable>("wxItemContainerImmutable");
    engine.addType<wxStringTokenizer>("wxStringTokenizer");
    engine.addType<wxRadioButton>("wxRadioButton");
    // Texts and tokenizers that the script holds count against its memory
    // budget, like its own strings: a loop cannot pile up copies unseen.
    engine.setObjectBytes<wxString>([](const wxString& text) {
        return sizeof(wxString) + (text.length() + 1) * sizeof(wchar_t);
    });
    engine.setObjectBytes<wxStringTokenizer>([](const wxStringTokenizer& tokenizer) {
        return sizeof(wxStringTokenizer) + (tokenizer.GetString().length() + 1) * sizeof(wchar_t);
    });
}

// The toolkit's own operations on the object given first.
void registerToolkitOperations(Engine& engine) {
    engine.add("SetSelection", [](wxChoice& choice, int index) { choice.SetSelection(index); });
    engine.add("GetSelection", [](wxChoice& choice) { return choice.GetSelection(); });
    engine.add("SetSelection",
               [](wxBookCtrlBase& book, std::size_t page) { return book.SetSelection(page); });
    engine.add("IsChecked", [](wxCheckBoxBase& box) { return box.IsChecked(); });
    engine.add("SetValue", [](wxCheckBox& box, bool checked) { box.SetValue(checked); });
    engine.add("Enable", [](wxWindowBase& window, bool enable) { return window.Enable(enable); });
    engine.add("Close", [](wxWindowBase& window, bool force) { return window.Close(force); });
}

}  // namespace

bool ServerAdminController::scriptDialogSetup() {
    const wxXmlNode* script = wxXmlResource::Get()->GetResourceNode("script");
    if (!script) {
        wxLogError("There is no script associated with this admin gui!");
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent("The hub's administration package holds no script",
                                    wxOK | wxICON_ERROR));
        return false;
    }
    using Self = ServerAdminController;
    try {
        engine = std::make_unique<Engine>();
        engine->setLimits(scriptLimits(getApplication()));
        registerBaseClasses(*engine);
        registerTypes(*engine);

        engine->add("GetControl", &Self::GetControl, this);
        engine->add("SizeT", &Self::SizeT, this);
        engine->add("wxString", &Self::WxString, this);
        engine->add("CheckBox", &Self::CheckBox, this);
        engine->add("ComboBox", &Self::ComboBox, this);
        engine->add("RadioButton", &Self::RadioButton, this);
        engine->add("Button", &Self::Button, this);
        engine->add("Choice", &Self::Choice, this);
        engine->add("TextCtrl", &Self::TextCtrl, this);
        engine->add("Book", &Self::Book, this);
        engine->add("StdString", &Self::StdString, this);
        engine->add("wxStringLen", &Self::wxStringLen, this);
        engine->add("SubStr", &Self::SubStr, this);
        engine->add("Log", &Self::log, this);
        engine->add("LogError", &Self::logError, this);
        using Exec3 = void (Self::*)(const std::string&, const std::string&, const std::string&);
        using Exec2 = void (Self::*)(const std::string&, const std::string&);
        using Exec1 = void (Self::*)(const std::string&);
        engine->add("RemoteExec", static_cast<Exec3>(&Self::RemoteExec), this);
        engine->add("RemoteExec", static_cast<Exec2>(&Self::RemoteExec), this);
        engine->add("RemoteExec", static_cast<Exec1>(&Self::RemoteExec), this);
        engine->add("StringTokenizer", &Self::StringTokenizer, this);
        engine->add("HasMoreTokens", &Self::HasMoreTokens, this);
        engine->add("GetNextToken", &Self::GetNextToken, this);
        engine->add("DeleteStringTokenizer", &Self::DeleteStringTokenizer, this);
        engine->add("ErrorMsgBox", &Self::ErrorMsgBox, this);
        engine->add("InfoMsgBox", &Self::InfoMsgBox, this);
        engine->add("YesNoMsgBox", &Self::YesNoMsgBox, this);
        engine->add("GetTextInput", &Self::GetTextInput, this);
        engine->add("RemoveCRLFAndTrim", &Self::RemoveCRLFAndTrim, this);
        engine->add("AppendFile", &Self::AppendFile, this);
        engine->add("DeleteFile", &Self::DeleteFile, this);
        engine->add("SelectFileForSave", &Self::SelectFileForSave, this);
        engine->add("SelectFileForOpen", &Self::SelectFileForOpen, this);
        engine->add("GetFileSize", &Self::GetFileSize, this);
        engine->add("GetFileData", &Self::GetFileData, this);
        engine->add("ShowPopupMenu", &Self::ShowPopupMenu, this);
        engine->add("GetAdminPassword", &Self::GetAdminPassword, this);
        engine->add("SetAdminPassword", &Self::SetAdminPassword, this);
        registerToolkitOperations(*engine);
        engine->add("Clear", &Self::Clear, this);
        engine->add("Append", &Self::Append, this);
        engine->add("SetStringSelection", &Self::SetStringSelection, this);
        engine->add("GetClientVersion", &Self::GetClientVersion, this);
        engine->add("SetValue", [this](wxComboBox& box, const wxString& text) {
            box.SetValue(shown(text, kShownTextLimit, "SetValue"));
        });
        engine->add("GetValue", &Self::GetValue, this);
        engine->add("SetValue", [](wxRadioButton& button, bool value) { button.SetValue(value); });
        engine->add("GetValue", [](wxRadioButton& button) { return button.GetValue(); });
        engine->add("GetValue", [](wxTextCtrl& text) { return text.GetValue(); });
        engine->add("SetValue", [this](wxTextCtrlBase& text, const wxString& value) {
            text.SetValue(text.IsMultiLine() ? shownPage(value, "SetValue")
                                             : shown(value, kShownTextLimit, "SetValue"));
        });
        engine->add("SetLabel", &Self::SetLabel, this);

        // The set-up is a call of the script: its boxes wait for its end.
        struct Call {
            int& depth;
            explicit Call(int& depth) : depth(depth) { ++depth; }
            ~Call() { --depth; }
            Call(const Call&) = delete;
            Call& operator=(const Call&) = delete;
        } call(scriptDepth);
        currentCall = ++calls;
        engine->eval(scriptBytes(script->GetNodeContent()), "__EVAL__");
        return true;
    } catch (const vnx::script::LimitError& e) {
        wxLogError("scriptDialogSetup caught script exception %s",
                   replaceControlCharacters(errorText(e.what())));
        stopScript(errorText(e.what()));
        releaseEngine();
    } catch (const std::exception& e) {
        reportSetupFailure(errorText(e.what()));
    } catch (const vnx::script::ThrownValue& thrown) {
        reportSetupFailure(errorText(engine->describe(thrown.value())));
    }
    return false;
}

wxWindow* ServerAdminController::GetControl(const std::string& name) {
    const wxString text = utf8Text(name);
    // Bytes that are no UTF-8 name no window (rather than the empty name).
    if (text.empty() && !name.empty())
        return nullptr;
    // By window name (an XRC control's "name"), else by label; the dialog
    // itself counts, and the search goes depth first in child order.
    return wxWindow::FindWindowByName(text, &dialog);
}

std::size_t ServerAdminController::SizeT(int value) {
    return static_cast<std::size_t>(value);
}

wxString ServerAdminController::WxString(const std::string& text) {
    return utf8Text(text);
}

// The typed getters hand out a window only as what it really is: a window
// of another class gives null, so no operation of one class ever runs on an
// object of another.
wxCheckBox* ServerAdminController::CheckBox(const std::string& name) {
    return dynamic_cast<wxCheckBox*>(GetControl(name));
}
wxComboBox* ServerAdminController::ComboBox(const std::string& name) {
    return dynamic_cast<wxComboBox*>(GetControl(name));
}
wxRadioButton* ServerAdminController::RadioButton(const std::string& name) {
    return dynamic_cast<wxRadioButton*>(GetControl(name));
}
wxButton* ServerAdminController::Button(const std::string& name) {
    return dynamic_cast<wxButton*>(GetControl(name));
}
wxChoice* ServerAdminController::Choice(const std::string& name) {
    return dynamic_cast<wxChoice*>(GetControl(name));
}
wxTextCtrl* ServerAdminController::TextCtrl(const std::string& name) {
    return dynamic_cast<wxTextCtrl*>(GetControl(name));
}
wxBookCtrlBase* ServerAdminController::Book(const std::string& name) {
    return dynamic_cast<wxBookCtrlBase*>(GetControl(name));
}

std::string ServerAdminController::StdString(const wxString& text) {
    return localeBytes(text);
}

int ServerAdminController::wxStringLen(const wxString& text) {
    return static_cast<int>(text.length());
}

// Start and count are unsigned sizes: a negative count means the rest.
std::string ServerAdminController::SubStr(const std::string& text, int start, int count) {
    const auto position = static_cast<std::size_t>(start);
    if (position > text.size())
        throw std::out_of_range("basic_string::substr");
    return text.substr(position, static_cast<std::size_t>(count));
}

std::unique_ptr<wxStringTokenizer> ServerAdminController::StringTokenizer(
    const std::string& text, const std::string& delimiters) {
    return std::make_unique<wxStringTokenizer>(utf8Text(text), utf8Text(delimiters),
                                               wxTOKEN_DEFAULT);
}

bool ServerAdminController::HasMoreTokens(wxStringTokenizer* tokenizer) {
    return tokenizer->HasMoreTokens();
}

wxString ServerAdminController::GetNextToken(wxStringTokenizer* tokenizer) {
    return tokenizer->GetNextToken();
}

// The script owns its tokenizers: the object itself goes with the last
// script value that refers to it (at the latest with the engine), so a
// variable still naming it never dangles. Releasing it empties it.
void ServerAdminController::DeleteStringTokenizer(Nullable<wxStringTokenizer> tokenizer) {
    if (tokenizer)
        tokenizer->SetString(wxString(), wxDEFAULT_DELIMITERS, wxTOKEN_DEFAULT);
}

// Trimming comes before the removal of line breaks, so blanks that only
// become outer by that removal stay.
std::string ServerAdminController::RemoveCRLFAndTrim(const std::string& text) {
    wxString result = localeText(text);
    result.Trim(true);
    result.Trim(false);
    result.Replace("\r", wxString());
    result.Replace("\n", wxString());
    return localeBytes(result);
}

void ServerAdminController::Clear(wxComboBox* comboBox) {
    comboBox->Clear();
}

void ServerAdminController::Append(wxItemContainer* container, const wxString& item) {
    container->Append(shown(item, kShownTextLimit, "Append"));
}

// Cut as Append cuts, so an entry that was cut is still found.
void ServerAdminController::SetStringSelection(wxItemContainerImmutable* container,
                                               const wxString& item) {
    container->SetStringSelection(shown(item, kShownTextLimit, "SetStringSelection"));
}

std::string ServerAdminController::GetClientVersion() {
    return CLIENT_VERSION;
}

wxString ServerAdminController::GetValue(wxComboBox* comboBox) {
    return comboBox->GetValue();
}

void ServerAdminController::SetLabel(wxButton* button, const std::string& label) {
    button->SetLabel(shown(label, ScriptEncoding::Utf8, kShownTextLimit, "SetLabel"));
}
