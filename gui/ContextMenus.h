#pragma once
// Preparing the three context menus for one tree item: labels, enabled
// states and check marks by the item's record and the auto-use settings.
// Split from popping the menu up, so tests can read a prepared menu. One
// menu object serves every item of its kind: a rule that leaves an item
// alone leaves it as the previous popup set it.
//
// Labels are language keys looked up at the time of the popup. Main thread
// only.

class Application;
class ConnectionEvent;
class DeviceEvent;
class GroupEvent;
class TreeItemData;
class wxMenu;

// "ServerMenu": the local name needs the hub's serial number and a hub that
// is not just connecting; opening the web interface and hiding always work.
void prepareServerMenu(wxMenu& menu, const ConnectionEvent& hub);

// "DeviceMenu": the use item follows the device's group (`parent`, the
// device item's parent record). Returns false, and changes nothing, when the
// parent is not a group: such a device gets no menu.
bool prepareDeviceMenu(wxMenu& menu, const DeviceEvent& device, const TreeItemData* parent);

// "GroupMenu": the auto-connect item shows what choosing it would do; the
// use item is enabled only when no auto-use setting covers the group and it
// is not in use elsewhere.
void prepareGroupMenu(wxMenu& menu, const GroupEvent& group, Application& app);
