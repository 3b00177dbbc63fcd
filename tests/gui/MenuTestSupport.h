#pragma once
// Context menus as the layout makes them, and their items read back as text,
// for the tests of menu pruning and preparation.

#include <wx/menu.h>
#include <wx/string.h>

#include <memory>
#include <vector>

namespace testing_support {

// A menu of the built-in layout ("ServerMenu", "DeviceMenu", "GroupMenu"),
// once a window has loaded the layout; null (and a test failure) when it
// cannot be made.
std::unique_ptr<wxMenu> layoutMenu(const char* name);

// The items' labels in menu order, without mnemonics and accelerators;
// separators as "-".
std::vector<wxString> menuLabels(wxMenu& menu);

// One item of a menu by its resource name; null when it is not there.
wxMenuItem* menuItemNamed(wxMenu& menu, const char* name);

}  // namespace testing_support
