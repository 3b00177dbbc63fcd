#include "gui/CentreWhenShown.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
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

// Where the window is centred on the window it belongs to, kept on the
// screen that one is on, its title bar first.
wxPoint centredPlace(wxTopLevelWindow* window, wxTopLevelWindow* parent) {
    const wxRect over = placedFrame(parent);
    const wxSize size = window->GetSize();
    wxPoint to = over.GetPosition() + (over.GetSize() - size) / 2;
    const int display = wxDisplay::GetFromWindow(parent);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    to.x = std::max(screen.GetLeft(), std::min(to.x, screen.GetRight() + 1 - size.x));
    to.y = std::max(screen.GetTop(), std::min(to.y, screen.GetBottom() + 1 - size.y));
    return to;
}

wxTopLevelWindow* shownParent(wxTopLevelWindow* window) {
    auto* parent = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window->GetParent()));
    return parent && parent->IsShown() ? parent : nullptr;
}

// While a mouse button is held the user is dragging a window (the manager
// moves or resizes it for them): what they do is left as they do it.
bool userDragging() {
    const wxMouseState mouse = wxGetMouseState();
    return mouse.LeftIsDown() || mouse.MiddleIsDown() || mouse.RightIsDown();
}

// How often one showing or one change of size may put the window back where
// it belongs: a manager that keeps placing it elsewhere is not fought for
// ever.
constexpr int kPlacementTries = 4;

struct Placement {
    // Seen where it belongs once the manager had placed it: later moves
    // are the user's, but for the manager's framing (byItsFrame).
    bool settled = false;
    int tries = 0;
};

// Whether a window is off where it belongs by its own frame's corner: the
// manager framing it put its frame where the program had put its contents.
// That is the manager's doing even after the window was seen in place (it
// may frame a window after reporting it placed); a user moving a window
// does not land it there.
bool byItsFrame(wxTopLevelWindow* window, const wxPoint& off) {
    const auto& decor = window->m_decorSize;
    return std::abs(off.x - decor.left) <= 1 && std::abs(off.y - decor.top) <= 1;
}

// The windows kept centred, each with how it is placed anew.
std::map<wxTopLevelWindow*, std::function<void()>>& keptCentred() {
    static std::map<wxTopLevelWindow*, std::function<void()>> windows;
    return windows;
}

// A window the manager or the program moved or resized takes the shown
// windows centred on it along: one opened over it before the manager had
// done with it would stay where the window was.
void placeChildrenAnew(wxTopLevelWindow* window) {
    for (const auto& [child, placeAnew] : keptCentred()) {
        if (child != window && child->IsShown() && shownParent(child) == window)
            placeAnew();
    }
}

}  // namespace

void centreOnItsParent(wxTopLevelWindow* window) {
    wxTopLevelWindow* parent = shownParent(window);
    if (!parent) {
        window->CentreOnParent(wxBOTH);
        return;
    }
    const wxPoint to = centredPlace(window, parent);
    // The toolkit asks for a place only when it differs from where it
    // believes the window is; that belief may be the stale one. The detour
    // never reaches the screen: the last place asked for before the toolkit
    // next lays the window out is the one sent.
    if (window->GetPosition() == to && placedFrame(window).GetPosition() != to)
        window->Move(to + wxPoint(1, 0));
    window->Move(to);
}

void centreWhenShown(wxTopLevelWindow* window) {
    // A window manager places a window when it maps it, and may move it or
    // change its outer size when it frames it, after the program asked for a
    // place. The manager's moves and sizes come as the window's own events,
    // each answered once the toolkit has handled it: whenever the window's
    // size changes, and whenever it moves until the manager has once placed
    // it where it belongs, it is centred again. A move the manager reports
    // is the only sign that it has placed the window: a window that merely
    // looks in place before may still be moved by the manager's framing. A
    // user dragging the window or its edge is left alone, and so is a
    // settled window the user moved.
    auto placement = std::make_shared<Placement>();
    const auto place = [window, placement](bool sizeChanged, bool moved) {
        if (sizeChanged) {
            placement->settled = false;
            placement->tries = 0;
        }
        // Until the window has settled, a move is the manager's or the
        // program's, and what is centred on it follows.
        if (!placement->settled)
            placeChildrenAnew(window);
        window->CallAfter([window, placement, moved] {
            if (!window->IsShown() || userDragging())
                return;
            wxTopLevelWindow* parent = shownParent(window);
            if (!parent) {
                // On the screen, as the toolkit places it: once.
                if (placement->tries++ == 0)
                    centreOnItsParent(window);
                return;
            }
            const wxPoint off = placedFrame(window).GetPosition() - centredPlace(window, parent);
            if (off == wxPoint(0, 0)) {
                placement->settled = placement->settled || moved;
                return;
            }
            if (placement->settled && !byItsFrame(window, off))
                return;
            if (placement->tries++ < kPlacementTries)
                centreOnItsParent(window);
        });
    };
    window->Bind(wxEVT_SIZE, [window, place](wxSizeEvent& event) {
        event.Skip();
        if (window->IsShown())
            place(true, false);
    });
    window->Bind(wxEVT_MOVE, [window, place](wxMoveEvent& event) {
        event.Skip();
        if (window->IsShown())
            place(false, true);
    });
    window->Bind(wxEVT_SHOW, [place](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            place(true, false);
    });
    keptCentred()[window] = [place] { place(true, false); };
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == window)
            keptCentred().erase(window);
    });
}
