#pragma once
// Runs the user's hook commands (the "/Events/onClient..." settings). The
// commands are the user's own configuration: running them is the job, and no
// hub-supplied text is ever put into them.

#include <wx/string.h>

#include <functional>

class HookRunner {
public:
    virtual ~HookRunner() = default;

    // `done`'s status for a command that was not run because too many ran
    // and waited already.
    static constexpr int kRefused = -2;

    // Starts `command`, or queues it, and returns at once. `done` runs later
    // on the main thread with the wait status the command ended with (as
    // system() gives it; -1 when it could not be started or had to be
    // stopped; kRefused). Main thread only.
    virtual void run(const wxString& key, const wxString& command,
                     std::function<void(int status)> done) = 0;

    // Ends every command still running and waits for it; no `done` runs
    // afterwards. Main thread only.
    virtual void stop() = 0;
};
