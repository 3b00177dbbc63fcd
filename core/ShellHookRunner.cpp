#include "core/ShellHookRunner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>

#include "core/ControlCharacters.h"

extern char** environ;

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

// Starts "/bin/sh -c command" in a new process group with default signal
// handling (the program itself ignores SIGPIPE) and none of the program's
// descriptors beyond the standard three. Returns the pid, or -1 with errno.
pid_t spawnShell(const char* command) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return -1;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, shell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Kills the command's whole process group (a shell's children included) and
// reaps the command. Returns its wait status.
int killAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ShellHookRunner::ShellHookRunner(std::chrono::milliseconds timeout) : timeout_(timeout) {}

ShellHookRunner::~ShellHookRunner() {
    stop();
}

void ShellHookRunner::run(const wxString& hookKey, const wxString& command,
                          std::function<void(int status)> done) {
    if (stopped_)
        return;
    // The key names the hub; it goes into log lines.
    const wxString key = replaceControlCharacters(hookKey);
    const wxCharBuffer native = command.mb_str();
    if (native.length() == 0 && !command.empty()) {
        wxLogError(
            "Hook %s cannot be run: its command cannot be converted to the system's encoding", key);
        report(std::move(done), -1);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (children_.size() < kMostRunning && waiting_.empty()) {
            startLocked(key, native.data(), timeout_, std::move(done));
        } else if (waiting_.size() < kMostWaiting) {
            waiting_.push_back(
                {key, std::string(native.data(), native.length()), timeout_, std::move(done)});
        } else {
            lock.unlock();
            report(std::move(done), kRefused);
            return;
        }
        if (!monitor_.joinable() &&
            !monitor_.start("hook-monitor", [this] { monitorThreadRoutine(); }))
            wxLogError("Cannot start the thread that waits for hook commands");
    }
    wake_.notify_all();
}

void ShellHookRunner::startLocked(const wxString& key, const char* command,
                                  std::chrono::milliseconds timeout,
                                  std::function<void(int)> done) {
    const pid_t pid = spawnShell(command);
    if (pid < 0) {
        wxLogError("Hook %s cannot be run (%s)", key, wxString(std::strerror(errno)));
        report(std::move(done), -1);
        return;
    }
    children_.push_back({pid, key, std::chrono::steady_clock::now() + timeout, std::move(done)});
}

void ShellHookRunner::report(std::function<void(int)> done, int status) {
    CallAfter([this, done = std::move(done), status] {
        if (!stopped_)
            done(status);
    });
}

void ShellHookRunner::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (monitor_.joinable())
        monitor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.clear();
    }
    // Completions queued before the monitor ended must not run any more:
    // each looks at this first. They are not deleted here: the toolkit's
    // list of handlers with pending calls would keep naming this one with
    // none left, and the next pass over that list would never end. They go
    // with the runner.
    stopped_ = true;
}

size_t ShellHookRunner::runningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return children_.size();
}

size_t ShellHookRunner::waitingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

void ShellHookRunner::monitorThreadRoutine() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (children_.empty() && waiting_.empty()) {
            wake_.wait(lock,
                       [this] { return stopping_ || !children_.empty() || !waiting_.empty(); });
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto it = children_.begin(); it != children_.end();) {
            int status = -1;
            const pid_t reaped = waitpid(it->pid, &status, WNOHANG);
            if (reaped == it->pid || (reaped < 0 && errno != EINTR)) {
                finish(std::move(*it), reaped == it->pid ? status : -1, false);
                it = children_.erase(it);
            } else if (now >= it->deadline) {
                killAndReap(it->pid);
                finish(std::move(*it), -1, true);
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
        while (children_.size() < kMostRunning && !waiting_.empty()) {
            Waiting next = std::move(waiting_.front());
            waiting_.pop_front();
            startLocked(next.key, next.command.c_str(), next.timeout, std::move(next.done));
        }
        wake_.wait_for(lock, kPollInterval, [this] { return stopping_; });
    }
    // Shut-down: nothing may outlive the runner.
    for (Child& child : children_)
        killAndReap(child.pid);
    children_.clear();
    waiting_.clear();
}

// Monitor thread: hands the result to the main thread.
void ShellHookRunner::finish(Child child, int status, bool timedOut) {
    CallAfter(
        [this, key = wxString(child.key.wc_str()), done = std::move(child.done), status, timedOut] {
            if (stopped_)
                return;
            if (timedOut)
                wxLogError("Hook %s did not end in time and was stopped", key);
            done(status);
        });
}
