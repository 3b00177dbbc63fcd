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
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "admin/AdminKey.h"
#include "admin/LayoutReader.h"
#include "admin/ScriptSettings.h"
#include "admin/ScriptStrings.h"
#include "admin/script/Engine.h"
#include "core/AdminGate.h"
#include "core/Application.h"
#include "core/Blowfish.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/HubLineSource.h"
#include "core/TextCut.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/RecordStates.h"

namespace {

const char* const kMemoryFileName = "ServerAdmin.xrc";
const char* const kMemoryFileUrl = "memory:ServerAdmin.xrc";
const char* const kDialogName = "mainDialog";
// The line that tells the hub has gone is wrapped no narrower than this,
// and set off from the layout above it by this.
constexpr int kGoneLineWidth = 360;
constexpr int kGoneLineBorder = 10;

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

// A package the run cannot use: the user learns what is wrong with it, and
// the log which hub sent it.
void refusePackage(const wxString& hubName, const wxString& why) {
    wxLogError("The administration package of %s cannot be used: %s",
               replaceControlCharacters(hubName), why);
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent(why, kErrorBoxStyle));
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
        // A hub can send packages without end: their lines are held to a few a minute.
        Application* app = getApplication();
        admin_gate::logIgnoredPackage(
            {static_cast<uint16_t>(connectionId),
             hubLineName(hubName, app ? app->getConnectionIpAsString(connectionId) : "", 0)},
            hubName);
        return;
    }
    activeRun = this;
    packageConnection = connectionId;
    // Its hub may go from the password prompt on.
    wxTheApp->Bind(wxEVT_THREAD, &ServerAdminController::handleConnectionChanged, this,
                   EVT_CONNECTION_CHANGED);
    shownHubName = cutText(replaceControlCharacters(hubName));
    Application* app = getApplication();
    lineSource = {static_cast<uint16_t>(connectionId),
                  hubLineName(hubName, app ? app->getConnectionIpAsString(connectionId) : "", 0)};
    chosenFiles.logAs(lineSource);
    // Packages that come while the run is open are passed over unread by
    // the hubs' readers; its own hub's answers are taken once its script is
    // set up (bindRemoteExecResponse).
    admin_gate::setRunOpen(true);
    run(package, packageSize, connectionId, hubName);
    admin_gate::setRunOpen(false);
    activeRun = nullptr;
}

void ServerAdminController::run(const unsigned char* package, int packageSize,
                                uint32_t connectionId, const wxString& hubName) {
    // Nothing to decipher, or more than any layout needs: no password is
    // asked for a package that cannot be used anyway.
    if (packageSize <= 0) {
        refusePackage(hubName, "The hub sent an empty administration package.");
        return;
    }
    const std::uint64_t largest = packageMaxSize(getApplication());
    if (static_cast<std::uint64_t>(packageSize) > largest) {
        refusePackage(hubName,
                      wxString::Format("The hub's administration package was refused: "
                                       "it is %d bytes long, more than the %llu bytes "
                                       "accepted.",
                                       packageSize, static_cast<unsigned long long>(largest)));
        return;
    }
    {
        wxPasswordEntryDialog prompt(parent, "Please enter the administrator password",
                                     "Enter Password", wxString(), wxOK | wxCANCEL | wxCENTRE);
        if (prompt.ShowModal() != wxID_OK)
            return;
        adminPassword = prompt.GetValue();
        prompt.SetValue(wxString());
    }

    std::vector<unsigned char> plain(static_cast<std::size_t>(packageSize));
    {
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

    // The layout is read and checked here, then handed to the loader as a
    // document under the memory file's name (references to other files of
    // the layout resolve against that name).
    LayoutReader reader(layoutBounds(getApplication()));
    const Status read = reader.read(plain.data(), plain.size());
    if (!read) {
        // Bytes that are no layout may come of a wrong password that still
        // passed the check; a layout refused by a bound is logged as such.
        if (reader.damaged())
            wxLogError("serverAdmin failed to load, did you enter the correct password?");
        refusePackage(hubName, read.error());
        return;
    }
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->LoadDocument(reader.takeDocument().release(), kMemoryFileUrl)) {
        wxLogError("serverAdmin failed to load, did you enter the correct password?");
        refusePackage(hubName,
                      "The hub's administration package cannot be read: it holds no "
                      "dialog layout.");
        return;
    }
    xrcLoaded = true;
    if (!resources->LoadDialog(&dialog, parent, kDialogName)) {
        wxLogError("No serverAdminDialog found in admin script!");
        return;
    }

    if (!scriptDialogSetup())
        return;
    refillAnswerTime();
    // The boxes the set-up queued show once the dialog runs.
    outbox.resume();

    bindRemoteExecResponse();
    bindControlEvents(resources->GetResourceNode(kDialogName));
    // The toolkit would turn a close into a click on a "wxID_CANCEL" button,
    // which goes to the script like every click and so never ends the dialog.
    dialog.Bind(wxEVT_CLOSE_WINDOW, &ServerAdminController::handleDialogClose, this);
    dialogWired = true;
    if (hubGone)
        showHubGone();

    dialog.SetTitle("Tessarin Configuration for " + cutText(hubName));
    dialog.Centre(wxBOTH);
    dialog.Show();
    dialog.Iconize(false);
    dialog.Raise();
    dialog.ShowModal();
}

