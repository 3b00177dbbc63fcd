#pragma once
// The window's tree control. It sorts hub items by how far their connection
// has come (active, connecting, the rest), each block by text; groups and
// devices sort by text. The layout names it as the subclass of "treeCtrl",
// so it is registered with the toolkit's class system under its name.
//
// It keeps the keyboard when items go. The toolkit's tree, with several
// selections allowed, is left with no current item when that item or one
// above it is deleted, selects none by itself, and then ignores every key
// until a click. Here, whatever deletes items, the current item that goes
// hands over to the item next to what went (its next sibling, else its
// previous one, else its parent; the root at last), which becomes the only
// selected one; the window hears of it as of any change of selection. A
// deletion that takes neither the current item nor a selected one changes
// no selection, and a tree that had the keyboard still has it (one that did
// not never takes it).

#include <wx/treectrl.h>

#include <functional>

class SortedTreeCtrl : public wxTreeCtrl {
public:
    SortedTreeCtrl() = default;

    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

    // Delete the item with its children, or its children only, keeping the
    // keyboard as described above.
    void Delete(const wxTreeItemId& item) override;
    void DeleteChildren(const wxTreeItemId& item) override;

    // Makes the item the only selected one and the current one, from which
    // the keys move, as a click does; the window hears of the change.
    void makeCurrent(const wxTreeItemId& item);

private:
    // Runs `remove`, which deletes the items for which `goes` holds, and
    // then hands the current item over to `nearest` when it went.
    void removeKeepingKeyboard(const std::function<bool(const wxTreeItemId&)>& goes,
                               const wxTreeItemId& nearest, const std::function<void()>& remove);

    wxDECLARE_DYNAMIC_CLASS(SortedTreeCtrl);
};
