#pragma once
// SIGTERM as an ordinary call. The signal handler only writes one byte into
// a pipe, which is all a handler may safely do; a watcher thread reads the
// pipe and runs the callback, outside the signal's context. Signals that come
// before the thread runs wait in the pipe.
//
// One watcher installs the process's SIGTERM handler while it lives and puts
// the previous one back when it goes.

#include <signal.h>

#include <atomic>
#include <functional>

#include "core/JoinableThread.h"

class SigtermWatcher {
public:
    // Installs the handler; no thread runs yet.
    SigtermWatcher();
    ~SigtermWatcher();
    SigtermWatcher(const SigtermWatcher&) = delete;
    SigtermWatcher& operator=(const SigtermWatcher&) = delete;

    // Starts the watcher thread. Call it after any fork: threads do not
    // survive one. Once only; false when the thread cannot be started.
    bool start(std::function<void()> onSigterm);

    // Wakes the thread and joins it. Idempotent.
    void stop();

private:
    static void handleSignal(int);
    void watch();

    int readFd_ = -1;
    int writeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::function<void()> onSigterm_;
    JoinableThread thread_;
    struct sigaction previous_ = {};
    bool installed_ = false;
};
