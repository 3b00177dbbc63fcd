/*
 * Runs a callable on a new pthread with the requested stack size and blocks until it ends. Any
 * exception the callable throws is captured on that thread and rethrown in the caller.
 */
#include "SmallStack.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>

namespace scripttest {

namespace {

struct Job {
    const std::function<void()>* body;
    std::exception_ptr failure;
};

void* run(void* arg) {
    auto* job = static_cast<Job*>(arg);
    try {
        (*job->body)();
    } catch (...) {
        // Kept, not let out: an exception leaving a pthread start routine ends the process.
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void onSmallStack(const std::function<void()>& body, std::size_t stackBytes) {
    Job job{&body, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    const int made = pthread_create(&thread, &attr, run, &job);
    pthread_attr_destroy(&attr);
    if (made != 0)
        throw std::runtime_error("cannot start a thread with a small stack");
    // The join must come before job.failure is read, and it keeps job and body alive while the
    // thread runs.
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

}  // namespace scripttest
