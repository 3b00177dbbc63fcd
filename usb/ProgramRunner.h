#pragma once
// Runs a program without a shell: the arguments go to it as they are, so no
// text is ever read as shell syntax. Its standard output and error are read
// and dropped (so it never blocks on a full pipe), its standard input is
// /dev/null, and the call waits for it to end.

#include <string>
#include <vector>

class ProgramRunner {
public:
    // The result when the program cannot be started.
    static constexpr int NOT_STARTED = 22;

    // `argv[0]` is the program's path. Returns its exit status (128 plus the
    // signal number when a signal ended it), or NOT_STARTED.
    static int run(const std::vector<std::string>& argv);
};
