// Context menus and the commands of the menu bar and the context menus.

#include "core/Bus.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/GUIController.h"

void GUIController::pruneMenu(wxMenu*, const wxString&) {}

wxMenu* GUIController::prepareContextMenu(const wxTreeItemId&) {
    return nullptr;
}

void GUIController::showContextMenu(const wxTreeItemId&) {}

void GUIController::handleTreeItemRightClick(wxTreeEvent&) {}

void GUIController::handleRefreshMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_REFRESH);
}

void GUIController::handlePreferencesMenuitemClick(wxCommandEvent&) {}

void GUIController::handleExitMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_APP_EXIT_REQUEST, AppExitRequestPayload(true));
}

void GUIController::handleSystemMessagesMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_LOG_VIEWER);
}

void GUIController::handleLatencyGraphMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_LATENCY_GRAPH);
}

void GUIController::handleAlwaysOnTopMenuitemClick(wxCommandEvent&) {}

void GUIController::handleOnlineManualMenuitemClick(wxCommandEvent&) {}

void GUIController::handleAboutMenuitemClick(wxCommandEvent&) {
    postMessage(EVT_SHOW_ABOUT);
}

void GUIController::handleClickConnectWebUi(wxCommandEvent&) {}

void GUIController::handleHideHubMenuitemClick(wxCommandEvent&) {}

void GUIController::handleAutoConnectGroupMenuitemClick(wxCommandEvent&) {}
