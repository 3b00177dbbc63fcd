/*
 * Builds the text information blocks of hubs, devices and groups from the hub model and the
 * application's settings. Each get*InfoText takes the model lock and finds the connection and the
 * item. It returns empty when either is missing or the connection has no record. deviceInfoText
 * and the static helpers work on records the caller already holds. Every hub-supplied string
 * passes through replaceControlCharacters before it is added. The auto-connect state is read from
 * AutoUseRules configuration keys and shown through the marker and word pair.
 */
#include "core/ModelTexts.h"

#include <cstdio>
#include <string>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/ConnectionStateText.h"
#include "core/ControlCharacters.h"
#include "core/HubModel.h"
#include "core/ItemUseText.h"
#include "core/LocalClock.h"
#include "core/QualifiedHubName.h"

namespace {

wxString shown(const wxString& text) {
    return replaceControlCharacters(text);
}

wxString line(const char* label, const wxString& value) {
    return wxString(label) + ": " + shown(value) + "\n";
}

// The numbers and lines of the per-device texts are written without the
// toolkit's general formatter and its conversions: a full listing holds
// thousands of them.
wxString decimal(unsigned long long value) {
    return wxString::FromAscii(std::to_string(value).c_str());
}

void appendLine(wxString& text, const wchar_t* label, const wxString& value) {
    text += label;
    text += L": ";
    text += shown(value);
    text += L'\n';
}

void appendIdLine(wxString& text, const wchar_t* label, uint16_t id) {
    char hex[8];
    // Four lowercase hex digits, zero-padded: id 0x42 is written "0x0042".
    std::snprintf(hex, sizeof hex, "%04x", unsigned(id));
    text += label;
    text += L": 0x";
    text += wxString::FromAscii(hex);
    text += L'\n';
}

}  // namespace

ModelTexts::ModelTexts(Application& app, HubModel& model) : app_(app), model_(model) {}

wxString ModelTexts::autoConnectMarker(bool inherited, bool enabled) {
    // Enabled wins over inherited: (true, true) gives "*".
    if (enabled)
        return "*";
    return inherited ? "+" : " ";
}

wxString ModelTexts::autoConnectWord(const wxString& marker) {
    // Any marker other than "*" and "+", including " ", reads "disabled".
    if (marker == "*")
        return "enabled";
    return marker == "+" ? "inherited" : "disabled";
}

wxString ModelTexts::getPortListText(uint32_t portmask) {
    wxString text;
    // Bit 0 is port 1: portmask 0x5 gives "1 3 ", and the trailing blank is trimmed to "1 3".
    for (int bit = 0; bit < 32; ++bit) {
        if (portmask & (uint32_t(1) << bit))
            text += wxString::Format("%d ", bit + 1);
    }
    return text.Trim(true);
}

wxString ModelTexts::localNamePart(const wxString& localName) {
    if (localName.empty())
        return wxString();
    return " \"" + shown(localName) + "\"";
}

wxString ModelTexts::itemAddress(const ConnectionEvent& hub, uint32_t item) {
    if (!hub.serverName.empty())
        return shown(hub.serverName) + L'.' + decimal(item);
    // Connection id 2 and item 7 give 2 * 2^32 + 7 = 8589934599.
    return decimal((static_cast<unsigned long long>(hub.connectionId) << 32) + item);
}

