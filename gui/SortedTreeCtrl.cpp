#include "gui/SortedTreeCtrl.h"

#include "gui/TreeItemData.h"
#include "gui/TreeTexts.h"

wxIMPLEMENT_DYNAMIC_CLASS(SortedTreeCtrl, wxTreeCtrl);

namespace {

// Whether `item` is `top` or below it.
bool isWithin(const wxTreeCtrl& tree, wxTreeItemId item, const wxTreeItemId& top) {
    for (; item.IsOk(); item = tree.GetItemParent(item)) {
        if (item == top)
            return true;
    }
    return false;
}

}  // namespace

int SortedTreeCtrl::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
    const auto* a =
        recordOf<ConnectionEvent>(dynamic_cast<const TreeItemData*>(GetItemData(first)));
    const auto* b =
        recordOf<ConnectionEvent>(dynamic_cast<const TreeItemData*>(GetItemData(second)));
    if (a && b) {
        const int rankA = hubSortRank(a->state);
        const int rankB = hubSortRank(b->state);
        if (rankA != rankB)
            return rankA < rankB ? -1 : 1;
    }
    // Plain character codes: upper case before lower case.
    return GetItemText(first).compare(GetItemText(second));
}

void SortedTreeCtrl::Delete(const wxTreeItemId& item) {
    wxTreeItemId nearest = GetNextSibling(item);
    if (!nearest.IsOk())
        nearest = GetPrevSibling(item);
    if (!nearest.IsOk())
        nearest = GetItemParent(item);
    removeKeepingKeyboard(
        [this, item](const wxTreeItemId& other) { return isWithin(*this, other, item); }, nearest,
        [this, item] { wxTreeCtrl::Delete(item); });
}

void SortedTreeCtrl::DeleteChildren(const wxTreeItemId& item) {
    removeKeepingKeyboard(
        [this, item](const wxTreeItemId& other) {
            return other != item && isWithin(*this, other, item);
        },
        item, [this, item] { wxTreeCtrl::DeleteChildren(item); });
}

void SortedTreeCtrl::Collapse(const wxTreeItemId& item) {
    // The keys move on from the far end of a Shift selection, else from the
    // current item; the toolkit forgets either when it hides it (also when
    // the window opens the root again at once).
    const auto hides = [this, &item](const wxTreeItemId& other) {
        return other.IsOk() && other != item && isWithin(*this, other, item);
    };
    const bool hidesKeys = hides(GetFocusedItem()) || hides(wxTreeItemId(m_key_current));
    wxTreeCtrl::Collapse(item);
    if (hidesKeys && (m_current == nullptr || m_key_current == nullptr))
        makeCurrent(item);
}

void SortedTreeCtrl::SetFocusedItem(const wxTreeItemId& item) {
    if (!item.IsOk() || !IsSelected(item)) {
        wxTreeCtrl::SetFocusedItem(item);
        return;
    }
    wxGenericTreeItem* const before = m_current;
    m_current = m_key_current = static_cast<wxGenericTreeItem*>(item.GetID());
    // The focus mark moves from one row to the other.
    if (before != nullptr)
        RefreshLine(before);
    RefreshLine(m_current);
}

void SortedTreeCtrl::makeCurrent(const wxTreeItemId& item) {
    UnselectAll();
    // On an item not selected, the toolkit's selection makes it current too.
    SelectItem(item);
}

void SortedTreeCtrl::removeKeepingKeyboard(const std::function<bool(const wxTreeItemId&)>& goes,
                                           const wxTreeItemId& nearest,
                                           const std::function<void()>& remove) {
    const bool hadKeyboard = HasFocus();
    const wxTreeItemId current = GetFocusedItem();
    const bool currentGoes = current.IsOk() && goes(current);
    wxArrayTreeItemIds selected;
    GetSelections(selected);
    bool selectedGo = false;
    for (const wxTreeItemId item : selected)
        selectedGo = selectedGo || goes(item);

    remove();

    if (currentGoes) {
        if (nearest.IsOk())
            makeCurrent(nearest);
    } else if (current.IsOk()) {
        // The keys move on from the item they last reached (the far end of a
        // Shift selection), which the toolkit forgets when it goes: they
        // start again from the current item, as after a click.
        if (m_key_current == nullptr)
            m_key_current = m_current;
        if (selectedGo && GetSelections(selected) == 0)
            SelectItem(current);
    }
    if (hadKeyboard && !HasFocus())
        SetFocus();
}
