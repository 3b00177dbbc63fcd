#include "gui/HubListDialogController.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <utility>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/Language.h"
#include "core/ParseHostPort.h"
#include "core/payloads/HostPortPayload.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/AskYesNo.h"
#include "gui/CentreWhenShown.h"
#include "gui/LanguageFormat.h"
#include "gui/LayoutLookups.h"
#include "hub/HubList.h"

namespace {

const wxSize kHubListDialogSize(450, 400);

// Several rows are removed at once.
constexpr LayoutControl<wxListBox> kHubList{"listBox", wxLB_EXTENDED | wxLB_HSCROLL};
constexpr LayoutControl<wxButton> kAddHubButton{"addButton"};
constexpr LayoutControl<wxButton> kDeleteHubButton{"delButton"};
constexpr LayoutControl<wxButton> kHubListCloseButton{"wxID_OK"};

const char* const kNotRemovableFallback = "The entry %s cannot be removed from the stored list.";

}  // namespace

WindowLookup HubListDialogController::layoutLookup(const Kind& kind) {
    return {kind.resourceName,
            false,
            kHubListDialogSize,
            kHubListCloseButton.name,
            {lookupOf(kHubList), lookupOf(kAddHubButton), lookupOf(kDeleteHubButton),
             lookupOf(kHubListCloseButton)}};
}

HubListDialogController::HubListDialogController(wxWindow* parent, Application* application,
                                                 const Kind& kind, UsesItemsOf usesItemsOf)
    : kind(kind), application(application), usesItemsOf_(std::move(usesItemsOf)) {
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, kind.resourceName)) {
        wxLogError("The dialog %s cannot be loaded", kind.resourceName);
        return;
    }
    dialog.Bind(wxEVT_BUTTON, &HubListDialogController::handleCloseButtonPressed, this,
                kHubListCloseButton.id());
    dialog.Bind(wxEVT_BUTTON, &HubListDialogController::handleAddButtonPressed, this,
                kAddHubButton.id());
    dialog.Bind(wxEVT_BUTTON, &HubListDialogController::handleDelButtonPressed, this,
                kDeleteHubButton.id());
    dialog.Bind(wxEVT_CHAR_HOOK, &HubListDialogController::handleCharHook, this);

    hubList = kHubList.in(dialog);
    if (!hubList) {
        wxLogError("The dialog %s has no list", kind.resourceName);
        return;
    }
    // A list reached by the keyboard has its row under the keyboard
    // selected, so Remove acts on it.
    hubList->Bind(wxEVT_SET_FOCUS, &HubListDialogController::handleListFocus, this);
    hubList->SetFocus();
    fillList();

    encryptAll = readSetting(application, config::kEncryptAll);
    addDialog = std::make_unique<AddHubDialog>(&dialog, *kind.addDialog,
                                               encryptAll ? kDefaultHubPort : kDefaultPlainHubPort);
    showModal();
}

HubListDialogController::~HubListDialogController() {
    if (hubList)
        hubList->Unbind(wxEVT_SET_FOCUS, &HubListDialogController::handleListFocus, this);
    addDialog.reset();
}

std::vector<wxString> HubListDialogController::rowsOf(const wxString& list) {
    std::vector<wxString> rows;
    wxStringTokenizer pieces(list, ",");
    while (pieces.HasMoreTokens())
        rows.push_back(pieces.GetNextToken());
    return rows;
}

bool HubListDialogController::removableRow(const wxString& row, wxString* host, long* port) {
    wxString entryHost;
    uint32_t entryPort = 0;
    // The port as the client writes it: no sign, blank or leading zero.
    if (!splitHostPortEntry(row, &entryHost, &entryPort) || entryHost.empty() ||
        row.AfterLast(':') != wxString::Format("%u", entryPort))
        return false;
    *host = entryHost;
    *port = entryPort;
    return true;
}

void HubListDialogController::fillList() {
    for (const wxString& row : rowsOf(application->configReadString(kind.listKey, "")))
        hubList->Append(row);
}

void HubListDialogController::showModal() {
    dialog.SetSize(kHubListDialogSize);
    dialog.Centre(wxBOTH);
    centreWhenShown(&dialog);
    if (dialog.IsIconized())
        dialog.Iconize(false);
    dialog.ShowModal();
}

void HubListDialogController::handleCloseButtonPressed(wxCommandEvent&) {
    dialog.EndModal(wxID_OK);
}

int HubListDialogController::findRow(const wxString& row) const {
    for (unsigned i = 0; i < hubList->GetCount(); ++i) {
        if (hubList->GetString(i).CmpNoCase(row) == 0)
            return static_cast<int>(i);
    }
    return wxNOT_FOUND;
}