wxString ModelTexts::getHubInfoText(uint16_t connectionId) {
    HubModel::Lock held = model_.lock();
    const ConnectionState* state = model_.findConnection(connectionId);
    // A connection state without a connection record gives no block, the same as an unknown id.
    if (!state || !state->connection)
        return wxString();
    const ConnectionEvent& hub = *state->connection;

    wxString text = line("NAME", hub.serverName);
    if (!hub.localName.empty())
        text += line("LOCALNAME", hub.localName);
    text += line("MODEL", hub.modelName);
    // Without a build string the version is put together from the numeric parts, as in "1.2.3".
    if (hub.buildstring.empty())
        text += wxString::Format("VERSION: %d.%d.%d\n", int(hub.serverMajor), int(hub.serverMinor),
                                 int(hub.serverRevision));
    else
        text += line("VERSION", hub.buildstring);
    text += "STATE: " + shown(connectionStateText(hub.state, hub.secure, hub.error, hub.serverError,
                                                  hub.clientError));
    const wxString peer =
        hub.secure ? " (" + shown(app_.getSslPeerInfoString(hub.connectionId)) + ")" : wxString();
    text += "\nADDRESS: " + shown(hub.host) + peer + " (" +
            shown(app_.getConnectionIpAsString(hub.connectionId)) + ")\n";
    text += wxString::Format("PORT: %d\n", int(hub.port));
    // A connectedTime of zero means not connected; the age and the serial number are then left
    // blank.
    const bool connected = hub.connectedTime != 0;
    const wxString age =
        connected ? wxString::Format("%lld sec",
                                     static_cast<long long>(localClockNow() - hub.connectedTime))
                  : wxString();
    text += "CONNECTED FOR: " + age + "\n";
    text += wxString::Format("CONNECTION ID: %u\n", unsigned(hub.connectionId));
    text += line("INTERFACE", hub.interfaceName);
    text += line("SERIAL NUMBER", connected ? hub.serverSerial : wxString());

    const wxString name = qualifyHubName(app_, hub);
    wxString all;
    wxString own;
    app_.configReadString(AutoUseRules::allKey(), &all);
    // Without a qualified name the hub's own key is not read, so own stays empty and only the
    // all-hubs setting counts.
    if (!name.empty())
        app_.configReadString(AutoUseRules::hubKey(name), &own);
    // Only the exact text "1" counts as on: the all-hubs key makes the hub inherited, and its own
    // key makes it enabled.
    text += "AUTOCONNECT: " + autoConnectWord(autoConnectMarker(all == "1", own == "1")) + "\n";
    return text;
}

wxString ModelTexts::getDeviceInfoText(uint32_t address, uint16_t connectionId) {
    HubModel::Lock held = model_.lock();
    const ConnectionState* state = model_.findConnection(connectionId);
    // The device is looked up only when its connection exists, so state is not null whenever
    // device is set.
    const DeviceEvent* device = state ? model_.findDevice(address, connectionId) : nullptr;
    if (!device || !state->connection)
        return wxString();
    const AutoUseCoverage coverage =
        AutoUseRules::readCoverage(app_, qualifyHubName(app_, *state->connection), device->group);
    return deviceInfoText(*state->connection, *device, coverage.covered());
}

wxString ModelTexts::deviceInfoText(const ConnectionEvent& hub, const DeviceEvent& device,
                                    bool covered) {
    // Appended piece by piece: a full listing holds thousands of these.
    wxString text = L"ADDRESS: ";
    text += itemAddress(hub, device.address);
    text += L'\n';
    if (!device.nickname.empty())
        appendLine(text, L"NAME", device.nickname);
    if (!device.localName.empty())
        appendLine(text, L"LOCALNAME", device.localName);
    appendLine(text, L"VENDOR", device.vendor);
    appendIdLine(text, L"VENDOR ID", device.idVendor);
    appendLine(text, L"PRODUCT", device.product);
    appendIdLine(text, L"PRODUCT ID", device.idProduct);
    if (!device.deviceSerial.empty())
        appendLine(text, L"SERIAL", device.deviceSerial);
    // A device is never enabled on its own: any key that covers it is inherited.
    text += covered ? L"AUTOCONNECT: inherited\n" : L"AUTOCONNECT: disabled\n";
    text += L"IN USE BY: ";
    text += ItemUseText::useLine(device);
    return text;
}

wxString ModelTexts::getGroupInfoText(uint32_t group, uint16_t connectionId) {
    HubModel::Lock held = model_.lock();
    const ConnectionState* state = model_.findConnection(connectionId);
    const GroupEvent* record = state ? model_.findGroup(group, connectionId) : nullptr;
    if (!record || !state->connection)
        return wxString();

    wxString text = "ADDRESS: " + itemAddress(*state->connection, record->group) + "\n";
    // The group number is also shown on its own, in decimal.
    text += wxString::Format("GROUP: %d\n", int(record->group));
    if (!record->nickname.empty())
        text += line("NAME", record->nickname);
    if (!record->localName.empty())
        text += line("LOCALNAME", record->localName);
    text += "PORTS: " + getPortListText(record->portmask) + "\n";
    const AutoUseCoverage coverage =
        AutoUseRules::readCoverage(app_, qualifyHubName(app_, *state->connection), record->group);
    text += "AUTOCONNECT: " +
            autoConnectWord(autoConnectMarker(coverage.hubOrAll(), coverage.group == "1")) + "\n";
    text += "IN USE BY: " + ItemUseText::useLine(*record);
    return text;
}
