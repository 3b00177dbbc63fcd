#pragma once
// The debug log: the system-log lines of one debug period, from the line that
// holds the period's marker followed by ", 1" (debug mode went on) to the
// next that holds it followed by ", 0" (it went off), copied into one file
// for later analysis. The program copies them itself: the old file is
// unlinked and a new one made 0600 with O_EXCL|O_NOFOLLOW, so a link planted
// at that path in a shared folder is never followed.

#include <string>

class DebugLogExtract {
public:
    enum class Outcome {
        Written,
        NoSystemLog,  // the system log cannot be read (a system that keeps only a journal)
        CannotWrite,  // the extract file cannot be made
    };

    // `marker` is the period's marker (decimal digits).
    static Outcome write(const std::string& systemLogPath, const std::string& extractPath,
                         const std::string& marker);
};
