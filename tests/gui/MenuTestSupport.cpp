/*
 * Builds context menus from the XML resource layout a window has loaded and reads their items
 * back, as labels in menu order or one by its resource name, for the menu tests.
 */
#include "tests/gui/MenuTestSupport.h"

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

namespace testing_support {

std::unique_ptr<wxMenu> layoutMenu(const char* name) {
    std::unique_ptr<wxMenu> menu(wxXmlResource::Get()->LoadMenu(name));
    // A missing menu adds a non-fatal failure and still returns the null pointer, so the caller
    // decides whether to stop.
    if (!menu)
        ADD_FAILURE() << "the layout has no menu " << name;
    return menu;
}

std::vector<wxString> menuLabels(wxMenu& menu) {
    std::vector<wxString> labels;
    for (wxMenuItem* item : menu.GetMenuItems())
        labels.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabelText());
    return labels;
}

wxMenuItem* menuItemNamed(wxMenu& menu, const char* name) {
    // XRCID turns the resource name into the item's id, which FindItem searches for.
    return menu.FindItem(XRCID(name));
}

}  // namespace testing_support
