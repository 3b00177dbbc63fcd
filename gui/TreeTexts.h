#pragma once
// What the tree shows for each record: labels, images, the hub's state text
// and the order of hub items. Pure functions of the records (and of the
// current language), so they are tested without a display.
//
// Names, products, serial numbers, client ids and host names come from hubs:
// their control characters are replaced before they reach a label.

#include <wx/string.h>

#include <array>
#include <cstdint>

class ConnectionEvent;
class DeviceEvent;
class GroupEvent;

// The tree's images, in the order of the image list.
enum TreeImage {
    IMAGE_BULLET_RED = 0,
    IMAGE_BULLET_ORANGE = 1,
    IMAGE_BULLET_GREEN = 2,
    IMAGE_LOCK_YELLOW = 3,
    IMAGE_QUESTION = 4,
    IMAGE_WEBCAM = 5,
    IMAGE_IPHONE = 6,
    IMAGE_MASS_STORAGE = 7,
    IMAGE_PRINTER = 8,
    IMAGE_BLUETOOTH = 9,
    IMAGE_KEYBOARD = 10,
    IMAGE_MOUSE = 11,
    IMAGE_CONNECT = 12,
    IMAGE_AUDIO = 13,
    IMAGE_MONITOR_LINK = 14,
    IMAGE_SMARTCARD = 15,
    IMAGE_GROUP = 16,
    IMAGE_RED_CROSS = 17,
    IMAGE_LOCK_GREEN = 18,
    TREE_IMAGE_COUNT = 19,
};

// The built-in PNG file of each image, by index.
extern const std::array<const char*, TREE_IMAGE_COUNT> TREE_IMAGE_FILES;

// "Mouse", "Mass storage", ... by the first interface's class; the product
// text itself for phones, tablets and Bluetooth adapters.
wxString deviceClassText(const DeviceEvent& device);
// The image index by the same rules (a few products and one webcam by id).
int deviceImage(const DeviceEvent& device);

// "(In use by you)", "(In use elsewhere)", "(In use by USER at HOST)" or
// empty, by the record's use fields. The user is the client id cut before
// its first " ("; the host the client's host name, else its address.
wxString inUseText(uint8_t state, bool mine, bool hideClientInfo, const wxString& clientId,
                   const wxString& hostname, const std::array<uint8_t, 4>& ip4,
                   const std::array<uint8_t, 16>& ip6);

// A device's text: its name (local name, nickname, product, else a summary
// of class, ids and serial number), a blank, its in-use text.
wxString deviceLabel(const DeviceEvent& device);
// A group's in-use text and its whole text (name, a blank, in-use text).
wxString groupInUseText(const GroupEvent& group);
wxString groupLabel(const GroupEvent& group);

// The hub item's look for a connection record.
struct HubItemLook {
    wxString text;
    int image = IMAGE_RED_CROSS;
    bool dropChildren = false;  // the connection is not up: its groups go
};
HubItemLook hubItemLook(const ConnectionEvent& hub);

// Sort rank of a hub item: active first, then connecting, then the rest.
int hubSortRank(int state);

// Status bar field 1: "%d Hub active, %d total" for one active hub, "%d Hubs
// active, %d total" otherwise, in the current language.
wxString hubCountStatus(int active, int total);
// Status bar field 0 once a record has been shown: "Ready", in the current
// language.
wxString readyStatus();
