#include "control/SyncClass.h"

#include "control/ListenFor.h"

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

void SyncClass::setListenFor(std::shared_ptr<ListenFor> waiter) {
    wxMutexLocker lock(mutex);
    listenFor = std::move(waiter);
}

std::shared_ptr<ListenFor> SyncClass::takeListenFor() {
    wxMutexLocker lock(mutex);
    return std::move(listenFor);
}
