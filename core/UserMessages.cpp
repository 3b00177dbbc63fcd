/*
 * Posts error boxes on the bus as coalescable message-box events; the logged variant differs only
 * in marking the event inLog before posting.
 */
#include "core/UserMessages.h"

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"

void postErrorMessage(const wxString& text) {
    postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(text, kErrorBoxStyle));
}

void postLoggedErrorMessage(const wxString& text) {
    MessageBoxEvent box(text, kErrorBoxStyle);
    box.inLog = true;
    postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, box);
}
