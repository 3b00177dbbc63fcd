#pragma once
// The window's tree control. It sorts hub items by how far their connection
// has come (active, connecting, the rest), each block by text; groups and
// devices sort by text. The layout names it as the subclass of "treeCtrl",
// so it is registered with the toolkit's class system under its name.

#include <wx/treectrl.h>

class SortedTreeCtrl : public wxTreeCtrl {
public:
    SortedTreeCtrl() = default;

    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

private:
    wxDECLARE_DYNAMIC_CLASS(SortedTreeCtrl);
};
