// The administration run: password, package, layout, control wiring and
// teardown.

#include "admin/ServerAdminController.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textdlg.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "admin/AdminKey.h"
#include "admin/ScriptStrings.h"
#include "admin/script/Engine.h"
#include "core/Blowfish.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/records/MessageBoxEvent.h"

namespace {

const char* const kMemoryFileName = "ServerAdmin.xrc";
const char* const kMemoryFileUrl = "memory:ServerAdmin.xrc";
const char* const kDialogName = "mainDialog";

// Only a package that deciphers to something naming "xml" before its first
// zero byte is taken for the hub's layout; anything else means the password
// was wrong.
bool looksDeciphered(const std::vector<unsigned char>& plain) {
    const auto end = std::find(plain.begin(), plain.end(), 0);
    const std::string_view text(reinterpret_cast<const char*>(plain.data()),
                                static_cast<std::size_t>(end - plain.begin()));
    return text.find("xml") != std::string_view::npos;
}

// Names and texts of the hub's layout, for a log line.
wxString printable(const std::string& bytes) {
    return replaceControlCharacters(localeText(bytes));
}

std::string senderName(const wxCommandEvent& event) {
    const auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    return window ? localeBytes(window->GetName()) : std::string();
}

}  // namespace

ServerAdminController* ServerAdminController::activeRun = nullptr;

ServerAdminController::ServerAdminController(wxWindow* parent, const unsigned char* package,
                                             int packageSize, uint32_t connectionId,
                                             const wxString& hubName)
    : parent(parent) {
    // A second package while a run's dialog is open would share its memory
    // file and resources; it is refused, the hub can send it again.
    if (activeRun) {
        wxLogError("An administration dialog is already open; the package of %s is ignored",
                   replaceControlCharacters(hubName));
        return;
    }
    activeRun = this;
    run(package, packageSize, connectionId, hubName);
    activeRun = nullptr;
}

void ServerAdminController::run(const unsigned char* package, int packageSize,
                                uint32_t connectionId, const wxString& hubName) {
    {
        wxPasswordEntryDialog prompt(parent, "Please enter the administrator password",
                                     "Enter Password", wxString(), wxOK | wxCANCEL | wxCENTRE);
        if (prompt.ShowModal() != wxID_OK)
            return;
        adminPassword = prompt.GetValue();
        prompt.SetValue(wxString());
    }

    std::vector<unsigned char> plain(static_cast<std::size_t>(std::max(packageSize, 0)));
    if (!plain.empty()) {
        const AdminKey key = AdminKey::administratorKey(adminPassword);
        blowfishDecrypt(key.data(), key.length(), package, plain.data(), packageSize);
    }
    if (!looksDeciphered(plain)) {
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent("That password is not correct", kErrorBoxStyle));
        return;
    }
    this->connectionId = connectionId;

    // The layout goes to the loader as the bytes the hub wrote: the XML
    // declares its own encoding, which a detour through text would lose.
    if (!wxFileSystem::HasHandlerForPath(kMemoryFileUrl))
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxMemoryFSHandler::AddFile(kMemoryFileName, plain.data(), plain.size());
    memoryFileAdded = true;

    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(kMemoryFileUrl)) {
        wxLogError("serverAdmin failed to load, did you enter the correct password?");
        return;
    }
    xrcLoaded = true;
    if (!resources->LoadDialog(&dialog, parent, kDialogName)) {
        wxLogError("No serverAdminDialog found in admin script!");
        return;
    }

    if (!scriptDialogSetup())
        return;

    bindRemoteExecResponse();
    bindControlEvents(resources->GetResourceNode(kDialogName));
    // The toolkit would turn a close into a click on a "wxID_CANCEL" button,
    // which goes to the script like every click and so never ends the dialog.
    dialog.Bind(wxEVT_CLOSE_WINDOW, &ServerAdminController::handleDialogClose, this);

    dialog.SetTitle("Tessarin Configuration for " + hubName);
    dialog.Centre(wxBOTH);
    dialog.Show();
    dialog.Iconize(false);
    dialog.Raise();
    dialog.ShowModal();
}

