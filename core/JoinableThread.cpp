#include "core/JoinableThread.h"

#include <cxxabi.h>
#include <pthread.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "core/ThreadBudget.h"
#include "core/ThreadLog.h"

class JoinableThread::ToolkitRunner : public wxThread {
public:
    explicit ToolkitRunner(std::function<void()> body)
        : wxThread(wxTHREAD_JOINABLE), body_(std::move(body)) {}

protected:
    ExitCode Entry() override {
        // The body and what it holds go when it ends, on this thread, as
        // with a plain thread; the toolkit frees its own state after this.
        ThreadLogScope logScope;
        std::function<void()> body = std::move(body_);
        body();
        return nullptr;
    }

private:
    std::function<void()> body_;
};

namespace {

// The toolkit makes the lock of its list of per-thread states the first time
// a thread asks for its state. Made by a thread that the first caller
// joins, it is there, visibly to the thread checker too, before any thread
// of ours races another to make it.
void prepareToolkitThreadState() {
    class Probe : public wxThread {
    public:
        Probe() : wxThread(wxTHREAD_JOINABLE) {}

    protected:
        ExitCode Entry() override {
            ThreadLogScope scope;
            return nullptr;
        }
    };
    Probe probe;
    if (probe.Create(JoinableThread::kStackBytes) == wxTHREAD_NO_ERROR &&
        probe.Run() == wxTHREAD_NO_ERROR)
        pthread_join(static_cast<pthread_t>(probe.GetId()), nullptr);
}

void* runPlainBody(void* body) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return nullptr;
}

}  // namespace

JoinableThread::JoinableThread() = default;

JoinableThread::~JoinableThread() {
    join();
}

bool JoinableThread::start(const char* name, std::function<void()> body,
                           std::shared_ptr<ThreadBudget> budget) {
    if (joinable())
        return false;
    if (!budget)
        budget = ThreadBudget::process();
    if (!budget->take())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    // The system's limit is 16 bytes with the final zero.
    std::string shown = std::string(name).substr(0, 15);
    const bool started = launch([this, budget, shown = std::move(shown), body = std::move(body)] {
        pthread_setname_np(pthread_self(), shown.c_str());
        // However the body ends, its place in the budget and its running mark
        // go back as it leaves: a body ended by an exception (std::bad_alloc
        // under a limit on the address space, the very case the budget is
        // for) would otherwise hold its place for good and keep its owner's
        // bounded join waiting the whole bound.
        struct EndOfRun {
            JoinableThread& thread;
            ThreadBudget& budget;
            ~EndOfRun() { thread.runEnded(budget); }
        } endOfRun{*this, *budget};
        runBody(shown, body);
    });
    if (!started)
        runEnded(*budget);
    return started;
}

void JoinableThread::runBody(const std::string& name, const std::function<void()>& body) {
    // Failures travel as return values here; an exception out of a body is
    // a fault of that body, never an ordinary end. It is not ours to
    // swallow: the body stopped half-way, and only its owner could know
    // what that left undone. So it is logged, since a daemon has no
    // standard error to show it on, and goes on as before: the toolkit's
    // handler of a thread's exception ends that thread and the process goes
    // on; a plain thread's (no toolkit) ends the process. A cancelled
    // thread's unwinding is no fault and must go on untouched.
    try {
        body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& error) {
        reportEscaped(name, error.what());
        throw;
    } catch (...) {
        reportEscaped(name, "an exception of unknown type");
        throw;
    }
}

void JoinableThread::reportEscaped(const std::string& name, const char* what) noexcept {
    // Logging may itself run out of memory; the body's exception still goes on.
    try {
        wxLogError("The %s thread ended by an exception: %s", name, what);
    } catch (...) {
    }
}

void JoinableThread::runEnded(ThreadBudget& budget) noexcept {
    budget.giveBack();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    ended_.notify_all();
}

bool JoinableThread::startOrLog(const char* name, const char* what, std::function<void()> body,
                                std::shared_ptr<ThreadBudget> budget) {
    if (start(name, std::move(body), std::move(budget)))
        return true;
    wxLogError("Cannot start the %s thread", what);
    return false;
}

bool JoinableThread::launch(std::function<void()> body) {
    if (wxThread::GetMainId() == 0)
        return launchPlain(std::move(body));
    static std::once_flag prepared;
    std::call_once(prepared, prepareToolkitThreadState);
    auto runner = std::make_unique<ToolkitRunner>(std::move(body));
    if (runner->Create(kStackBytes) != wxTHREAD_NO_ERROR || runner->Run() != wxTHREAD_NO_ERROR)
        return false;
    runner_ = std::move(runner);
    return true;
}

bool JoinableThread::launchPlain(std::function<void()> body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const bool started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                         pthread_create(&plain_, &attributes, runPlainBody, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    owned.release();  // the thread frees it
    plainRunning_ = true;
    return true;
}

bool JoinableThread::joinable() const {
    return runner_ != nullptr || plainRunning_;
}

void JoinableThread::join() {
    if (!joinable() || isCurrent())
        return;
    if (runner_) {
        // Joined with the system's call: the toolkit's Wait lets go of its
        // GUI lock on the main thread and takes it back around the join,
        // which makes any lock the joiner holds come before and after that
        // lock at once.
        pthread_join(static_cast<pthread_t>(runner_->GetId()), nullptr);
        runner_.reset();
    }
    if (plainRunning_) {
        pthread_join(plain_, nullptr);
        plainRunning_ = false;
    }
}

bool JoinableThread::joinWithin(std::chrono::milliseconds bound) {
    if (!joinable())
        return true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, bound, [this] { return !running_; }))
            return false;
    }
    join();
    return true;
}

bool JoinableThread::isCurrent() const {
    if (runner_)
        return runner_->GetId() == wxThread::GetCurrentId();
    return plainRunning_ && pthread_equal(plain_, pthread_self()) != 0;
}
