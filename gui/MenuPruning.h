#pragma once
// Removing context-menu items by the user's settings. "/General/HideMenuItems"
// lists labels to remove, each optionally preceded by a menu's resource name
// and "^" ("DeviceMenu^Assign Local Name"); the "Use All on this Hub" item
// stays only when "/General/ShowMenuItems" names it, and the hot-keys item
// always goes. Labels are the current language's texts, compared exactly
// after their mnemonic markers and accelerators are stripped.
//
// Main thread only (menus are toolkit objects).

#include <wx/string.h>

class wxMenu;
class wxMenuItem;

// Removes from `menu` (whose resource name is `title`) what the two setting
// values ask to remove, then collapses runs of separators. `useAllLabel` and
// `hotKeysLabel` are the current texts of "USE_DEVICES_ON_HUB_MENU_ITEM" and
// "HOTKEYS_EVENT_HANDLER_MENU_ITEM".
void pruneMenuItems(wxMenu& menu, const wxString& title, const wxString& showMenuItems,
                    const wxString& hideMenuItems, const wxString& useAllLabel,
                    const wxString& hotKeysLabel);

// The first item, in menu order, whose label (mnemonics and accelerator
// stripped) equals `label` (stripped the same way), case-sensitively; null
// when none does.
wxMenuItem* findMenuItemByLabel(wxMenu& menu, const wxString& label);

// Removes the second of every two adjacent separators until none are left;
// separators at either end stay.
void collapseMenuSeparators(wxMenu& menu);