ServerAdminController::~ServerAdminController() {
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_THREAD, &ServerAdminController::handleRemoteExecResponse, this,
                         EVT_REMOTE_EXEC_RESPONSE);
    engine.reset();
    if (xrcLoaded)
        wxXmlResource::Get()->Unload(kMemoryFileUrl);
    if (memoryFileAdded)
        wxMemoryFSHandler::RemoveFile(kMemoryFileName);
    wipeText(adminPassword);
}

void ServerAdminController::bindRemoteExecResponse() {
    wxTheApp->Bind(wxEVT_THREAD, &ServerAdminController::handleRemoteExecResponse, this,
                   EVT_REMOTE_EXEC_RESPONSE);
}

// Each control is bound by its own identifier on the dialog: its command
// events climb to the dialog, and none of the toolkit's default handling of
// them (a standard OK or Cancel closing the dialog) takes place.
void ServerAdminController::bindControlEvents(const wxXmlNode* node) {
    if (!node)
        return;
    if (node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == "object") {
        wxString className;
        wxString name;
        if (node->GetAttribute("class", &className) && node->GetAttribute("name", &name)) {
            const int id = wxXmlResource::GetXRCID(name);
            if (className == "wxChoice")
                dialog.Bind(wxEVT_CHOICE, &ServerAdminController::handleChoiceSelected, this, id);
            else if (className == "wxButton")
                dialog.Bind(wxEVT_BUTTON, &ServerAdminController::handleButtonClicked, this, id);
            else if (className == "wxCheckBox")
                dialog.Bind(wxEVT_CHECKBOX, &ServerAdminController::handleCheckBoxClicked, this,
                            id);
            else if (className == "wxRadioButton")
                dialog.Bind(wxEVT_RADIOBUTTON, &ServerAdminController::handleRadioButtonClicked,
                            this, id);
        }
    }
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        bindControlEvents(child);
}

void ServerAdminController::handleButtonClicked(wxCommandEvent& event) {
    const std::string name = senderName(event);
    runScript([&] { engine->callNamed("buttonClicked", name); },
              [&](const wxString& message) {
                  wxLogError("buttonClicked (%s) script failed, %s", printable(name), message);
              });
}

void ServerAdminController::handleRadioButtonClicked(wxCommandEvent& event) {
    const std::string name = senderName(event);
    runScript([&] { engine->callNamed("radioButtonClicked", name); },
              [&](const wxString& message) {
                  wxLogError("radioButtonClicked(%s) script failed, %s", printable(name), message);
              });
}

void ServerAdminController::handleChoiceSelected(wxCommandEvent& event) {
    const std::string name = senderName(event);
    const std::string item = localeBytes(event.GetString());
    runScript([&] { engine->callNamed("choiceSelected", name, item); },
              [&](const wxString& message) {
                  wxLogError("choiceSelected(%s, %s) script failed, %s", printable(name),
                             printable(item), message);
              });
}

void ServerAdminController::handleCheckBoxClicked(wxCommandEvent& event) {
    const std::string name = senderName(event);
    const bool checked = event.GetInt() != 0;
    runScript([&] { engine->callNamed("checkClicked", name, checked); },
              [&](const wxString& message) {
                  wxLogError("checkClicked(%s, %d) script failed, %s", printable(name),
                             checked ? 1 : 0, message);
              });
}

void ServerAdminController::handleDialogClose(wxCloseEvent&) {
    if (dialog.IsModal())
        dialog.EndModal(wxID_CANCEL);
}

bool ServerAdminController::runScript(
    const std::function<void()>& call,
    const std::function<void(const wxString& message)>& logFailure) {
    try {
        if (!engine)
            throw vnx::script::EvalError("The administration script is not running");
        call();
        return true;
    } catch (const vnx::script::LimitError& e) {
        logFailure(printable(e.what()));
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent(wxString("The hub's administration script was stopped: ") +
                                        localeText(e.what()),
                                    kErrorBoxStyle));
        // What the script was doing is unknown now; its dialog goes.
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    } catch (const vnx::script::ThrownValue& thrown) {
        logFailure(printable(engine->describe(thrown.value())));
    } catch (const std::exception& e) {
        logFailure(printable(e.what()));
    }
    return false;
}
