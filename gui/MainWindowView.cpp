/*
 * Read-only accessors that forward to the fields of the GUIController it references. They return
 * the controller's widget pointers, or copies of the texts the widgets hold, and never replace a
 * part. Accessors that read a widget check the row range and whether the widget exists first,
 * answering with an empty text or 0 instead.
 */
#include "gui/MainWindowView.h"

#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "gui/GUIController.h"
#include "gui/MainWindowLayout.h"
#include "gui/MessageListCtrl.h"

wxFrame* MainWindowView::frame() const {
    return window_.frame;
}

SortedTreeCtrl* MainWindowView::tree() const {
    return window_.tree;
}

wxString MainWindowView::paneLabel(int row) const {
    // A negative or too large row, or a row whose text was not found, gives an empty text rather
    // than an access.
    if (row < 0 || row >= GUIController::PANE_ROWS || !window_.paneTextL[row])
        return wxString();
    return window_.paneTextL[row]->GetLabel();
}

wxString MainWindowView::paneValue(int row) const {
    if (row < 0 || row >= GUIController::PANE_ROWS || !window_.paneTextR[row])
        return wxString();
    return window_.paneTextR[row]->GetLabel();
}

wxString MainWindowView::status(int field) const {
    // Before the status bar exists, every field reads as empty.
    return window_.statusBar ? window_.statusBar->GetStatusText(field) : wxString();
}

wxMenu* MainWindowView::serverMenu() const {
    // The menu stays owned by the controller; only its address is handed out.
    return window_.serverMenu.get();
}

wxMenu* MainWindowView::deviceMenu() const {
    return window_.deviceMenu.get();
}

wxMenu* MainWindowView::groupMenu() const {
    return window_.groupMenu.get();
}

wxDialog* MainWindowView::messageList() const {
    // The dialog is a member object of the controller, so this address exists even before the
    // dialog is built.
    return &window_.listMsgBox;
}

bool MainWindowView::messageListBuilt() const {
    return window_.listMsgBoxBuilt;
}

int MainWindowView::messageListRows() const {
    return window_.listMsgBoxCount;
}

bool MainWindowView::messageListShowPending() const {
    return window_.listMsgBoxShowPending;
}

size_t MainWindowView::messageListWaiting() const {
    // Until the list is built, 0 is returned without looking up its rows control by name.
    return window_.listMsgBoxBuilt ? mainwindow::kMessageRows.in(window_.listMsgBox)->waiting() : 0;
}

StatisticsViewer* MainWindowView::latencyWindow() const {
    return window_.statisticsViewer;
}

CustomLogViewerController* MainWindowView::systemMessages() const {
    return window_.logViewer.get();
}

bool MainWindowView::shownByPrompt() const {
    return window_.shownByPrompt;
}
