// Messages the window itself answers: message boxes and the message list,
// the device password, the administration dialog, the latency window, About
// and the refresh of the tree.

#include "core/Bus.h"
#include "core/Product.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/GUIController.h"
#include "gui/ModalDialogTracker.h"

// The only handler of this id in the window: the message ends here.
void GUIController::handleDisplaySingleMessageBox(wxThreadEvent& event) {
    MessageBoxEvent box;
    if (!readPayload(event, &box))
        return;
    showMessageBox(box.message, PROGRAM_TITLE, static_cast<long>(box.style), nullptr);
}

void GUIController::handleDisplayCoalescableMessageBox(wxThreadEvent& event) {
    handleDisplaySingleMessageBox(event);
}

void GUIController::handleStartServerAdmin(wxThreadEvent&) {}

// Until the window asks itself, the core's own handler asks through
// askPassword.
void GUIController::handleRequestDevicePassword(wxThreadEvent& event) {
    event.Skip();
}

void GUIController::handleShowLatencyGraph(wxThreadEvent&) {}

void GUIController::handleShowAbout(wxThreadEvent&) {}

// Ended hubs leave the tree and every hub finder reports its hubs again; the
// message goes on.
void GUIController::handleRefresh(wxThreadEvent& event) {
    event.Skip();
    removeEndedHubs();
    postMessage(EVT_LOOKUP_STATE_CONTROL, LookupStateControlEvent("", LOOKUP_REFRESH));
}

void GUIController::handleStatisticsViewerClose(wxCloseEvent&) {}

void GUIController::handleListMsgBoxOk(wxCommandEvent&) {}
