#include "core/ConsoleController.h"

#include <wx/defs.h>
#include <wx/log.h>

#include "core/AdminGate.h"
#include "core/Application.h"
#include "core/ControlCharacters.h"
#include "core/LogHubLine.h"
#include "core/TextCut.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"

ConsoleController::ConsoleController(const wxString& logTarget, Application* application,
                                     bool adminMode)
    : Controller(logTarget, application, adminMode) {
    // Without a window no administration run can open: a hub's package or
    // answer is passed over unread.
    admin_gate::setPackagesTaken(false);
    bindings_.bind(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                   &ConsoleController::handleDisplaySingleMessageBox, this);
    bindings_.bind(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX,
                   &ConsoleController::handleDisplayCoalescableMessageBox, this);
    bindings_.bind(EVT_REFRESH, &ConsoleController::handleRefresh, this);
}

void ConsoleController::stop() {
    bindings_.unbindAll();
}

int ConsoleController::askQuestion(const wxString& text, long) {
    wxLogMessage("%s -> defaulting to YES because Manager is running as a service", text);
    return wxYES;
}

bool ConsoleController::askPassword(const wxString& prompt, wxString*) {
    // A hub asks for its devices' passwords, and each connection for the
    // client key's pass phrase, as often as they like: the line is counted
    // after the first few.
    static const HubLineSource kService{0, wxString(), "the service"};
    logHubLine(HubLineKind::Prompt, kService, wxLOG_Message,
               prompt + " -> no password given because Manager is running as a service");
    return false;
}

// The only handlers of these ids in the daemon: the message ends here.
void ConsoleController::handleDisplaySingleMessageBox(wxThreadEvent& event) {
    logMessageBox(event, HubLineKind::Message);
}

void ConsoleController::handleDisplayCoalescableMessageBox(wxThreadEvent& event) {
    logMessageBox(event, HubLineKind::Notice);
}

// An error box becomes an error line, a warning box a warning line, so the
// log (and syslog filters) weigh them as the window would. A box's text can
// carry hub text (notices, device names): its line breaks become blanks and
// other control characters are replaced, so one box is one log line and a
// hub cannot forge records; it is cut as the window cuts a box's text. A
// hub can send boxes without end: its lines are held to a few a minute. A
// box whose poster logged the failure already adds no second line.
void ConsoleController::logMessageBox(const wxThreadEvent& event, HubLineKind kind) {
    MessageBoxEvent box;
    if (!readPayload(event, &box) || box.inLog)
        return;
    wxString text = cutText(box.message, kBoxTextLimit);
    text.Replace("\r\n", " ");
    text.Replace("\n", " ");
    text = replaceControlCharacters(text);
    const wxLogLevel level = (box.style & wxICON_ERROR)     ? wxLOG_Error
                             : (box.style & wxICON_WARNING) ? wxLOG_Warning
                                                            : wxLOG_Message;
    logHubLine(kind, box.source(), level, text);
}

void ConsoleController::handleRefresh(wxThreadEvent&) {
    application->clearConnections = true;
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent("", LOOKUP_REFRESH));
}
