/*
 * Turns bus records into what the tree shows: labels for devices, groups and hubs with their
 * in-use remarks, the images for devices and hubs, the rank that hubs sort by, and the status bar
 * texts. Device names fall back from the local name to the nickname, then the product, then a text
 * built from the class and ids. Hub names fall back from the local name to the server name, then
 * the serial, then host:port. Every text taken from a record passes through
 * replaceControlCharacters before it is shown.
 */
#include "gui/TreeTexts.h"

#include "core/ControlCharacters.h"
#include "core/ItemUseText.h"
#include "core/Language.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/RecordStates.h"
#include "gui/LanguageFormat.h"

// One file name per image index, TREE_IMAGE_COUNT in all; an entry moved here shows the wrong
// picture for its index.
const std::array<const char*, TREE_IMAGE_COUNT> TREE_IMAGE_FILES = {
    "bullet_red.png", "bullet_orange.png", "bullet_green.png", "lock_yellow.png",
    "question.png",   "webcam.png",        "iphone.png",       "mass_storage.png",
    "printer.png",    "bluetooth.png",     "keyboard.png",     "mouse.png",
    "connect.png",    "audio.png",         "monitor_link.png", "smartcard.png",
    "group.png",      "red-cross.png",     "lock-green.png",
};

namespace {

// The match ignores case only because the product is upper-cased, so the words must be written in
// upper case, as every caller here writes them.
bool productHasAny(const DeviceEvent& device, std::initializer_list<const char*> words) {
    const wxString upper = device.product.Upper();
    for (const char* word : words) {
        if (upper.Contains(word))
            return true;
    }
    return false;
}

// Only trailing blanks go. A name made only of blanks becomes empty, so deviceLabel moves on to
// its next candidate.
wxString withoutTrailingSpace(const wxString& text) {
    size_t end = text.length();
    while (end > 0) {
        const wxUniChar c = text[end - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            break;
        --end;
    }
    return text.Left(end);
}

// A device's class text and image, by its first interface's class (and, for
// input devices, protocol). A device whose count of configurations is not
// one is not told apart.
struct ClassLook {
    const char* text;
    int image;
};

ClassLook interfaceClassLook(const DeviceEvent& device) {
    constexpr ClassLook kUnknown{"Unknown", IMAGE_QUESTION};
    if (device.numConfigurations != 1)
        return kUnknown;
    switch (device.firstInterfaceClass) {
        case 1:
            return {"Audio", IMAGE_AUDIO};
        case 2:
            return {"Communication", IMAGE_CONNECT};
        case 3:
            // Class 3 is told apart by protocol alone: 2 is a mouse, 1 a keyboard, and any other
            // protocol is unknown.
            if (device.firstInterfaceProtocol == 2)
                return {"Mouse", IMAGE_MOUSE};
            if (device.firstInterfaceProtocol == 1)
                return {"Keyboard", IMAGE_KEYBOARD};
            return kUnknown;
        case 7:
            return {"Printer", IMAGE_PRINTER};
        case 8:
            return {"Mass storage", IMAGE_MASS_STORAGE};
        case 11:
            return {"Smartcard", IMAGE_SMARTCARD};
        case 14:
            return {"Webcam", IMAGE_WEBCAM};
        default:
            return kUnknown;
    }
}

}  // namespace

// Apple mobile and Bluetooth products are named by their own product text instead of their
// interface class. For example, "Apple iPhone" upper-cases to contain "IPHONE" and yields "Apple
// iPhone", not "Communication".
wxString deviceClassText(const DeviceEvent& device) {
    if (productHasAny(device, {"IPHONE", "IPOD", "IPAD", "BLUETOOTH"}))
        return replaceControlCharacters(device.product);
    return interfaceClassLook(device).text;
}

// The checks run in order, so a product named "Bluetooth iPad" takes the phone image. One vendor
// and product pair always gets the webcam image, whatever its interfaces say.
int deviceImage(const DeviceEvent& device) {
    if (productHasAny(device, {"IPHONE", "IPOD", "IPAD"}))
        return IMAGE_IPHONE;
    if (device.idVendor == 0x046D && device.idProduct == 0x082C)
        return IMAGE_WEBCAM;
    if (productHasAny(device, {"BLUETOOTH"}))
        return IMAGE_BLUETOOTH;
    return interfaceClassLook(device).image;
}

// Returns empty unless the state is InUse. Otherwise the text tells, in this order, use by this
// client, use hidden elsewhere, or the user and host. The user is the client id cut at its first "
// (", so "ops (desk 2)" gives "ops". The host falls back to the IP text when no hostname is given.
wxString inUseText(uint8_t state, bool mine, bool hideClientInfo, const wxString& clientId,
                   const wxString& hostname, const std::array<uint8_t, 4>& ip4,
                   const std::array<uint8_t, 16>& ip6) {
    if (state != ItemState::InUse)
        return wxString();
    if (mine)
        return getLanguageString("IN_USE_BY_YOU");
    if (hideClientInfo)
        return getLanguageString("IN_USE_ELSEWHERE");
    const int remark = clientId.Find(" (");
    const wxString user = remark == wxNOT_FOUND ? clientId : clientId.Left(remark);
    const wxString host = hostname.empty() ? ItemUseText::useIpText(ip4, ip6) : hostname;
    const wxString format = checkedLanguageFormat("IN_USE_BY_AT", "ss", "(In use by %s at %s)");
    return wxString::Format(format, replaceControlCharacters(user), replaceControlCharacters(host));
}

// With every name blank, the label is built as class, ids and serial, each id as four hex digits;
// for example "Mouse, 1234:abcd, s/n: 7".
wxString deviceLabel(const DeviceEvent& device) {
    wxString name;
    for (const wxString* candidate : {&device.localName, &device.nickname, &device.product}) {
        name = withoutTrailingSpace(*candidate);
        if (!name.empty())
            break;
    }
    if (name.empty()) {
        name = wxString::Format("%s, %04x:%04x, s/n: %s", deviceClassText(device),
                                unsigned(device.idVendor), unsigned(device.idProduct),
                                device.deviceSerial);
    }
    const wxString use =
        inUseText(device.state, device.connectionUUID == device.boundConnectionUUID,
                  device.hideClientInfo, device.clientId, device.boundClientHostname,
                  device.boundConnectionIp, device.boundConnectionIp6);
    // The use text is added after a space even when it is empty, so a device not in use ends with
    // one blank.
    return replaceControlCharacters(name) + " " + use;
}

wxString groupInUseText(const GroupEvent& group) {
    return inUseText(group.state, group.connectionUUID == group.boundConnectionUUID,
                     group.hideClientInfo, group.clientId, group.boundClientHostname,
                     group.boundConnectionIp, group.boundConnectionIp6);
}

// Unlike deviceLabel, nothing is trimmed and there is no product fallback: an empty local name
// gives the nickname, even when that is empty too.
wxString groupLabel(const GroupEvent& group) {
    const wxString& name = group.localName.empty() ? group.nickname : group.localName;
    return replaceControlCharacters(name) + " " + groupInUseText(group);
}

HubItemLook hubItemLook(const ConnectionEvent& hub) {
    wxString base;
    if (!hub.localName.empty()) {
        base = hub.localName;
    } else if (!hub.serverName.empty()) {
        base = hub.serverName;
    } else if (!hub.serverSerial.empty()) {
        base = hub.serverSerial;
    } else {
        base = wxString::Format("%s:%u", hub.host, static_cast<unsigned>(hub.port));
    }
    base = replaceControlCharacters(base);
    HubItemLook look;
    // Waiting, connecting and connected hubs show an orange bullet and "Connecting to … ...". A
    // logged-in hub shows its plain name with a green or yellow lock, depending on whether it is
    // secure. Any other state gets a red cross and sets dropChildren.
    switch (static_cast<ConnectionPhase>(hub.state)) {
        case ConnectionPhase::Waiting:
        case ConnectionPhase::Connecting:
        case ConnectionPhase::Connected:
            look.text = "Connecting to " + base + "...";
            look.image = IMAGE_BULLET_ORANGE;
            break;
        case ConnectionPhase::LoggedIn:
            look.text = base;
            look.image = hub.secure ? IMAGE_LOCK_GREEN : IMAGE_LOCK_YELLOW;
            break;
        default:
            look.text = base;
            look.image = IMAGE_RED_CROSS;
            look.dropChildren = true;
            break;
    }
    return look;
}

// A lower rank sorts first: logged in is 1, in progress is 2, and anything else is 3.
// SortedTreeCtrl compares ranks before it compares text.
int hubSortRank(int state) {
    if (state == ConnectionPhase::LoggedIn)
        return 1;
    if (state == ConnectionPhase::Waiting || state == ConnectionPhase::Connecting ||
        state == ConnectionPhase::Connected)
        return 2;
    return 3;
}

// One hub and several take different words in most languages.
wxString hubCountStatus(int active, int total) {
    // Only exactly one active hub takes the singular. With the default formats, (0, 3) gives "0
    // Hubs active, 3 total".
    const wxString format =
        active == 1 ? checkedLanguageFormat("HUB_ACTIVE_STATUS", "dd", "%d Hub active, %d total")
                    : checkedLanguageFormat("HUBS_ACTIVE_STATUS", "dd", "%d Hubs active, %d total");
    return wxString::Format(format, active, total);
}

wxString readyStatus() {
    return getLanguageString("READY_STATUS");
}
