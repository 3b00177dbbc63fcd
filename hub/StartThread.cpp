#include "hub/StartThread.h"

#include <wx/log.h>

#include <system_error>

bool startThread(std::thread* thread, std::function<void()> body, const char* what) {
    try {
        *thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error& e) {
        wxLogError("Cannot start the %s thread: %s", what, e.what());
        return false;
    }
}

void joinThread(std::thread* thread) {
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id())
        thread->join();
}
