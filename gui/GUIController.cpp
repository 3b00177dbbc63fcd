#include "gui/GUIController.h"

#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_mem.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "core/Application.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/records/AppExitRequestPayload.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"

namespace {
const char* const kLayoutName = "UserInterface.xrc";
const wxString kWindowTitle = wxString::FromUTF8("Varnexa\xC2\xAE Manager");
}  // namespace

GUIController::GUIController(const wxString& logTarget, Application* application, bool adminMode)
    : Controller(logTarget, application, adminMode) {
    if (!loadLayout())
        return;
    frame_ = wxXmlResource::Get()->LoadFrame(nullptr, "mainFrame");
    if (!frame_) {
        wxLogError("The main window cannot be loaded from %s", kLayoutName);
        return;
    }
    frame_->SetTitle(kWindowTitle);
    frame_->Bind(wxEVT_CLOSE_WINDOW, &GUIController::handleFrameClose, this);
    bindings_.bind(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, &GUIController::handleMessageBox, this);
    bindings_.bind(EVT_DISPLAY_SINGLE_MESSAGE_BOX, &GUIController::handleMessageBox, this);
    bindings_.bind(EVT_SHOW_MAIN_WINDOW, &GUIController::handleShowMainWindow, this);
    bindings_.bind(EVT_REFRESH, &GUIController::handleRefresh, this);
}

GUIController::~GUIController() {
    stop();
}

// The built-in layout, with the language keys replaced, is handed to the
// resource loader through the in-memory file system (once per process).
bool GUIController::loadLayout() {
    static bool loaded = false;
    if (loaded)
        return true;
    // The built-in file comes one character per byte; its bytes are UTF-8.
    const wxString bytes = getResource(kLayoutName);
    const wxScopedCharBuffer raw = bytes.mb_str(wxConvISO8859_1);
    const wxString layout = translateLanguageKeys(wxString::FromUTF8(raw.data(), raw.length()));
    const wxScopedCharBuffer utf8 = layout.utf8_str();
    if (utf8.length() == 0) {
        wxLogError("The window layout %s is missing", kLayoutName);
        return false;
    }
    wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxMemoryFSHandler::AddFile(kLayoutName, utf8.data(), utf8.length());
    wxXmlResource::Get()->InitAllHandlers();
    loaded = wxXmlResource::Get()->Load(wxString("memory:") + kLayoutName);
    return loaded;
}

void GUIController::start() {
    if (!frame_)
        return;
    if (application->startMinimized || application->configReadBool("/General/AutoMinimize", false))
        frame_->Iconize(true);
    frame_->Show();
}

void GUIController::stop() {
    bindings_.unbindAll();
    if (frame_) {
        frame_->Unbind(wxEVT_CLOSE_WINDOW, &GUIController::handleFrameClose, this);
        frame_->Destroy();
        frame_ = nullptr;
    }
}

int GUIController::askQuestion(const wxString& text, long style) {
    return wxMessageBox(text, PROGRAM_TITLE, style, nullptr);
}

// The only handler of these ids in the window: the message ends here.
void GUIController::handleMessageBox(wxThreadEvent& event) {
    MessageBoxEvent box;
    if (!readPayload(event, &box))
        return;
    wxMessageBox(box.message, PROGRAM_TITLE, static_cast<long>(box.style), frame_);
}

void GUIController::handleShowMainWindow(wxThreadEvent&) {
    frame_->Iconize(false);
    frame_->Show();
    frame_->Raise();
}

// Every hub finder reports its hubs again; the message goes on.
void GUIController::handleRefresh(wxThreadEvent& event) {
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent("", LOOKUP_REFRESH));
    event.Skip();
}

// The window stays until the shut-down destroys it.
void GUIController::handleFrameClose(wxCloseEvent& event) {
    if (event.CanVeto())
        event.Veto();
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
}
