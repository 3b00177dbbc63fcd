#include "gui/SortedTreeCtrl.h"

#include "gui/TreeItemData.h"
#include "gui/TreeTexts.h"

wxIMPLEMENT_DYNAMIC_CLASS(SortedTreeCtrl, wxTreeCtrl);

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
