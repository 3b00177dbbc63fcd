/*
 * Both values are atomics, so any thread may set or read them without a lock.
 */
#include "core/ProcessExitCode.h"

#include <atomic>

namespace {
std::atomic<int> exitCode{0};
std::atomic<bool> started{false};
}  // namespace

int processExitCode() {
    return exitCode.load();
}

void setProcessExitCode(int code) {
    exitCode.store(code);
}

void noteToolkitStarted() {
    started.store(true);
}

bool toolkitStarted() {
    return started.load();
}
