#pragma once
// Small POSIX helpers shared by the IPC server and client: bounded waits on a
// descriptor (optionally cut short by a stop descriptor), whole writes that
// never raise SIGPIPE, and error texts.

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace posixio {

using Clock = std::chrono::steady_clock;

// No deadline: wait until ready or stopped.
constexpr Clock::time_point NO_DEADLINE = Clock::time_point::max();

enum class WaitResult { Ready, TimedOut, Stopped, Failed };

// Waits until `fd` reports one of `events` (or a hang-up or error), the
// deadline passes, or `stopFd` (when not -1) becomes readable. On Failed,
// errno tells why.
WaitResult waitFor(int fd, short events, Clock::time_point deadline, int stopFd = -1);

// Sleeps until the deadline or until `stopFd` becomes readable; true when
// stopped.
bool sleepUnlessStopped(Clock::time_point deadline, int stopFd);

// write(2) that reports EPIPE instead of raising SIGPIPE, whatever the
// process's disposition of that signal (tests do not ignore it).
ssize_t writeNoSigpipe(int fd, const void* data, size_t size);

// Writes all bytes to a non-blocking pipe or socket before the deadline.
// Returns 0, or the errno of the failure (ETIMEDOUT when the time ran out).
int writeAll(int fd, const std::string& bytes, Clock::time_point deadline);

// The system's text for an error number (thread-safe).
wxString errorText(int err);

// UTF-8 at the edges: an undecodable byte sequence becomes the empty text, an
// unencodable text the empty byte string.
wxString fromUtf8(const std::string& bytes);
std::string toUtf8(const wxString& text);

}  // namespace posixio
