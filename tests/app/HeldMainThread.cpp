#include "tests/app/HeldMainThread.h"

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace app_test {

namespace {

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

HeldMainThread::HeldMainThread(pid_t pid) : pid_(pid) {
    // The main thread's id is the process's.
    if (ptrace(PTRACE_SEIZE, pid_, nullptr, nullptr) != 0) {
        error_ = failed("cannot trace the main thread");
        return;
    }
    traced_ = true;
    // A signal may stop the thread first: it is passed on, and the thread
    // interrupted again, until it stops for the interruption itself.
    for (int tries = 0; tries < 10; ++tries) {
        if (ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0) {
            error_ = failed("cannot interrupt the main thread");
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, __WALL) != pid_ || !WIFSTOPPED(status)) {
            error_ = "the process ended instead of stopping";
            traced_ = false;
            return;
        }
        if (status >> 16 == PTRACE_EVENT_STOP) {
            held_ = true;
            return;
        }
        ptrace(PTRACE_CONT, pid_, nullptr,
               reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    }
    error_ = "the main thread kept stopping for signals";
}

HeldMainThread::~HeldMainThread() {
    release();
}

void HeldMainThread::release() {
    if (traced_)
        ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    traced_ = false;
    held_ = false;
}

}  // namespace app_test
