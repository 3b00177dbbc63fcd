#include "gui/HeldDialogKeys.h"

#include <wx/dialog.h>
#include <wx/event.h>

#include <memory>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;

// When a held dialog takes keys again.
struct Hold {
    // Unset until the dialog is on screen.
    std::optional<Clock::time_point> takesKeysFrom;
    // The window manager has made it the active window once.
    bool activated = false;
};
}  // namespace

HeldDialogKeys::HeldDialogKeys() {
    wxModalDialogHook::Register();
    wxEvtHandler::AddFilter(this);
}

HeldDialogKeys::~HeldDialogKeys() {
    wxEvtHandler::RemoveFilter(this);
    wxModalDialogHook::Unregister();
}

void HeldDialogKeys::nextIsHubs(bool waited) {
    holdNext_ = waited || userAtKeyboard();
}

bool HeldDialogKeys::userAtKeyboard() const {
    return keyPressed_ && Clock::now() - lastKey_ < kAtKeyboard;
}

int HeldDialogKeys::FilterEvent(wxEvent& event) {
    // A key reaches the hook of its window first and then, when passed on,
    // the window itself: either counts, held keys too.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
        keyPressed_ = true;
        lastKey_ = Clock::now();
    }
    return Event_Skip;
}

int HeldDialogKeys::Enter(wxDialog* dialog) {
    if (!holdNext_)
        return wxID_NONE;
    holdNext_ = false;
    const auto hold = std::make_shared<Hold>();
    // Without a window manager the dialog may never be made active: then
    // the time counts from the first idle moment with it shown.
    dialog->Bind(wxEVT_IDLE, [dialog, hold](wxIdleEvent& event) {
        event.Skip();
        if (!hold->takesKeysFrom && dialog->IsShown())
            hold->takesKeysFrom = Clock::now() + kHold;
    });
    // The first time it has the keyboard, the time counts from then.
    dialog->Bind(wxEVT_ACTIVATE, [hold](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && !hold->activated) {
            hold->activated = true;
            hold->takesKeysFrom = Clock::now() + kHold;
        }
    });
    // Every key passes the dialog's hook first, before its buttons or its
    // Escape see it: one not passed on does nothing.
    dialog->Bind(wxEVT_CHAR_HOOK, [hold](wxKeyEvent& event) {
        if (hold->takesKeysFrom && Clock::now() >= *hold->takesKeysFrom)
            event.Skip();
    });
    return wxID_NONE;
}
