// The window, as a user other than root, under a limit on that user's
// threads, with 200 known hubs: connections take their threads' room in the
// client's budget, which leaves the toolkit its own, so hubs beyond it wait,
// each said to wait once, and are tried again; the window stays up and
// opens its dialogs. Without the budget the hubs took every thread the
// limit allowed, and opening the settings ended the process, the toolkit
// unable to start its font thread.

#include <ftw.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/DaemonSetup.h"
#include "tests/app/DisplayWindows.h"
#include "tests/hub/SimHubProcess.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

constexpr size_t kHubs = 200;
// The user's processes and threads: a good part of them for the window and
// the toolkit, room for some ten hubs' threads, far from enough for 200.
constexpr unsigned long kThreadLimit = 160;

// A user of this run alone, so that no other process counts against its
// limit.
uid_t ownUser() {
    return static_cast<uid_t>(1900000000u + static_cast<unsigned>(getpid()));
}

uid_t chownTo = 0;
int chownEntry(const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, chownTo, chownTo) == 0 ? 0 : 1;
}
// Gives the folder and everything in it to the user.
bool giveTo(const std::string& folder, uid_t user) {
    chownTo = user;
    return nftw(folder.c_str(), chownEntry, 16, FTW_PHYS) == 0;
}

// The command's reply, asked again while the command line gives up waiting
// for it (after 5 s): a window this busy, on a machine whose cores are all
// taken, may answer later than that; a frozen one never does. Asked again,
// both commands of this test do what they did.
std::string askPatiently(VnxSandbox& sandbox, const std::string& command,
                         const RunOptions& options) {
    std::string reply;
    waitUntil(
        [&] {
            reply = sandbox.control(command, options).out;
            return reply.rfind("IPC client timeout", 0) != 0;
        },
        std::chrono::minutes(1));
    return reply;
}

// The number in "login SIM-MANY-17": the hub's place in the list, from 1.
int loggedInHub(const std::string& line) {
    static const std::regex login("^login SIM-MANY-([0-9]+)$");
    std::smatch match;
    return std::regex_match(line, match, login) ? std::stoi(match[1]) : 0;
}

TEST(WindowUnderAThreadLimit, HubsWaitForRoomAndTheWindowOpensItsDialogs) {
    if (!runningAsRoot())
        GTEST_SKIP() << "the limit binds only a user other than root: switching needs root";
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    hub_test::SimHubProcess hubs({"--hubs", std::to_string(kHubs), "--name", "Many Hub", "--serial",
                                  "SIM-MANY", "--report-logins"},
                                 kHubs);
    ASSERT_EQ(hubs.addresses().size(), kHubs) << hubs.banner();
    std::string known;
    for (const std::string& address : hubs.addresses())
        known += (known.empty() ? "" : ",") + address;

    XvfbServer x;
    ASSERT_TRUE(x.ok());
    VnxSandbox sandbox;
    writeDaemonConfig(sandbox, {{"/Settings/ManualHubs", known},
                                {"/General/AutoFind", "0"},
                                // Every hub is reported again each second, as
                                // a busy network's finders would.
                                {"/General/AutoRefreshLookupPeriod", "1"},
                                {"/Transport/ThreadWaitRetryMs", "200"}});
    const uid_t user = ownUser();
    sandbox.openToOtherUsers();
    ASSERT_TRUE(giveTo(sandbox.home(), user));
    ASSERT_TRUE(giveTo(sandbox.ipcDir(), user));
    RunOptions window;
    window.display = x.display();
    window.uid = user;
    window.threadLimit = kThreadLimit;
    const pid_t pid = sandbox.spawn({}, window);
    ASSERT_TRUE(sandbox.waitForChannel()) << sandbox.wait(pid, std::chrono::seconds(1));
    // The channel trusts only its user (and root's own files).
    RunOptions asUser;
    asUser.uid = user;
    const std::string log = sandbox.defaultLog();

    // Some hubs log in; the others wait.
    std::set<int> loggedIn;
    const auto takeLogins = [&](std::chrono::milliseconds deadline) {
        const int hub = loggedInHub(hubs.readLine(deadline));
        if (hub > 0)
            loggedIn.insert(hub);
        return hub;
    };
    ASSERT_GT(takeLogins(kDefaultDeadline), 0) << readFile(log);
    ASSERT_TRUE(waitForText(log, "Cannot start the threads of a connection to hub "))
        << readFile(log);

    // The user opens the window's dialogs, one after another.
    DisplayWindows windows(x.display());
    const std::string main = windows.waitForNew(" Manager$");
    ASSERT_NE(main, "") << readFile(log);
    struct Dialog {
        const char* keys;
        const char* title;
    };
    for (const Dialog& dialog : {Dialog{"ctrl+p", "^Settings$"}, Dialog{"ctrl+d", "^Known Hubs$"},
                                 Dialog{"ctrl+h", "^Hidden Hubs$"}, Dialog{"ctrl+a", "^About"}}) {
        SCOPED_TRACE(dialog.title);
        windows.press(main, dialog.keys);
        const std::string shown = windows.waitForNew(dialog.title);
        ASSERT_NE(shown, "") << sandbox.wait(pid, std::chrono::seconds(1)) << readFile(log);
        windows.press(shown, "Escape");
        ASSERT_TRUE(windows.waitUntilGone(shown));
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window has ended";

    // A hub that logged in is removed: its room goes to a hub that waited.
    while (takeLogins(std::chrono::milliseconds(0)) > 0) {
    }
    const std::set<int> before = loggedIn;
    const std::string removed = hubs.addresses()[static_cast<size_t>(*before.begin() - 1)];
    EXPECT_EQ(askPatiently(sandbox, "KNOWN HUB REMOVE," + removed, asUser), "OK\n");
    ASSERT_TRUE(waitUntil([&] {
        takeLogins(std::chrono::milliseconds(100));
        return loggedIn.size() > before.size();
    })) << readFile(log);
    EXPECT_LT(loggedIn.size(), kHubs);

    // Each waiting hub was said to wait once, not at each of its tries, and
    // no connection was refused a thread by the system.
    const std::string text = readFile(log + ".0") + readFile(log);
    std::map<std::string, int> waits;
    const std::regex waitLine("Cannot start the threads of a connection to hub ([0-9.:]+):");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), waitLine);
         it != std::sregex_iterator(); ++it) {
        ++waits[(*it)[1]];
    }
    EXPECT_FALSE(waits.empty());
    for (const auto& [hub, lines] : waits)
        EXPECT_EQ(lines, 1) << hub;
    EXPECT_EQ(occurrences(text, "Cannot start the "), occurrences(text, "Cannot start the threads"))
        << text;

    EXPECT_EQ(sandbox.control("EXIT", asUser).out, "OK\n");
    const ProcessResult ended = sandbox.wait(pid);
    EXPECT_TRUE(ended.exitedWith(0)) << ended << readFile(log);
}

}  // namespace
