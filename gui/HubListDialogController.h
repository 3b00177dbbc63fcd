#pragma once
// What the known hubs and hidden hubs dialogs share: the rows of one stored
// hub list ("host:port" entries joined by ","), an add command through the
// add-hub dialog and a remove command. Neither dialog writes the
// configuration: every change is posted to the hub connections, which keep
// the lists, and the dialog's own rows follow at once without waiting.
//
// A removed row is posted to the hub connections, which take it out of the
// stored list, when it is "host:port" with a host and a port from 1 to
// 65535 written as the client writes it. Any other row (no port, a hub's
// 22-character id, an empty piece between two commas, a port out of range
// or written otherwise, all of which only a hand-edited file holds) the
// connections cannot take out. The known hubs dialog takes such a row out
// of the stored list itself, as text: the known-hub finder reads no hub's
// address from it, so no connection goes with it, unless it names a port
// after all (a leading zero, say), whose connection is ended as a row the
// client wrote. The hidden hubs dialog keeps such a row listed and tells
// the user.
//
// Removing a hub whose groups or devices this client uses ends that use:
// where the dialog is told which hubs those are, the user is asked first
// whether to remove it, and only a Yes removes anything.
//
// A row just added is the one selected, so that Remove acts on it.
//
// The controller is built on the stack by the menu command; the dialog runs
// modally inside the constructor, and the controller is discarded when the
// constructor returns. It binds nothing on the application object.
//
// Threads: main thread only. The posted messages are handled by the modal
// loop after the handler that posted them has returned.

#include <wx/dialog.h>
#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gui/AddHubDialog.h"

class Application;
class wxCommandEvent;
class wxFocusEvent;
class wxKeyEvent;
class wxListBox;
struct WindowLookup;

class HubListDialogController : public wxObject {
public:
    // What tells the two dialogs apart.
    struct Kind {
        const char* resourceName;  // the dialog in the layout
        const char* listKey;       // the stored list
        const AddHubDialog::Kind* addDialog;
        int addMessage;     // posted with the host and port of an addition
        int removeMessage;  // posted with the host and port of a removed row
        // Whether an addition already listed is posted again (the store then
        // ignores it) or not posted at all.
        bool postListedAgain;
        // Whether a cancelled addition empties the fields as a completed one
        // does, or leaves what was typed for the next time.
        bool resetAfterCancel;
        // Whether a row the hub connections cannot take out of the stored
        // list is taken out by the dialog, or stays listed.
        bool removesEveryRow;
    };

    // Whether this client uses a group or device of the hub at a host and
    // port.
    using UsesItemsOf = std::function<bool(const wxString& host, uint32_t port)>;

    ~HubListDialogController() override;
    HubListDialogController(const HubListDialogController&) = delete;
    HubListDialogController& operator=(const HubListDialogController&) = delete;

    // The rows of a stored list as the toolkit's tokenizer cuts it: an empty
    // piece before another piece is a row, empty pieces at the end are not.
    static std::vector<wxString> rowsOf(const wxString& list);

    // Whether the hub connections can remove `row` from the stored list, and
    // the host and port to post for it: split at the last ":", a host that is
    // not empty and a port of 1 to 65535 in plain decimal (no sign, blank or
    // leading zero, since the stored entry must read back the same).
    static bool removableRow(const wxString& row, wxString* host, long* port);

    // What the dialog of `kind` finds in the layout and the size it gives it.
    static WindowLookup layoutLookup(const Kind& kind);

protected:
    // Loads the dialog, fills the list, builds the add dialog and runs the
    // dialog modally; returns when it has ended. A layout without the dialog
    // leaves an error in the log and shows nothing. `usesItemsOf`, where
    // given, has a removal of a hub in use asked first.
    HubListDialogController(wxWindow* parent, Application* application, const Kind& kind,
                            UsesItemsOf usesItemsOf = {});

private:
    void fillList();
    void showModal();
    void handleCloseButtonPressed(wxCommandEvent& event);
    void handleAddButtonPressed(wxCommandEvent& event);
    void handleDelButtonPressed(wxCommandEvent& event);
    void handleListFocus(wxFocusEvent& event);
    // Selects the row (or the last one) when the list has rows and none is
    // selected.
    void selectRowIfNone(unsigned row);
    // Selects the first row equal to `row` ignoring case, and no other.
    void selectOnly(const wxString& row);
    // Delete and the keypad's Delete remove the selected rows, once a
    // press; every other key goes on.
    void handleCharHook(wxKeyEvent& event);
    void deleteSelected();
    // Deletes every row equal to `row` ignoring case, as the store removes
    // every such entry.
    void deleteRows(const wxString& row);
    // Takes a row the hub connections cannot take out of the stored list
    // out of it, with every entry equal to it ignoring case, and out of the
    // dialog.
    void removeUnreadRow(const wxString& row);
    // The first row equal to `row` ignoring case, or wxNOT_FOUND.
    int findRow(const wxString& row) const;
    // Whether the user lets the rows go: asked when one names a hub in use.
    bool removalConfirmed(const std::vector<wxString>& rows);

    const Kind& kind;
    Application* application;
    wxDialog dialog;               // before addDialog: the add dialog is its child and goes first
    wxListBox* hubList = nullptr;  // "listBox", owned by the dialog
    std::unique_ptr<AddHubDialog> addDialog;
    bool encryptAll = true;  // "/General/EncryptAll" when the dialog opened
    UsesItemsOf usesItemsOf_;
};
