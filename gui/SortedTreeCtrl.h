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
//
// It keeps the keyboard when items are hidden too. The toolkit's tree drops
// its current item (or the far end of a Shift selection) when a collapse
// hides it, as when it goes; here the collapsed item becomes current and the
// only selected one, as in a GTK tree.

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

    // Collapses the item; when that hides the current item, the collapsed
    // item takes its place as described above.
    void Collapse(const wxTreeItemId& item) override;

    // Makes the item the current one. On an item of the selection the
    // selection stays as it is (the toolkit's own leaves the current item
    // where it was); any other item is selected as the toolkit selects it.
    // Only a change of selection is heard of by the window.
    void SetFocusedItem(const wxTreeItemId& item) override;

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
