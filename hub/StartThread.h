#pragma once
// Starting a worker thread without letting the system's refusal escape: the
// caller gets false (after a log line) and carries on without that thread.
// The threads are JoinableThreads, so their log lines are written at once
// and what the toolkit keeps for them is freed when they end.

#include <functional>

#include "core/JoinableThread.h"

// Starts `body` on *thread, which must not be running. `what` names the
// thread in the log line.
bool startThread(JoinableThread* thread, std::function<void()> body, const char* what);

// Joins the thread when it runs; never the calling thread itself.
void joinThread(JoinableThread* thread);
