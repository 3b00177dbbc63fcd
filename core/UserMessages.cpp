#include "core/UserMessages.h"

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"

void postErrorMessage(const wxString& text) {
    postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(text, kErrorBoxStyle));
}
