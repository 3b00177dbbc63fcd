#include "control/SyncClass.h"

void SyncClass::answer(const wxString& text) {
    wxMutexLocker lock(mutex);
    if (done)
        return;
    reply = wxString(text.wc_str());
    done = true;
    condition.Signal();
}

wxString SyncClass::waitForReply() {
    wxMutexLocker lock(mutex);
    while (!done)
        condition.Wait();
    return wxString(reply.wc_str());
}

bool SyncClass::isDone() {
    wxMutexLocker lock(mutex);
    return done;
}
