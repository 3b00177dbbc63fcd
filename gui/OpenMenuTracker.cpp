#include "gui/OpenMenuTracker.h"

#include <wx/menu.h>

OpenMenuTracker::OpenMenuTracker(std::function<void()> allClosed)
    : allClosed_(std::move(allClosed)) {
    wxEvtHandler::AddFilter(this);
}

OpenMenuTracker::~OpenMenuTracker() {
    wxEvtHandler::RemoveFilter(this);
}

int OpenMenuTracker::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_MENU_OPEN && type != wxEVT_MENU_CLOSE)
        return Event_Skip;
    const wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu();
    if (type == wxEVT_MENU_OPEN) {
        open_.insert(menu);
        return Event_Skip;
    }
    // A menu of the menu bar or a popup takes its submenus with it, whether
    // or not they told their closing.
    if (menu == nullptr || menu->GetParent() == nullptr) {
        open_.clear();
    } else {
        open_.erase(menu);
    }
    if (open_.empty() && allClosed_)
        allClosed_();
    return Event_Skip;
}