ServerAdminController::~ServerAdminController() {
    if (wxTheApp) {
        wxTheApp->Unbind(wxEVT_THREAD, &ServerAdminController::handleRemoteExecResponse, this,
                         EVT_REMOTE_EXEC_RESPONSE);
        wxTheApp->Unbind(wxEVT_THREAD, &ServerAdminController::handleConnectionChanged, this,
                         EVT_CONNECTION_CHANGED);
    }
    // What the script queued last still goes (a stopped script's boxes are
    // gone already).
    outbox.deliver();
    releaseEngine();
    if (xrcLoaded)
        wxXmlResource::Get()->Unload(kMemoryFileUrl);
    if (memoryFileAdded)
        wxMemoryFSHandler::RemoveFile(kMemoryFileName);
    wipeText(adminPassword);
}

void ServerAdminController::bindRemoteExecResponse() {
    wxTheApp->Bind(wxEVT_THREAD, &ServerAdminController::handleRemoteExecResponse, this,
                   EVT_REMOTE_EXEC_RESPONSE);
    admin_gate::setAnswersFrom(static_cast<int32_t>(connectionId));
}

// Each control is bound by its own identifier on the dialog: its command
// events climb to the dialog, and none of the toolkit's default handling of
// them (a standard OK or Cancel closing the dialog) takes place.
// The walk goes in document order (pre-order) along the tree's own links,
// without recursion: however the layout nests, the stack does not grow.
void ServerAdminController::bindControlEvents(const wxXmlNode* node) {
    const wxXmlNode* current = node;
    while (current) {
        bindControl(current);
        if (current->GetChildren()) {
            current = current->GetChildren();
            continue;
        }
        while (current != node && !current->GetNext())
            current = current->GetParent();
        current = current == node ? nullptr : current->GetNext();
    }
}

void ServerAdminController::bindControl(const wxXmlNode* node) {
    if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "object")
        return;
    wxString className;
    wxString name;
    if (!node->GetAttribute("class", &className) || !node->GetAttribute("name", &name))
        return;
    const int id = wxXmlResource::GetXRCID(name);
    if (className == "wxChoice")
        dialog.Bind(wxEVT_CHOICE, &ServerAdminController::handleChoiceSelected, this, id);
    else if (className == "wxButton")
        dialog.Bind(wxEVT_BUTTON, &ServerAdminController::handleButtonClicked, this, id);
    else if (className == "wxCheckBox")
        dialog.Bind(wxEVT_CHECKBOX, &ServerAdminController::handleCheckBoxClicked, this, id);
    else if (className == "wxRadioButton")
        dialog.Bind(wxEVT_RADIOBUTTON, &ServerAdminController::handleRadioButtonClicked, this, id);
}

void ServerAdminController::handleButtonClicked(wxCommandEvent& event) {
    userActed();
    const std::string name = senderName(event);
    runScript([&] { engine->callNamed("buttonClicked", name); },
              [&](const wxString& message) {
                  wxLogError("buttonClicked (%s) script failed, %s", printable(name), message);
              });
}

void ServerAdminController::handleRadioButtonClicked(wxCommandEvent& event) {
    userActed();
    const std::string name = senderName(event);
    runScript([&] { engine->callNamed("radioButtonClicked", name); },
              [&](const wxString& message) {
                  wxLogError("radioButtonClicked(%s) script failed, %s", printable(name), message);
              });
}

void ServerAdminController::handleChoiceSelected(wxCommandEvent& event) {
    userActed();
    const std::string name = senderName(event);
    const std::string item = localeBytes(event.GetString());
    runScript([&] { engine->callNamed("choiceSelected", name, item); },
              [&](const wxString& message) {
                  wxLogError("choiceSelected(%s, %s) script failed, %s", printable(name),
                             printable(item), message);
              });
}

void ServerAdminController::handleCheckBoxClicked(wxCommandEvent& event) {
    userActed();
    const std::string name = senderName(event);
    const bool checked = event.GetInt() != 0;
    runScript([&] { engine->callNamed("checkClicked", name, checked); },
              [&](const wxString& message) {
                  wxLogError("checkClicked(%s, %d) script failed, %s", printable(name),
                             checked ? 1 : 0, message);
              });
}

