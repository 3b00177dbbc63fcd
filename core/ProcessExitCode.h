#pragma once
// The process's exit status. Set where a command-line run or a start ends
// with a result other than success; main returns it, and the window
// variant's final shut-down passes it to exit.

// 0 until something sets it.
int processExitCode();
void setProcessExitCode(int code);

// Noted when the toolkit has started and calls the application's OnInit: a
// process that ends before that could not start at all (no display for the
// window), whatever its exit code says.
void noteToolkitStarted();
bool toolkitStarted();

// Exit statuses: a control command's reply began "FAILED", or the process
// could not start (refused start, command-line error, a daemon that did not
// come up); a control command's reply began "ERROR", or no instance answered.
constexpr int EXIT_CODE_FAILED = 1;
constexpr int EXIT_CODE_ERROR = 2;
