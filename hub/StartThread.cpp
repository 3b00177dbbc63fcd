/*
 * Starts a JoinableThread with a body, logging and returning false on refusal; joining just
 * delegates.
 */
#include "hub/StartThread.h"

#include <wx/log.h>

bool startThread(JoinableThread* thread, std::function<void()> body, const char* what) {
    if (thread->start(std::move(body)))
        return true;
    wxLogError("Cannot start the %s thread", what);
    return false;
}

void joinThread(JoinableThread* thread) {
    thread->join();
}
