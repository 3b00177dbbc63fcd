// The info panel right of the tree: up to fifteen rows about the focused
// item, rebuilt from scratch on every selection change and after every
// record the tree takes. The rows themselves come from InfoPanelRows.

#include <wx/frame.h>
#include <wx/stattext.h>

#include "core/Application.h"
#include "core/ConnectionStateText.h"
#include "gui/GUIController.h"
#include "gui/InfoPanelRows.h"
#include "gui/SortedTreeCtrl.h"
#include "gui/TreeItemData.h"

namespace {

// Wrap widths in pixels for each row's label and value; a longer text breaks onto more lines
// instead of widening the pane.
constexpr int kLabelWrapWidth = 105;
constexpr int kValueWrapWidth = 160;

// Any colour not listed here falls back to black.
wxColour paneColour(PaneColour colour) {
    switch (colour) {
        case PaneColour::DarkGreen:
            return wxColour(0, 128, 0);
        case PaneColour::Red:
            return wxColour(255, 0, 0);
        case PaneColour::Black:
        default:
            return *wxBLACK;
    }
}

}  // namespace

wxString GUIController::hubStateText(int state, bool secure, bool error, int serverError,
                                     int clientError) {
    return connectionStateText(state, secure, error, serverError, clientError);
}

// Tallies the root's children by their state text, so two hubs whose states read the same give one
// key with a count of 2; children without a ConnectionEvent record are skipped, and with no tree
// or root the map stays empty.
std::map<wxString, int> GUIController::countHubStates() const {
    std::map<wxString, int> counts;
    const wxTreeItemId root = tree ? tree->GetRootItem() : wxTreeItemId();
    if (!root.IsOk())
        return counts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId hub = tree->GetFirstChild(root, cookie); hub.IsOk();
         hub = tree->GetNextChild(root, cookie)) {
        const auto* record = recordOf<ConnectionEvent>(itemData(hub));
        if (!record)
            continue;
        ++counts[hubStateText(record->state, record->secure, record->error, record->serverError,
                              record->clientError)];
    }
    return counts;
}

// Only the texts are blanked; the controls and any value colour stay, so the next content starts
// without the previous item's words.
void GUIController::clearInfoPanel() {
    for (int row = 0; row < PANE_ROWS; ++row) {
        if (paneTextL[row])
            paneTextL[row]->SetLabelText(wxString());
        if (paneTextR[row])
            paneTextR[row]->SetLabelText(wxString());
    }
}

// Texts are shown as they are: a "&" in a hub's name is no mnemonic.
void GUIController::setPaneRow(int row, const wxString& label, const wxString& value) {
    // Rows out of range or with a missing control are ignored without notice.
    if (row < 0 || row >= PANE_ROWS || !paneTextL[row] || !paneTextR[row])
        return;
    paneTextL[row]->SetLabelText(label);
    paneTextR[row]->SetLabelText(value);
    // Wrapping comes after the text is set, because it breaks the text the control holds at that
    // moment.
    paneTextL[row]->Wrap(kLabelWrapWidth);
    paneTextR[row]->Wrap(kValueWrapWidth);
}

// The colour is never reset by clearInfoPanel, so it stays on that row until set again.
void GUIController::setPaneValueColour(int row, const wxColour& colour) {
    if (row < 0 || row >= PANE_ROWS || !paneTextR[row])
        return;
    paneTextR[row]->SetForegroundColour(colour);
    paneTextR[row]->Refresh();
}

// Coalesces requests: however many records arrive before the event loop runs again,
// updateInfoPanel runs once.
void GUIController::scheduleInfoPanelUpdate() {
    if (infoPanelUpdatePending_)
        return;
    infoPanelUpdatePending_ = true;
    CallAfter([this] {
        // Cleared before the update, so a request made during it schedules a fresh one.
        infoPanelUpdatePending_ = false;
        // The deferred call can run after stopped_ is set, and then does nothing.
        if (!stopped_)
            updateInfoPanel();
    });
}

// The content is chosen by what the focused item is: nothing, the root, or a hub, group or device
// record.
void GUIController::updateInfoPanel() {
    if (!tree)
        return;
    clearInfoPanel();
    const wxTreeItemId item = focusedItem();
    InfoPanelContent content;
    if (!item.IsOk()) {
        content = emptyPanel();
    } else if (item == tree->GetRootItem()) {
        content =
            rootPanel(application->serviceMode, application->serviceVersion, countHubStates());
    } else {
        TreeItemData* data = itemData(item);
        if (auto* hub = recordOf<ConnectionEvent>(data)) {
            // Asked once and kept: the connection may be gone later.
            if (hub->peer.empty())
                hub->peer = application->getConnectionIpAsString(hub->connectionId);
            content = hubPanel(*hub);
        } else if (const auto* group = recordOf<GroupEvent>(data)) {
            content = groupPanel(*group);
        } else if (const auto* device = recordOf<DeviceEvent>(data)) {
            // A device whose parent carries no data leaves the panel as just cleared.
            if (!itemData(tree->GetItemParent(item)))
                return;
            content = devicePanel(*device);
        } else {
            // Items of any other kind also leave the panel blank.
            return;
        }
    }
    // Only row 0's value can be recoloured, and only when the content asks for it.
    if (content.colourRow0)
        setPaneValueColour(0, paneColour(content.row0Colour));
    // Bounded by both counts, so content rows beyond the pane's rows are dropped.
    for (int row = 0; row < InfoPanelContent::ROWS && row < PANE_ROWS; ++row) {
        const PaneRow& text = content.rows[row];
        // Rows with neither label nor value keep the blank text from clearInfoPanel.
        if (!text.label.empty() || !text.value.empty())
            setPaneRow(row, text.label, text.value);
    }
    if (content.relayout && frame)
        frame->Layout();
}

// Only items of one kind stay selected together.
void GUIController::handleTreeSelectionChanged(wxTreeEvent&) {
    // The panel follows the focused item first, even when the mixed selection is cleared below.
    updateInfoPanel();
    if (!tree)
        return;
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    bool first = true;
    int kind = 0;
    for (const wxTreeItemId item : selected) {
        const TreeItemData* data = itemData(item);
        // Items without data count as kind -1 when compared.
        const int itemKind = data ? data->kind() : -1;
        if (first) {
            kind = itemKind;
            first = false;
        } else if (itemKind != kind) {
            tree->UnselectAll();
            return;
        }
    }
}
