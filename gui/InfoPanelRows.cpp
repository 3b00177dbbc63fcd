/*
 * Builds what the info panel shows: a lone heading when nothing is focused, a summary for the
 * root, and detail rows for a hub, group or device. Each builder returns a fresh InfoPanelContent
 * by value. The hub, group and device builders fill rows from the top through RowWriter, ask for a
 * relayout and colour row 0. Text that comes from a hub passes through hubText so its control
 * characters are replaced. The group and device Status rows share the statusText template, which
 * differs only in its language keys and line prefixes.
 */
#include "gui/InfoPanelRows.h"

#include "core/ConnectionStateText.h"
#include "core/ControlCharacters.h"
#include "core/ItemUseText.h"
#include "core/Language.h"
#include "core/Product.h"
#include "core/records/RecordStates.h"
#include "gui/TreeItemData.h"

namespace {

// Rows filled from the top; a row given an empty label and value stays empty.
class RowWriter {
public:
    // Rows are written from index `first` downward, one per add or skip.
    explicit RowWriter(InfoPanelContent& content, int first = 0)
        : content_(content), next_(first) {}
    void add(const wxString& label, const wxString& value) {
        // An add past the last row (index 15 onward) writes nothing, yet still advances the
        // position, so later calls stay dropped too.
        if (next_ < InfoPanelContent::ROWS)
            content_.rows[next_] = PaneRow{label, value};
        ++next_;
    }
    // A skipped row keeps its default empty label and value; hubPanel uses this to leave a blank
    // line after State.
    void skip() { ++next_; }

private:
    InfoPanelContent& content_;
    int next_;
};

wxString hubText(const wxString& text) {
    return replaceControlCharacters(text);
}

// Who uses a group or device, for its Status row. `user` and `host` are the
// prefixes of the optional lines ("user: " for groups, "User: " for devices).
template <class Record>
wxString statusText(const Record& record, const char* mineKey, const char* elsewhereKey,
                    const char* freeKey, const char* user, const char* host) {
    // The checks run in order: not in use, used by this client, hidden client info, then the
    // detailed lines. The IP line is always present in the detailed text, even when both optional
    // lines are left out.
    if (record.state != ItemState::InUse)
        return getLanguageString(freeKey);
    if (isMine(record))
        return getLanguageString(mineKey);
    if (record.hideClientInfo)
        return getLanguageString(elsewhereKey);
    wxString text = "being used by:\n";
    if (!record.clientId.empty())
        text += user + hubText(record.clientId) + "\n";
    if (!record.boundClientHostname.empty())
        text += host + hubText(record.boundClientHostname) + "\n";
    text += wxString::Format(
        "IP: %s\n", ItemUseText::useIpText(record.boundConnectionIp, record.boundConnectionIp6));
    return text;
}

}  // namespace

// Matching is by prefix only. For example, a text beginning "Authenticating" gives Black, while an
// empty text or one not starting with a listed prefix gives Red.
PaneColour hubStateColour(const wxString& stateText) {
    if (stateText.StartsWith("Active"))
        return PaneColour::DarkGreen;
    if (stateText.StartsWith("Waiting") || stateText.StartsWith("Attempt") ||
        stateText.StartsWith("Authenticating"))
        return PaneColour::Black;
    return PaneColour::Red;
}

InfoPanelContent emptyPanel() {
    InfoPanelContent content;
    content.rows[0].label = "Varnexa";
    return content;
}

InfoPanelContent rootPanel(bool serviceMode, const wxString& serviceVersion,
                           const std::map<wxString, int>& hubStateCounts) {
    InfoPanelContent content;
    content.colourRow0 = true;
    content.row0Colour = PaneColour::Black;
    // Outside service mode the value is empty and row 2 stays blank; row 3 is always blank as a
    // separator.
    content.rows[0] = {"Varnexa", serviceMode ? "SERVICE MODE" : ""};
    content.rows[1] = {"Manager", wxString("Version ") + CLIENT_VERSION};
    if (serviceMode)
        content.rows[2] = {"Service", "Version " + serviceVersion};
    content.rows[4] = {"Connection", "Summary"};
    int row = 5;
    // The map iterates in key order, so the states are listed sorted. Only rows 5 to 14 are
    // available, so at most 10 states are shown and the rest are cut off.
    for (const auto& [state, count] : hubStateCounts) {
        if (row >= InfoPanelContent::ROWS)
            break;
        // The label column holds the count and the value column holds the state text.
        content.rows[row++] = {wxString::Format("%d", count), state};
    }
    return content;
}

