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
#include <optional>

#include "core/CallbackTimer.h"

namespace {

// Where a shown window's frame is on the screen. The toolkit's own idea of a
// top-level window's position can be off by the window manager's title bar
// and border after the manager has moved it (it subtracts the frame sizes it
// last saw for windows of the kind, which a manager may report as none).
// What it reports of the window's contents is asked of the display, and the
// window's own frame sizes are right: the frame is found from those.
// Whether the window's contents are on the screen, so that the display can
// be asked where they are. A window the program has shown may not be there
// yet: a window manager that has not framed a window of its kind before
// frames it first, and the toolkit maps it only then. Asking it meanwhile
// gets nothing but a toolkit warning in the user's system messages.
bool onScreen(wxTopLevelWindow* window) {
    return window->IsShown() && window->GTKGetDrawingWindow() != nullptr;
}

// Where a shown window's frame is on the screen; empty while it is not there.
wxRect placedFrame(wxTopLevelWindow* window) {
    if (!onScreen(window))
        return {};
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

wxTopLevelWindow* parentOf(wxTopLevelWindow* window) {
    return dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window->GetParent()));
}

wxTopLevelWindow* shownParent(wxTopLevelWindow* window) {
    wxTopLevelWindow* parent = parentOf(window);
    return parent && onScreen(parent) ? parent : nullptr;
}

// While a mouse button is held the user may be dragging a window (the
// manager moves or resizes it for them): a move or a size that comes while
// it is held is theirs. A manager that is slow reports a drag after the
// button is up: then only what the program asked for tells (askedSize).
bool userDragging() {
    const wxMouseState mouse = wxGetMouseState();
    return mouse.LeftIsDown() || mouse.MiddleIsDown() || mouse.RightIsDown();
}

// How often one showing or one change of size may put the window back where
// it belongs: a manager that keeps placing it elsewhere is not fought for
// ever.
constexpr int kPlacementTries = 4;

// How long, and how often, a shown window is looked for on the screen before
// it is left where the manager maps it.
constexpr int kLookPeriodMs = 50;
constexpr int kLooks = 200;

struct Placement {
    // Seen on the screen where the program put it: later moves and sizes
    // the program did not ask for are the user's, but for the manager's
    // framing (byItsFrame, a few pixels).
    bool settled = false;
    // Moved or resized by the user since it came on screen: it stays as
    // they left it, whatever the program then changes in it.
    bool byUser = false;
    int tries = 0;
    // Looks for it on the screen while it is shown and not yet there.
    int looks = 0;
    // Where its frame was last seen in place. A manager tells the program
    // of no move the user makes by the title bar: a window that is no
    // longer there, nor off by its own frame, was moved by the user.
    std::optional<wxPoint> seenAt;
    // The size the program last set. Once the window has settled, any
    // other size from the screen, but for the manager's frame, is the
    // user's doing, however late the manager reports it.
    std::optional<wxSize> askedSize;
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

// A manager adjusting its frame shifts a window by a few pixels; a user
// dragging it moves it further.
constexpr int kManagerShift = 8;

// Whether a window off where it was put by `off` was moved by the user.
bool byTheUser(wxTopLevelWindow* window, const wxPoint& off) {
    return (std::abs(off.x) > kManagerShift || std::abs(off.y) > kManagerShift) &&
           !byItsFrame(window, off);
}

// Whether one side of a window differs from what the program asked for by
// more than the manager's doing: a few pixels, or the manager's frame (the
// toolkit grows a window by its frame once it learns the frame's size).
bool sideByTheUser(int off, int frame) {
    off = std::abs(off);
    return off > kManagerShift && std::abs(off - frame) > 1;
}

// Whether the window's size is one the program did not ask for.
bool resizedByTheUser(wxTopLevelWindow* window, const Placement& placement) {
    if (!placement.askedSize)
        return false;
    const wxSize off = window->GetSize() - *placement.askedSize;
    // The frame's sizes as the manager told the toolkit, kept in its window:
    // no public call gives them.
    const auto& decor = window->m_decorSize;
    return sideByTheUser(off.x, decor.left + decor.right) ||
           sideByTheUser(off.y, decor.top + decor.bottom);
}

struct KeptCentred {
    std::shared_ptr<Placement> placement;
    // Places the window: anew (as when its size changed), or looking
    // whether it is where it belongs.
    std::function<void(bool anew)> place;
    // Looks again for a window shown but not yet on the screen, or put back
    // in its place: its mapping, or a move the toolkit believes it made
    // already, need not bring an event of its own.
    std::shared_ptr<CallbackTimer> lookAgain;
    bool lookAnew = false;
};

bool movedByUser(wxTopLevelWindow* window, Placement& placement) {
    if (!placement.byUser && placement.settled && placement.seenAt && onScreen(window)) {
        const wxPoint off = placedFrame(window).GetPosition() - *placement.seenAt;
        placement.byUser = byTheUser(window, off);
    }
    return placement.byUser;
}

// The windows kept centred, each with its placement and how it is placed
// anew.
std::map<wxTopLevelWindow*, KeptCentred>& keptCentred() {
    static std::map<wxTopLevelWindow*, KeptCentred> windows;
    return windows;
}

// A window the manager or the program moved or resized takes the shown
// windows centred on it along: one opened over it before the manager had
// done with it would stay where the window was.
void placeChildrenAnew(wxTopLevelWindow* window) {
    for (const auto& [child, kept] : keptCentred()) {
        if (child != window && child->IsShown() && shownParent(child) == window)
            kept.place(true);
    }
}

// A window shown but not yet on the screen is looked at again a moment later
// (anew), as is one the program has put back where it belongs (to see it
// there: until then a move is not taken for the user's).
void lookAgainLater(wxTopLevelWindow* window, Placement& placement, bool anew) {
    const auto kept = keptCentred().find(window);
    if (kept == keptCentred().end() || placement.looks++ >= kLooks)
        return;
    if (!kept->second.lookAgain) {
        kept->second.lookAgain = std::make_shared<CallbackTimer>([window] {
            const auto again = keptCentred().find(window);
            if (again == keptCentred().end())
                return;
            const bool lookAnew = again->second.lookAnew;
            again->second.lookAnew = false;
            again->second.place(lookAnew);
        });
    }
    kept->second.lookAnew = kept->second.lookAnew || anew;
    if (!kept->second.lookAgain->IsRunning())
        kept->second.lookAgain->StartOnce(kLookPeriodMs);
}

}  // namespace

