#pragma once
// What the main window's code finds in the layout by name: the frame with
// its tree and info panel, the message list window, the menu bar and the
// three context menus with the items the code binds or removes. The window's
// code and the context menus look these names up here only.
//
// Main thread only.

#include <wx/listctrl.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <vector>

#include "gui/LayoutLookups.h"

class MessageListCtrl;
class SortedTreeCtrl;
class wxButton;

namespace mainwindow {

inline constexpr const char* kFrameName = "mainFrame";
// The frame's smallest client size, also its size until the user sizes it.
inline constexpr int kMinWidth = 640;
inline constexpr int kMinHeight = 480;

// Several items are used, stopped or shown in the panel at once.
inline constexpr LayoutControl<SortedTreeCtrl> kTree{"treeCtrl", wxTR_MULTIPLE | wxTR_HAS_BUTTONS};
// The info panel's rows: a label and its value.
wxString paneLabelName(int row);
wxString paneValueName(int row);

// The message list: one column of rows in report mode, held by the list
// itself. The layout's own size is too low for more than one row on this
// desktop; it opens tall enough for a few.
inline constexpr const char* kMessageListName = "ListMsgBox";
inline const wxSize kMessageListSize(550, 200);
inline constexpr LayoutControl<MessageListCtrl> kMessageRows{
    "mainListCtrl", wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER};
inline constexpr LayoutControl<wxButton> kMessageListOk{"okButton"};

// The menu bar's items.
inline constexpr LayoutMenuItem kRefreshItem{"menuItemRefresh", "REFRESH_MENU_ITEM", "F5"};
inline constexpr LayoutMenuItem kPreferencesItem{"menuItemPref", "PREFERENCES_MENU_ITEM", "Ctrl+P"};
inline constexpr LayoutMenuItem kExitItem{"menuItemExit", "EXIT_MENU_ITEM", "Ctrl+Q"};
inline constexpr LayoutMenuItem kKnownHubsItem{"menuSpecifyHubs", "KNOWN_HUBS_MENU_ITEM", "Ctrl+D"};
inline constexpr LayoutMenuItem kHiddenHubsItem{"menuHideHubs", "HIDDEN_HUBS_MENU_ITEM", "Ctrl+H"};
inline constexpr LayoutMenuItem kHubCredentialsItem{"menuEnterHubCredentials",
                                                    "MANAGE_HUB_CREDENTIALS_MENU_ITEM", "Ctrl+C"};
inline constexpr LayoutMenuItem kSystemMessagesItem{"menuSystemMessages",
                                                    "SYSTEM_MESSAGES_MENU_ITEM", "Ctrl+M"};
inline constexpr LayoutMenuItem kLatencyGraphItem{"menuLatencyGraph", "LATENCY_GRAPH_MENU_ITEM",
                                                  "Ctrl+L"};
inline constexpr LayoutMenuItem kAlwaysOnTopItem{"menuAlwaysOnTop", "ALWAYS_ON_TOP_MENU_ITEM",
                                                 "Ctrl+T", true};
inline constexpr LayoutMenuItem kOnlineManualItem{"menuItemOnlineManual", "ONLINE_MANUAL_MENU_ITEM",
                                                  "Ctrl+O"};
inline constexpr LayoutMenuItem kAboutItem{"menuItemAbout", "ABOUT_MENU_ITEM", "Ctrl+A"};

// The hub's context menu.
inline constexpr const char* kServerMenuName = "ServerMenu";
inline constexpr LayoutMenuItem kConnectWebUiItem{"menuItemConnectWebUi", "CONNECT_WEB_UI"};
inline constexpr LayoutMenuItem kRenameHubItem{"renameServerMenuItem", "RENAME_SERVER_MENU_ITEM"};
inline constexpr LayoutMenuItem kHideHubItem{"hideHubMenuItem", "HIDE_HUB_MENU_ITEM"};

// The group's context menu. The first item's key has no text: the popup
// labels the item each time.
inline constexpr const char* kGroupMenuName = "GroupMenu";
inline constexpr LayoutMenuItem kConnectOnceItem{"connectOnceGroupMenuItem",
                                                 "AUTOCONNECT_GROUP_MENUITEM"};
inline constexpr LayoutMenuItem kAutoConnectItem{
    "enableAutoConnectGroupMenuItem", "ENABLE_AUTOCONNECT_GROUP_MENUITEM", nullptr, true};
inline constexpr LayoutMenuItem kRenameGroupItem{"renameGroupMenuItem", "RENAME_GROUP_MENUITEM"};

// The device's context menu; the hot-keys item is always removed, by its
// label.
inline constexpr const char* kDeviceMenuName = "DeviceMenu";
inline constexpr LayoutMenuItem kUseItem{"shareMenuItem", "USE_MENU_ITEM"};
inline constexpr LayoutMenuItem kDeviceNameItem{"deviceNicknameMenuItem",
                                                "RENAME_DEVICE_MENU_ITEM"};
inline constexpr LayoutMenuItem kHotKeysItem{"hotKeysMenuItem", "HOTKEYS_EVENT_HANDLER_MENU_ITEM"};

// The tables of the above: the frame at its smallest size, the message list
// at the size the window gives it, and the menus (the menu bar first), each
// with every item in order.
WindowLookup frameLookup();
WindowLookup messageListLookup();
std::vector<MenuLookup> menuLookups();

}  // namespace mainwindow
