/*
 * Builds the LIST text from the hub model. For each connection with a hub record it writes the hub
 * line, then each group in the model's group order with that group's devices under it. The
 * auto-use settings are read from the configuration: the all switch once, then the hub and each
 * group.
 */
#include "core/DeviceListText.h"

#include <map>
#include <vector>

#include "core/Application.h"
#include "core/AutoUseRules.h"
#include "core/ControlCharacters.h"
#include "core/HubModel.h"
#include "core/IndentLines.h"
#include "core/ItemUseText.h"
#include "core/ModelTexts.h"
#include "core/QualifiedHubName.h"

namespace {

// The name a device is listed under: its nickname, else its product name,
// else its ids and serial number.
wxString deviceName(const DeviceEvent& device) {
    // The nickname is used as it is, surrounding spaces included; only the product name has its
    // trailing space trimmed.
    if (!device.nickname.empty())
        return replaceControlCharacters(device.nickname);
    wxString product = device.product;
    product.Trim(true);
    if (!product.empty())
        return replaceControlCharacters(product);
    // The ids print as four hex digits each; vendor 0x1a2b with product 0x3c gives "1a2b:003c".
    return wxString::Format("%04x:%04x, s/n: %s", unsigned(device.idVendor),
                            unsigned(device.idProduct),
                            replaceControlCharacters(device.deviceSerial));
}

}  // namespace

DeviceListText::DeviceListText(Application& app, HubModel& model, ModelTexts& blocks)
    : app_(app), model_(model), blocks_(blocks) {}

wxString DeviceListText::getDeviceListText(bool full) {
    // The lock is held while the configuration is read and every hub is listed, so the listing
    // comes from one state of the model.
    HubModel::Lock held = model_.lock();
    wxString all;
    app_.configReadString(AutoUseRules::allKey(), &all);
    wxString text;
    for (const auto& [id, state] : model_.connections()) {
        if (state->connection)
            text += hubListing(*state, all, full);
    }
    return text;
}

wxString DeviceListText::hubListing(const ConnectionState& state, const wxString& all, bool full) {
    const ConnectionEvent& hub = *state.connection;
    const wxString name = qualifyHubName(app_, hub);
    wxString hubSetting;
    // A hub without a qualified name reads no per-hub or per-group setting, so only the all switch
    // applies to it.
    if (!name.empty())
        app_.configReadString(AutoUseRules::hubKey(name), &hubSetting);
    // Only the exact text "1" counts as on; any other value, or a missing key, counts as off.
    const bool hubOrAll = all == "1" || hubSetting == "1";

    wxString text =
        ModelTexts::autoConnectMarker(all == "1", hubSetting == "1") +
        replaceControlCharacters(hub.serverName) + ModelTexts::localNamePart(hub.localName) +
        wxString::Format(" (%s:%d)\n", replaceControlCharacters(hub.host), int(hub.port));
    if (full)
        text += indentLines(blocks_.getHubInfoText(hub.connectionId), 2) + "\n";

    // Each group's devices in list order, found in one pass: a hub may have
    // hundreds of groups and thousands of devices.
    std::map<uint8_t, std::vector<const DeviceEvent*>> devicesOfGroup;
    for (const DeviceEvent& device : state.devices)
        devicesOfGroup[device.group].push_back(&device);

    for (const GroupEvent& group : state.groups) {
        wxString groupSetting;
        if (!name.empty())
            app_.configReadString(AutoUseRules::groupKey(name, group.group), &groupSetting);
        const bool groupOn = groupSetting == "1";
        text += ModelTexts::autoConnectMarker(hubOrAll, groupOn) + "   " +
                replaceControlCharacters(group.nickname) +
                ModelTexts::localNamePart(group.localName) + " (" +
                ModelTexts::itemAddress(hub, group.group) + ") " + ItemUseText::useMark(group) +
                "\n";
        if (full)
            text += indentLines(blocks_.getGroupInfoText(group.group, hub.connectionId), 6) + "\n";

        // A device is covered by auto-use when the all switch, its hub or its group is on; its
        // line then starts with "+".
        const bool covered = hubOrAll || groupOn;
        const wxString deviceMarker = covered ? "+" : " ";
        // Appended piece by piece: a hub may hold thousands of devices.
        for (const DeviceEvent* device : devicesOfGroup[group.group]) {
            text += deviceMarker;
            text += L"       ";
            text += deviceName(*device);
            text += ModelTexts::localNamePart(device->localName);
            text += L" (";
            text += ModelTexts::itemAddress(hub, device->address);
            text += L") ";
            text += ItemUseText::useMark(*device);
            text += L'\n';
            if (full) {
                text += indentLines(ModelTexts::deviceInfoText(hub, *device, covered), 10);
                text += L'\n';
            }
        }
    }
    return text;
}
