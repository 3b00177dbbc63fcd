#pragma once
// Starting a worker thread without letting the system's refusal escape as an
// exception: the caller gets false (after a log line) and carries on without
// that thread.

#include <functional>
#include <thread>

// Starts `body` on *thread, which must not be running. `what` names the
// thread in the log line.
bool startThread(std::thread* thread, std::function<void()> body, const char* what);

// Joins the thread when it runs; never the calling thread itself.
void joinThread(std::thread* thread);
