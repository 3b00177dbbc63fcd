// Local names for hubs, groups and devices: a modal prompt proposes the
// current name and a changed answer is posted. Storing it, updating the
// model and relabelling the tree are the work of the handlers of those
// messages, which post the record again.

#include <wx/frame.h>
#include <wx/textdlg.h>

#include "core/Application.h"
#include "core/Bus.h"
#include "core/ConfigKeys.h"
#include "core/ControlCharacters.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/payloads/AddressConnIdStringPayload.h"
#include "core/payloads/RenameServerPayload.h"
#include "gui/CentreWhenShown.h"
#include "gui/GUIController.h"
#include "gui/TreeItemData.h"

namespace {

// The prompt: OK gives the field's text, Cancel or closing the proposal. It
// opens centred on the main window.
// A proposal can be the hub's own text: it is shown without control
// characters, and the answer is compared with what was shown.
wxString askLocalName(wxWindow* parent, const char* messageKey, wxString* proposal) {
    *proposal = replaceControlCharacters(*proposal);
    wxTextEntryDialog prompt(parent, getLanguageString(messageKey), PROGRAM_TITLE, *proposal,
                             wxOK | wxCANCEL | wxCENTRE);
    centreWhenShown(&prompt);
    return prompt.ShowModal() == wxID_OK ? prompt.GetValue() : *proposal;
}

wxString readName(Application& app, const wxString& key) {
    wxString value;
    app.configReadString(key, &value, wxString());
    return value;
}

}  // namespace

void GUIController::handleRenameServerMenuitemClick(wxCommandEvent&) {
    const auto* focused = recordOf<ConnectionEvent>(itemData(focusedItem()));
    if (!focused)
        return;
    // Copied first: the item may change or go while the prompt is open.
    const ConnectionEvent hub = *focused;
    wxString proposal = readName(*application, hubNameKey(hub.serverSerial));
    if (proposal.empty())
        proposal = hub.serverName;
    const wxString answer = askLocalName(frame, "RENAME_SERVER_MSG", &proposal);
    if (answer == proposal)
        return;
    RenameServerPayload rename;
    rename.serverSerial = hub.serverSerial;
    rename.serverName = answer;
    postMessage(EVT_RENAME_HUB, rename);
}

void GUIController::handleRenameGroupMenuitemClick(wxCommandEvent&) {
    const auto* focused = recordOf<GroupEvent>(itemData(focusedItem()));
    if (!focused)
        return;
    const GroupEvent group = *focused;
    const wxString stored = readName(*application, groupNameKey(group.serverSerial, group.group));
    wxString proposal = group.localName.empty() ? group.nickname : stored;
    const wxString answer = askLocalName(frame, "RENAME_GROUP_MSG", &proposal);
    if (answer == proposal)
        return;
    AddressConnIdStringPayload name;
    name.address = group.group;
    name.connectionId = group.connectionId;
    name.string = answer;
    postMessage(EVT_SET_GROUP_NICKNAME, name);
}

void GUIController::handleDeviceNicknameMenuitemClick(wxCommandEvent&) {
    const auto* focused = recordOf<DeviceEvent>(itemData(focusedItem()));
    if (!focused)
        return;
    const DeviceEvent device = *focused;
    wxString proposal = readName(
        *application, deviceNameKey(device.idVendor, device.idProduct, device.deviceSerial));
    if (proposal.empty())
        proposal = device.localName;
    if (proposal.empty())
        proposal = device.product;
    const wxString answer = askLocalName(frame, "PLEASE_ENTER_NICKNAME_FOR_DEVICE", &proposal);
    if (answer == proposal)
        return;
    AddressConnIdStringPayload name;
    name.address = device.address;
    name.connectionId = device.connectionId;
    name.string = answer;
    postMessage(EVT_SET_DEVICE_NICKNAME, name);
}