void centreOnItsParent(wxTopLevelWindow* window) {
    const auto kept = keptCentred().find(window);
    Placement* placement = kept == keptCentred().end() ? nullptr : kept->second.placement.get();
    wxTopLevelWindow* parent = shownParent(window);
    if (!parent) {
        window->CentreOnParent(wxBOTH);
        if (placement)
            placement->seenAt.reset();
        return;
    }
    const wxPoint to = centredPlace(window, parent);
    // Moved by the program: not in place until seen there again.
    if (placement)
        placement->seenAt.reset();
    // The toolkit asks for a place only when it differs from where it
    // believes the window is; that belief may be the stale one. The detour
    // never reaches the screen: the last place asked for before the toolkit
    // next lays the window out is the one sent.
    if (window->GetPosition() == to && onScreen(window) && placedFrame(window).GetPosition() != to)
        window->Move(to + wxPoint(1, 0));
    window->Move(to);
}

bool placedByUser(wxTopLevelWindow* window) {
    const auto kept = keptCentred().find(window);
    return kept != keptCentred().end() && movedByUser(window, *kept->second.placement);
}

void centreWhenShown(wxTopLevelWindow* window) {
    // A window manager places a window when it maps it, and may move it or
    // change its outer size when it frames it, after the program asked for a
    // place. The manager's moves and sizes come as the window's own events,
    // each answered once the toolkit has handled it: whenever the window's
    // size changes, and whenever it moves until it has been seen where the
    // program put it, it is centred again; the manager's framing shifts it
    // by no more than its frame or a few pixels. A window the user drags,
    // by its title bar or its edge, is theirs until it is hidden: it is left
    // where they put it, at the size they gave it. Which change is the
    // user's is told from what the program asked for (where it put the
    // window, the size it set), and from a button held as the change comes;
    // a manager that is slow may report a drag long after the button is up.
    auto placement = std::make_shared<Placement>();
    const auto place = [window, placement](bool sizeChanged) {
        if (movedByUser(window, *placement))
            return;
        // Asked as the window's event comes, while a drag goes on.
        if (userDragging() && onScreen(window)) {
            placement->byUser = true;
            return;
        }
        if (sizeChanged) {
            placement->settled = false;
            placement->tries = 0;
        }
        // Until the window has settled, a move is the manager's or the
        // program's, and what is centred on it follows.
        if (!placement->settled)
            placeChildrenAnew(window);
        window->CallAfter([window, placement] {
            if (!window->IsShown())
                return;
            if (!onScreen(window)) {
                lookAgainLater(window, *placement, true);
                return;
            }
            if (movedByUser(window, *placement))
                return;
            if (userDragging()) {
                placement->byUser = true;
                return;
            }
            wxTopLevelWindow* parent = parentOf(window);
            if (!parent || !parent->IsShown()) {
                // On the screen, as the toolkit places it: once.
                if (placement->tries++ == 0)
                    centreOnItsParent(window);
                return;
            }
            // Over a window the manager has yet to map: placed once it is.
            if (!onScreen(parent))
                return;
            const wxPoint off = placedFrame(window).GetPosition() - centredPlace(window, parent);
            if (off == wxPoint(0, 0)) {
                placement->settled = true;
                placement->seenAt = placedFrame(window).GetPosition();
                return;
            }
            if (placement->settled && byTheUser(window, off)) {
                placement->byUser = true;
                return;
            }
            if (placement->tries++ < kPlacementTries) {
                centreOnItsParent(window);
                // The toolkit sends no move for a place it believes the
                // window has reached: it is looked at there a moment later.
                lookAgainLater(window, *placement, false);
            }
        });
    };
    window->Bind(wxEVT_SIZE, [window, place, placement](wxSizeEvent& event) {
        event.Skip();
        // The toolkit reports a size the program sets at once, before the
        // screen has it (its client size not yet taken from the screen); a
        // size from the screen comes with the client size the screen gave.
        // The toolkit tells the two apart by this member of its window
        // alone: no public call says where a size came from.
        if (!window->m_useCachedClientSize) {
            placement->askedSize = window->GetSize();
        } else if (window->IsShown() && placement->settled &&
                   resizedByTheUser(window, *placement)) {
            // Once in place, a size from the screen the program did not ask
            // for is the user's.
            placement->byUser = true;
        }
        if (window->IsShown())
            place(true);
    });
    window->Bind(wxEVT_MOVE, [window, place](wxMoveEvent& event) {
        event.Skip();
        if (window->IsShown())
            place(false);
    });
    window->Bind(wxEVT_SHOW, [place, placement](wxShowEvent& event) {
        event.Skip();
        // Each showing starts anew: where the user left it last time is
        // not where it opens next time. What the program asked for stays.
        const std::optional<wxSize> asked = placement->askedSize;
        *placement = Placement();
        placement->askedSize = asked;
        if (event.IsShown())
            place(true);
    });
    keptCentred()[window] = {placement, place, nullptr, false};
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == window)
            keptCentred().erase(window);
    });
}