void ServerAdminController::handleDialogClose(wxCloseEvent&) {
    // The user's close box (the script's own Close comes inside a call of
    // it) between two dialogs of a script that keeps opening them: the
    // script is stopped, its boxes and the answers for it go, and the user
    // is told, rather than shown what it queued.
    const bool looping = repeatedDialogs.inRow(RepeatedDialogs::Clock::now());
    if (scriptDepth == 0 && !stopped && engine && looping) {
        wxLogWarning(
            "The administration script of %s was stopped: its dialog was closed while "
            "it kept opening dialogs",
            shownHubName);
        stopScript("you closed its dialog while it kept opening dialogs");
        return;
    }
    if (dialog.IsModal())
        dialog.EndModal(wxID_CANCEL);
}

// Bound after the window's own handlers of the id, so it runs first; the
// record goes on to them.
void ServerAdminController::handleConnectionChanged(wxThreadEvent& event) {
    event.Skip();
    ConnectionEvent record;
    if (hubGone || !readPayload(event, &record) || record.connectionId != packageConnection ||
        record.state == ConnectionPhase::LoggedIn)
        return;
    hubGone = true;
    // Named with its port, which the record has.
    goneHubName = hubLineSourceOf(record).hub;
    // One line a run, and a run is the user's doing (its password).
    wxLogMessage("The hub %s is gone: its administration dialog sends nothing more", goneHubName);
    if (dialogWired)
        showHubGone();
}

void ServerAdminController::showHubGone() {
    // The controls that call the script: a click there would run what was
    // meant for the hub, and reach none.
    std::vector<wxWindow*> windows{&dialog};
    while (!windows.empty()) {
        wxWindow* window = windows.back();
        windows.pop_back();
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel())
                continue;
            if (wxDynamicCast(child, wxButton) || wxDynamicCast(child, wxCheckBox) ||
                wxDynamicCast(child, wxRadioButton) || wxDynamicCast(child, wxChoice))
                child->Disable();
            windows.push_back(child);
        }
    }
    // The line below what the hub's layout shows, whether or not the layout
    // has a sizer of its own.
    auto* line = new wxStaticText(
        &dialog, wxID_ANY,
        wxString::Format("The hub %s is gone: this dialog can send nothing more to it.",
                         goneHubName));
    line->Wrap(std::max(dialog.GetClientSize().GetWidth(), kGoneLineWidth));
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (wxSizer* layout = dialog.GetSizer()) {
        dialog.SetSizer(nullptr, false);
        column->Add(layout, 1, wxEXPAND);
    } else {
        column->AddSpacer(dialog.GetClientSize().GetHeight());
    }
    column->Add(line, 0, wxALL, kGoneLineBorder);
    dialog.SetSizer(column);
    wxSize size = dialog.GetClientSize();
    size.IncTo(column->GetMinSize());
    dialog.SetClientSize(size);
    dialog.Layout();
}

bool ServerAdminController::runScript(
    const std::function<void()>& call,
    const std::function<void(const wxString& message)>& logFailure) {
    // A stopped script runs no more; the user has been told.
    if (stopped)
        return false;
    bool returned = false;
    ++scriptDepth;
    const std::uint64_t outerCall = currentCall;
    currentCall = ++calls;
    try {
        if (!engine)
            throw vnx::script::EvalError("The administration script is not running");
        call();
        returned = true;
    } catch (const vnx::script::LimitError& e) {
        logFailure(printable(e.what()));
        stopScript(localeText(e.what()));
    } catch (const vnx::script::ThrownValue& thrown) {
        logFailure(printable(engine->describe(thrown.value())));
    } catch (const std::exception& e) {
        logFailure(printable(e.what()));
    }
    --scriptDepth;
    currentCall = outerCall;
    // Once no call of the stopped script is under way, its memory goes.
    if (stopped && scriptDepth == 0)
        releaseEngine();
    // The boxes the call queued show now, then the hub's answers that came
    // during it run, one per turn.
    if (scriptFree()) {
        outbox.resume();
        waitingAnswers.resume();
    }
    return returned;
}

bool ServerAdminController::scriptFree() const {
    return scriptDepth == 0 && !boxOpen && !stopped && engine;
}

void ServerAdminController::stopScript(const wxString& why) {
    if (stopped)
        return;
    stopped = true;
    outbox.stop();
    waitingAnswers.clear();
    // A program on its way out shows no more boxes.
    Application* application = getApplication();
    if (!application || !application->isExiting()) {
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent(wxString("The hub's administration script was stopped: ") +
                                        replaceControlCharacters(why),
                                    kErrorBoxStyle));
    }
    // What the script was doing is unknown now; its dialog goes.
    if (dialog.IsModal())
        dialog.EndModal(wxID_CANCEL);
}

// The callbacks of the hub's answers that follow get the whole shared time
// budget again, and the dialogs the script opens next are the user's doing,
// no row of its own.
void ServerAdminController::userActed() {
    refillAnswerTime();
    repeatedDialogs.forgive();
}

void ServerAdminController::refillAnswerTime() {
    if (engine)
        answerTimeLeft = engine->limits().maxDuration;
}

// The script's values go with the engine, which gives the pages they took
// back to the system.
void ServerAdminController::releaseEngine() {
    if (!engine)
        return;
    engine.reset();
}
