#include "gui/HeldDialogKeys.h"

#include <wx/dialog.h>
#include <wx/event.h>

#include <memory>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

HeldDialogKeys::HeldDialogKeys() {
    Register();
}

HeldDialogKeys::~HeldDialogKeys() {
    Unregister();
}

int HeldDialogKeys::Enter(wxDialog* dialog) {
    if (!holdNext_)
        return wxID_NONE;
    holdNext_ = false;
    // Unset until the dialog is on screen with nothing left to handle.
    const auto takesKeysFrom = std::make_shared<std::optional<Clock::time_point>>();
    dialog->Bind(wxEVT_IDLE, [dialog, takesKeysFrom](wxIdleEvent& event) {
        event.Skip();
        if (!*takesKeysFrom && dialog->IsShown())
            *takesKeysFrom = Clock::now() + kHold;
    });
    // Every key passes the dialog's hook first, before its buttons or its
    // Escape see it: one not passed on does nothing.
    dialog->Bind(wxEVT_CHAR_HOOK, [takesKeysFrom](wxKeyEvent& event) {
        if (*takesKeysFrom && Clock::now() >= **takesKeysFrom)
            event.Skip();
    });
    return wxID_NONE;
}
