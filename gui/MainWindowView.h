#pragma once
// What may be read of the main window from outside its controller: the
// frame and the tree, the info panel's rows, the status bar, the context
// menus and the windows the controller opens. The controller's parts stay
// its own: a reader drives the widgets as a user would, but cannot replace
// them.

#include <wx/string.h>

#include <cstddef>

class CustomLogViewerController;
class GUIController;
class SortedTreeCtrl;
class StatisticsViewer;
class wxDialog;
class wxFrame;
class wxMenu;

class MainWindowView {
public:
    explicit MainWindowView(GUIController& window) : window_(window) {}

    // Null before the layout is loaded and after stop.
    wxFrame* frame() const;
    SortedTreeCtrl* tree() const;

    // Row `row` of the info panel: its label (left) and its value (right),
    // as the toolkit holds them; empty for a row out of range.
    wxString paneLabel(int row) const;
    wxString paneValue(int row) const;
    // Field 0 (what the window does) or 1 (the hub count) of the status bar.
    wxString status(int field) const;

    // The context menus of a hub, a device and a group.
    wxMenu* serverMenu() const;
    wxMenu* deviceMenu() const;
    wxMenu* groupMenu() const;

    // The message list window: loaded with its first row, then kept.
    wxDialog* messageList() const;
    bool messageListBuilt() const;
    int messageListRows() const;
    // The list shows itself with its next row.
    bool messageListShowPending() const;
    // Rows that came and wait to reach the list.
    size_t messageListWaiting() const;

    // The open latency window, or null.
    StatisticsViewer* latencyWindow() const;
    // The system-messages window.
    CustomLogViewerController* systemMessages() const;
    // The client-id prompt has shown the frame.
    bool shownByPrompt() const;

private:
    GUIController& window_;
};
