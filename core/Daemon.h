#pragma once
// Turning the process into a daemon that still tells the terminal how its
// start went. The parent stays until the daemon is ready: a pipe from child
// to parent carries the word, and the parent ends with 0 once it comes, or
// with the child's failure when the child ends first. Until it is ready the
// daemon keeps the terminal's standard output and error, so its start
// failures reach the user; then it points them at /dev/null.
//
// The file-creation mask is left as it is: every file the client makes gets
// its mode explicitly.

class Daemon {
public:
    // Forks. The parent never returns from here (it ends the process once the
    // child is ready or gone); the child returns true after setsid and chdir
    // to "/". False, with a message on standard error, when fork, setsid or
    // chdir fails.
    static bool daemonize();

    // In the daemon, once the start is complete: tells the waiting parent and
    // detaches standard input, output and error. Does nothing in a process
    // that did not daemonize.
    static void ready();
};
