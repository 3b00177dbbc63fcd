#pragma once
// The report of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE): a few
// system-log lines with a backtrace of at most 16 frames, and a short text
// for the user of the command line. It runs in the signal's context, so it
// only uses what is safe there: write(2), sendto(2) on a system-log socket
// opened beforehand, backtrace and backtrace_symbols_fd (loaded beforehand).
// The handlers run on an alternate stack, so a stack that overflowed is
// reported like any other fault.

#include <string>

class CrashReport {
public:
    // Opens the system-log socket and the pipe the frames are symbolised
    // into, and loads what backtrace needs. Call it once at start-up.
    static void prepare();

    // Gives the calling thread an alternate signal stack and makes the
    // handlers installed for the fatal signals run on it. Call it on the
    // main thread once the handlers are in place.
    static void useAlternateStack();

    // Where the user's text goes: the -r file, or standard output when empty.
    static void setResponseFile(const std::string& path);

    // Writes the report. Signal context; only the first call writes.
    static void write();
};