// The add dialog refuses an entry the stores would not keep, so what comes
// back with OK is always posted as typed.
void HubListDialogController::handleAddButtonPressed(wxCommandEvent&) {
    if (addDialog->runModal() != wxID_OK) {
        if (kind.resetAfterCancel)
            addDialog->reset();
        return;
    }
    const wxString row = addDialog->entry();
    const bool already = findRow(row) != wxNOT_FOUND;
    if (!already)
        hubList->Append(row);
    selectOnly(row);
    if (!already || kind.postListedAgain) {
        postMessage(kind.addMessage,
                    HostPortPayload(addDialog->host(), static_cast<int32_t>(addDialog->port())));
    }
    addDialog->reset();
}

// The list shows the keyboard on its first row when it gets the focus; that
// row is then selected too, unless the user has selected rows already.
void HubListDialogController::handleListFocus(wxFocusEvent& event) {
    event.Skip();
    selectRowIfNone(0);
}

void HubListDialogController::selectRowIfNone(unsigned row) {
    wxArrayInt selected;
    if (hubList->IsEmpty() || hubList->GetSelections(selected) > 0)
        return;
    hubList->SetSelection(static_cast<int>(std::min(row, hubList->GetCount() - 1)));
}

void HubListDialogController::selectOnly(const wxString& row) {
    hubList->DeselectAll();
    const int found = findRow(row);
    if (found == wxNOT_FOUND)
        return;
    hubList->SetSelection(found);
    hubList->EnsureVisible(found);
}

void HubListDialogController::handleDelButtonPressed(wxCommandEvent&) {
    deleteSelected();
}

void HubListDialogController::handleCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Delete ends here: passed on, the key comes back to this hook as the
    // character it types, and would remove the next row too (or ask again).
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        deleteSelected();
        return;
    }
    event.Skip();
}

void HubListDialogController::deleteSelected() {
    wxArrayInt selected;
    hubList->GetSelections(selected);
    if (selected.empty()) {
        postMessage(
            EVT_DISPLAY_SINGLE_MESSAGE_BOX,
            MessageBoxEvent(getLanguageString("PLEASE_SELECT_BEFORE_DELETE"), kErrorBoxStyle));
        return;
    }
    std::sort(selected.begin(), selected.end());
    // The texts first: deleting rows moves the positions.
    std::vector<wxString> rows;
    for (int index : selected)
        rows.push_back(hubList->GetString(index));

    if (!removalConfirmed(rows))
        return;

    const unsigned first = static_cast<unsigned>(selected.front());
    wxString kept;
    for (const wxString& row : rows) {
        wxString host;
        long port = 0;
        if (removableRow(row, &host, &port)) {
            postMessage(kind.removeMessage, HostPortPayload(host, static_cast<int32_t>(port)));
            deleteRows(row);
        } else if (kind.removesEveryRow) {
            removeUnreadRow(row);
        } else {
            kept += (kept.empty() ? "\"" : ", \"") + row + "\"";
        }
    }
    // The keyboard stays on the row that took the first removed one's place,
    // so the next Remove acts on it.
    selectRowIfNone(first);
    if (!kept.empty()) {
        const wxString format =
            checkedLanguageFormat("HUB_ID_NOT_REMOVABLE_MSG", "s", kNotRemovableFallback);
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent(wxString::Format(format, kept), kErrorBoxStyle));
    }
}

bool HubListDialogController::removalConfirmed(const std::vector<wxString>& rows) {
    if (!usesItemsOf_)
        return true;
    // A row whose hub goes with it: one the connections take out, or one
    // the dialog takes out that names a port after all.
    const bool inUse = std::any_of(rows.begin(), rows.end(), [this](const wxString& row) {
        wxString host;
        uint32_t port = 0;
        long written = 0;
        const bool goes = removableRow(row, &host, &written) ||
                          (kind.removesEveryRow && splitHostPortEntry(row, &host, &port));
        if (written != 0)
            port = static_cast<uint32_t>(written);
        return goes && !host.empty() && usesItemsOf_(host, port);
    });
    return !inUse ||
           askYesNo(getLanguageString("REMOVE_HUB_IN_USE_QUESTION"), wxICON_QUESTION, &dialog);
}

void HubListDialogController::removeUnreadRow(const wxString& row) {
    // A port after all, written otherwise than the client writes it: the
    // finder connected to it, so its connection ends, and the store takes
    // out the entry the client would have written, as the dialog does.
    wxString host;
    uint32_t port = 0;
    if (splitHostPortEntry(row, &host, &port) && !host.empty()) {
        postMessage(kind.removeMessage, HostPortPayload(host, static_cast<int32_t>(port)));
        deleteRows(HubList::makeEntry(host, port));
    }
    // The text as it stands goes now; the message above finds it gone.
    wxString stored = application->configReadString(kind.listKey, "");
    if (HubList::remove(&stored, row))
        application->configWriteString(kind.listKey, stored);
    deleteRows(row);
}

void HubListDialogController::deleteRows(const wxString& row) {
    for (unsigned i = hubList->GetCount(); i-- > 0;) {
        if (hubList->GetString(i).CmpNoCase(row) == 0)
            hubList->Delete(i);
    }
}
