#pragma once
// Helpers for runs of the daemon against hubs: its configuration written
// before it starts, and waits on what it writes to its log or answers over
// its channel.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/PlatformInfo.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/WaitUntil.h"

namespace app_test {

using namespace std::chrono_literals;
using testing_support::residentKiB;
using testing_support::waitUntil;

// Settings as ("/Section/Key", value).
using Settings = std::vector<std::pair<std::string, std::string>>;

// Writes ~/.Varnexa/vnx.ini: a ready client certificate (sparing the daemon
// the generation of its own key), a client id and the given settings.
void writeDaemonConfig(const testing_support::VnxSandbox& sandbox, const Settings& settings);

// Starts the window on the display with the hub at `hubAddress` (host:port;
// several, separated by commas) as its only known hub and auto-find off,
// and the further settings given, and waits for its channel; its process
// id, or -1 when the channel did not come.
pid_t startWindowOnHub(testing_support::VnxSandbox& sandbox, const std::string& display,
                       const std::string& hubAddress, const Settings& more = {});

// Makes the programs this test starts from now on reuse freed memory at
// once, so their resident size means something: the sanitizer otherwise
// holds freed blocks back for a while.
void reuseFreedMemoryInChildren();

// The path of xdotool (package xdotool), which drives a window from outside
// as a user would.
extern const char* const kXdotool;

// xdotool with `args` on the display; its output, or nothing after 30 s.
std::string xdotool(const std::string& display, const std::string& args);

// The daemon's log with the part it rotated away before it, so nothing
// written in the run is missed.
std::string wholeLog(const testing_support::VnxSandbox& sandbox);

// How often the part occurs in the text.
size_t occurrences(const std::string& text, const std::string& part);

// The lines of one kind that the log's count lines tell of, whether a count
// names that kind alone ("… 12 more messages like this from hub X …") or
// with others ("… 14 more lines (12 messages, 2 notices) like this from …").
// `one` and `many` are the kind's words for one line and for several; with
// `from`, only counts whose hubs begin with it ("hub Busy Hub").
size_t countedLines(const std::string& log, const std::string& one, const std::string& many,
                    const std::string& from = std::string());

// Waits until the file holds the text (at least `times` times); false after
// the deadline.
bool waitForText(const std::string& path, const std::string& text, size_t times = 1,
                 std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

// Asks the command again until its reply holds the text; false after the
// deadline.
bool waitForReply(testing_support::VnxSandbox& sandbox, const std::string& command,
                  const std::string& text,
                  std::chrono::milliseconds deadline = testing_support::kDefaultDeadline);

// Points this process's IPC client at the sandbox's channel while it lives,
// for requests sent from the test itself (sendSocketRequest) rather than
// through a command-line run.
class SandboxChannel {
public:
    explicit SandboxChannel(const testing_support::VnxSandbox& sandbox);
    ~SandboxChannel();
    SandboxChannel(const SandboxChannel&) = delete;
    SandboxChannel& operator=(const SandboxChannel&) = delete;

    // One request over the socket; the reply, or "(no reply: <error>)".
    std::string ask(const std::string& request) const;

private:
    PlatformInfo saved_;
};

}  // namespace app_test
