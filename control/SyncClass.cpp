/*
 * Hands one reply from the main thread to a waiting thread under a mutex and condition: answer
 * stores it once and signals, and waitForReply blocks until then and moves the text out.
 */
#include "control/SyncClass.h"

#include "control/ListenFor.h"

void SyncClass::answer(wxString text) {
    wxMutexLocker lock(mutex);
    if (done)
        return;
    reply.swap(text);
    done = true;
    condition.Signal();
}

wxString SyncClass::waitForReply() {
    wxMutexLocker lock(mutex);
    // The loop guards against spurious wakeups; an answer given earlier returns at once.
    while (!done)
        condition.Wait();
    wxString taken;
    taken.swap(reply);
    return taken;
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
