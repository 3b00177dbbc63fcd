/*
 * Starts argv[0] by path through posix_spawn, with no PATH search. Its output and error share one
 * pipe, which is read to the end before the child is reaped.
 */
#include "usb/ProgramRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Returns at end of file or on any error other than EINTR.
void drain(int fd) {
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

int waitForExit(pid_t pid) {
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return ProgramRunner::NOT_STARTED;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return ProgramRunner::NOT_STARTED;
}

}  // namespace

int ProgramRunner::run(const std::vector<std::string>& argv) {
    if (argv.empty())
        return NOT_STARTED;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int output[2];
    // Close-on-exec keeps both originals out of the child. Only the dup2 copies reach it.
    if (pipe2(output, O_CLOEXEC) != 0)
        return NOT_STARTED;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or drain would never see end of file.
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        return NOT_STARTED;
    }
    drain(output[0]);
    close(output[0]);
    return waitForExit(pid);
}
