#include "core/JoinableThread.h"

#include <wx/thread.h>

#include <system_error>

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

JoinableThread::JoinableThread() = default;

JoinableThread::~JoinableThread() {
    join();
}

bool JoinableThread::start(std::function<void()> body) {
    if (joinable())
        return false;
    if (wxThread::GetMainId() == 0) {
        try {
            plain_ = std::thread(std::move(body));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    auto runner = std::make_unique<ToolkitRunner>(std::move(body));
    if (runner->Create() != wxTHREAD_NO_ERROR || runner->Run() != wxTHREAD_NO_ERROR)
        return false;
    runner_ = std::move(runner);
    return true;
}

bool JoinableThread::joinable() const {
    return runner_ != nullptr || plain_.joinable();
}

void JoinableThread::join() {
    if (!joinable() || isCurrent())
        return;
    if (runner_) {
        runner_->Wait(wxTHREAD_WAIT_BLOCK);
        runner_.reset();
    }
    if (plain_.joinable())
        plain_.join();
}

bool JoinableThread::isCurrent() const {
    if (runner_)
        return runner_->GetId() == wxThread::GetCurrentId();
    return plain_.joinable() && plain_.get_id() == std::this_thread::get_id();
}
