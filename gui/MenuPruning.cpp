/*
 * Removes context-menu items named by the settings. findMenuItemByLabel compares labels after
 * stripping mnemonics and accelerators. pruneMenuItems first drops the use-all item unless the
 * show setting names it, then appends the hot-keys label to the hide list. It splits that list at
 * commas, applying each piece to every menu or only to the menu its "title^" prefix names. Finally
 * it calls collapseMenuSeparators, so removals leave no doubled separators.
 */
#include "gui/MenuPruning.h"

#include <wx/menu.h>

namespace {

wxString strippedLabel(const wxString& label) {
    // "&Rename\tCtrl+R" compares as "Rename".
    return wxStripMenuCodes(label, wxStrip_Mnemonics | wxStrip_Accel);
}

void removeItem(wxMenu& menu, wxMenuItem* item) {
    // A label that matched nothing arrives as null and removes nothing.
    if (item)
        menu.Destroy(item);
}

}  // namespace

wxMenuItem* findMenuItemByLabel(wxMenu& menu, const wxString& label) {
    const wxString wanted = strippedLabel(label);
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (strippedLabel(item->GetItemLabel()) == wanted)
            return item;
    }
    return nullptr;
}

void collapseMenuSeparators(wxMenu& menu) {
    bool removed = true;
    // The scan restarts after each removal, since destroying an item changes the list being
    // walked.
    while (removed) {
        removed = false;
        bool previousWasSeparator = false;
        for (wxMenuItem* item : menu.GetMenuItems()) {
            if (item->IsSeparator() && previousWasSeparator) {
                menu.Destroy(item);
                removed = true;
                break;
            }
            previousWasSeparator = item->IsSeparator();
        }
    }
}

void pruneMenuItems(wxMenu& menu, const wxString& title, const wxString& showMenuItems,
                    const wxString& hideMenuItems, const wxString& useAllLabel,
                    const wxString& hotKeysLabel) {
    // A substring test: the item stays whenever its label appears anywhere in the setting's text.
    if (!showMenuItems.Contains(useAllLabel))
        removeItem(menu, findMenuItemByLabel(menu, useAllLabel));

    wxString hidden = hideMenuItems;
    if (!hidden.empty())
        hidden += ",";
    // An empty hide setting gives just the hot-keys label; "A,B" gives "A,B," followed by it.
    hidden += hotKeysLabel;

    // Split at every comma; pieces keep their blanks, and a final comma adds
    // no piece.
    size_t start = 0;
    while (start < hidden.length()) {
        size_t comma = hidden.find(',', start);
        if (comma == wxString::npos)
            comma = hidden.length();
        const wxString piece = hidden.Mid(start, comma - start);
        start = comma + 1;
        // Consecutive commas, as in "A,,B", yield empty pieces that are skipped.
        if (piece.empty())
            continue;
        const size_t caret = piece.find('^');
        const bool titled = caret != wxString::npos;
        const wxString label = titled ? piece.Mid(caret + 1) : piece;
        // "DeviceMenu^X" applies only to the menu titled DeviceMenu, and "^X" only to a menu with
        // an empty title. A piece without "^" applies to every menu. Blanks are kept, so " X" does
        // not match "X".
        if (label.empty() || (titled && piece.Left(caret) != title))
            continue;
        removeItem(menu, findMenuItemByLabel(menu, label));
    }
    collapseMenuSeparators(menu);
}