wxString hubAddressText(const ConnectionEvent& hub) {
    wxString address = hub.peer;
    if (address.empty())
        address = hub.host;
    if (address.empty())
        address = hub.serverName;
    return wxString::Format("%s:%u", hubText(address), static_cast<unsigned>(hub.port));
}

wxString hubVersionText(const ConnectionEvent& hub) {
    // Only the first blank-separated word of the build string is kept: "2.1.4 beta" gives "2.1.4".
    // A serverMajor of 0 counts as no version, so the result is empty.
    if (!hub.buildstring.empty())
        return hubText(hub.buildstring.BeforeFirst(' '));
    if (hub.serverMajor != 0) {
        return wxString::Format("%d.%d.%d", hub.serverMajor, hub.serverMinor, hub.serverRevision);
    }
    return wxString();
}

InfoPanelContent hubPanel(const ConnectionEvent& hub) {
    const wxString state =
        connectionStateText(hub.state, hub.secure, hub.error, hub.serverError, hub.clientError);
    InfoPanelContent content;
    content.relayout = true;
    content.colourRow0 = true;
    content.row0Colour = hubStateColour(state);
    RowWriter rows(content);
    rows.add("State:", state);
    rows.skip();
    rows.add("Name:", hubText(hub.serverName));
    // The Local Name row appears only when one is set, and the rows after it move down by one.
    if (!hub.localName.empty())
        rows.add("Local Name:", hubText(hub.localName));
    rows.add("Model:", hubText(hub.modelName));
    rows.add("Version:", hubVersionText(hub));
    rows.add("Address:", hubAddressText(hub));
    rows.add("Serial:", hubText(hub.serverSerial));
    return content;
}

InfoPanelContent groupPanel(const GroupEvent& group) {
    InfoPanelContent content;
    content.relayout = true;
    content.colourRow0 = true;
    RowWriter rows(content);
    rows.add("Group No:", wxString::Format("%d", group.group));
    rows.add("Group Name:", hubText(group.nickname));
    if (!group.localName.empty())
        rows.add("Local Name:", hubText(group.localName));
    rows.add("Status:", statusText(group, "YOU_ARE_USING_THIS_GROUP", "GROUP_INUSE_ELSEWHERE",
                                   "NO_ONE_IS_USING_THIS_GROUP", "user: ", "host: "));
    return content;
}

InfoPanelContent devicePanel(const DeviceEvent& device) {
    InfoPanelContent content;
    content.relayout = true;
    content.colourRow0 = true;
    RowWriter rows(content);
    rows.add("Vendor:", hubText(device.vendor));
    rows.add("Product:", hubText(device.product));
    if (!device.localName.empty())
        rows.add("Local Name:", hubText(device.localName));
    // The IDs are shown as four uppercase hex digits, for example 0x1A2B. The cast makes the value
    // match %X.
    rows.add("Vendor ID:", wxString::Format("0x%04X", unsigned(device.idVendor)));
    rows.add("Product ID:", wxString::Format("0x%04X", unsigned(device.idProduct)));
    rows.add("Address:", wxString::Format("%u", device.address));
    rows.add("Serial:", hubText(device.deviceSerial));
    rows.add("Status:", statusText(device, "YOU_ARE_USING_THIS_DEVICE", "DEVICE_INUSE_ELSEWHERE",
                                   "NO_ONE_IS_USING_THIS_DEVICE", "User: ", "Host: "));
    return content;
}
