#include "gui/CentreWhenShown.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

namespace {

// Where a shown window's frame is on the screen. The toolkit's own idea of a
// top-level window's position can be off by the window manager's title bar
// and border after the manager has moved it (it subtracts the frame sizes it
// last saw for windows of the kind, which a manager may report as none).
// What it reports of the window's contents is asked of the display, and the
// window's own frame sizes are right: the frame is found from those.
wxRect placedFrame(wxTopLevelWindow* window) {
    wxPoint contents = window->ClientToScreen(wxPoint(0, 0));
    // A frame's menu bar lies above its client area, inside the frame.
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
        if (wxMenuBar* menus = frame->GetMenuBar(); menus && menus->IsShown())
            contents = menus->ClientToScreen(wxPoint(0, 0));
    }
    const auto& decor = window->m_decorSize;
    return {contents - wxPoint(decor.left, decor.top), window->GetSize()};
}

}  // namespace

void centreOnItsParent(wxTopLevelWindow* window) {
    auto* parent = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window->GetParent()));
    if (!parent || !parent->IsShown()) {
        window->CentreOnParent(wxBOTH);
        return;
    }
    const wxRect over = placedFrame(parent);
    const wxSize size = window->GetSize();
    wxPoint to = over.GetPosition() + (over.GetSize() - size) / 2;
    // Kept on the screen the parent is on, its title bar first.
    const int display = wxDisplay::GetFromWindow(parent);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    to.x = std::max(screen.GetLeft(), std::min(to.x, screen.GetRight() + 1 - size.x));
    to.y = std::max(screen.GetTop(), std::min(to.y, screen.GetBottom() + 1 - size.y));
    // The toolkit asks for a place only when it differs from where it
    // believes the window is; that belief may be the stale one. The detour
    // never reaches the screen: the last place asked for before the toolkit
    // next lays the window out is the one sent.
    if (window->GetPosition() == to && placedFrame(window).GetPosition() != to)
        window->Move(to + wxPoint(1, 0));
    window->Move(to);
}

void centreWhenShown(wxTopLevelWindow* window) {
    // The frame the window manager draws round the window becomes known only
    // once the window is on screen, and the window's outer size changes with
    // it (its contents keep theirs): centred again then. A change of the
    // contents' size is the user's or the program's and moves nothing.
    auto contents = std::make_shared<wxSize>();
    window->Bind(wxEVT_SIZE, [window, contents](wxSizeEvent& event) {
        event.Skip();
        const wxSize now = window->GetClientSize();
        const bool frameOnly = now == *contents;
        *contents = now;
        if (frameOnly && window->IsShown())
            window->CallAfter([window] {
                if (window->IsShown())
                    centreOnItsParent(window);
            });
    });
    window->Bind(wxEVT_SHOW, [window, contents](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown())
            return;
        *contents = window->GetClientSize();
        // Once the toolkit has finished showing it; a window destroyed
        // meanwhile takes the call with it.
        window->CallAfter([window] {
            if (window->IsShown())
                centreOnItsParent(window);
        });
    });
}
