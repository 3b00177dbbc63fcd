// The service front-end's Application against the built daemon: what it
// reads and writes is the daemon's configuration (a missing key told from an
// empty one, values with commas whole), it refuses a user who may not steer
// the daemon with a message that says what to do, and it finds a restarted
// daemon again. The window on top of it is tried in the GUI tests.

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "control/ServiceApplication.h"
#include "core/PlatformInfo.h"
#include "tests/app/DaemonSetup.h"
#include "tests/support/VnxSandbox.h"
#include "tests/support/XvfbServer.h"

using namespace app_test;
using namespace testing_support;
using ::testing::HasSubstr;

namespace {

class ServiceFrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        writeDaemonConfig(sandbox, {{"/General/AutoFind", "0"}});
        saved = platformInfo();
        setIpcPaths(sandbox.requestFifo(), sandbox.responseFifo(), sandbox.ipcDir() + "/vnx_ipc");
        ASSERT_TRUE(sandbox.startDaemon());
    }
    void TearDown() override {
        if (sandbox.daemonPid() > 0 && running)
            sandbox.stopDaemon();
        setIpcPaths(saved.ipcRequestPath, saved.ipcResponsePath, saved.ipcSocketDir);
    }
    std::string daemonReply(const std::string& command) { return sandbox.control(command).out; }

    VnxSandbox sandbox;
    PlatformInfo saved;
    bool running = true;
};

TEST_F(ServiceFrontEnd, ReadsAndWritesTheDaemonsConfigurationAndFindsItAgainAfterARestart) {
    ServiceApplication front({});
    ASSERT_TRUE(front.checkService().ok);
    EXPECT_EQ(front.serviceVersion, "3.1.20.1");

    // A key the daemon does not have is missing, not present and empty.
    wxString out = "untouched";
    EXPECT_FALSE(front.configReadString("/Settings/NoSuchKey", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(front.configReadString("/Settings/NoSuchKey", &out, "fallback"));
    EXPECT_EQ(out, "fallback");
    EXPECT_TRUE(front.configWriteString("/Settings/Empty", ""));
    EXPECT_TRUE(front.configReadString("/Settings/Empty", &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(front.configReadString("/Settings/Empty", "fallback"), "");

    // Values with commas arrive whole, and come back whole.
    EXPECT_TRUE(front.configWriteString("/Settings/ClientId", "lab, bench 2"));
    EXPECT_EQ(daemonReply("CONFIG_READ_STRING,/Settings/ClientId"), "lab, bench 2\n");
    EXPECT_EQ(front.configReadString("/Settings/ClientId", "x"), "lab, bench 2");
    // (The channel trims every request at both ends, so no final line end.)
    const wxString pem = "Subject: C = US, O = Lab, CN = hub\n-----BEGIN CERTIFICATE-----\nAAA";
    ASSERT_EQ(mkdir((sandbox.home() + "/.Varnexa/vnxcerts").c_str(), 0700), 0);
    EXPECT_TRUE(front.certAdd("vnxcerts/SIM-SVC.pem", pem));
    EXPECT_EQ(front.certList("vnxcerts"), "SIM-SVC.pem\n");
    EXPECT_EQ(readFile(sandbox.home() + "/.Varnexa/vnxcerts/SIM-SVC.pem"), pem.utf8_string());

    // The rest of the daemon's answers as the window reads them.
    EXPECT_TRUE(front.configWriteInt("/Transport/KeepAlivePeriod", 9, true));
    EXPECT_EQ(front.configReadInt("/Transport/KeepAlivePeriod", 3), 9);
    EXPECT_TRUE(front.configWriteBool("/General/AlwaysOnTop", true));
    EXPECT_TRUE(front.configReadBool("/General/AlwaysOnTop", false));
    EXPECT_FALSE(front.configWriteString("/Bad/K\nX", "v"));  // the daemon refuses it
    EXPECT_THAT(front.showLog().utf8_string(), HasSubstr("Varnexa Manager 3.1.20.1 starting"));

    // Stopped, the daemon is not found; started again, it is.
    ASSERT_TRUE(sandbox.stopDaemon().exitedWith(0));
    running = false;
    const ServiceApplication::Verdict stopped = front.checkService();
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, ServiceApplication::NOT_RUNNING_TEXT);
    ASSERT_TRUE(sandbox.startDaemon());
    running = true;
    EXPECT_TRUE(front.checkService().ok);
    EXPECT_EQ(front.configReadString("/Settings/ClientId", "x"), "lab, bench 2");
}

TEST_F(ServiceFrontEnd, AnotherUserIsToldWhoseDaemonItIsAndHowToReachIt) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to run the front end as another user";
    sandbox.openToOtherUsers();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(126);
        ServiceApplication front({});
        const ServiceApplication::Verdict verdict = front.checkService();
        const std::string text = (verdict.ok ? "OK " : "REFUSED ") + verdict.message.utf8_string();
        const ssize_t written = write(fds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 125);
    }
    close(fds[1]);
    std::string told;
    char chunk[512];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        told.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_THAT(told, HasSubstr("REFUSED The Varnexa Manager service runs as the user \"root\", "
                                "and only that user may control it."));
    EXPECT_THAT(told, HasSubstr("sudo vnxmanager --service-gui"));
    // The daemon served nobody in its place.
    EXPECT_EQ(daemonReply("IS SERVICE"), "TRUE\n");
}

// The program as a user starts it: its window comes up on the daemon, and
// when the daemon stops it says so and, once the user has read it, ends.
TEST_F(ServiceFrontEnd, TheProgramShowsItsWindowAndEndsWhenTheDaemonStops) {
    if (!XvfbServer::available() || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool (packages xvfb, xdotool)";
    XvfbServer x;
    ASSERT_TRUE(x.ok());
    RunOptions window;
    window.display = x.display();
    const pid_t pid = sandbox.spawn({"--service-gui"}, window);
    EXPECT_NE(xdotool(x.display(), "search --sync --name 'SERVICE MODE'"), "");

    ASSERT_TRUE(sandbox.stopDaemon().exitedWith(0));
    running = false;
    std::string box = xdotool(x.display(), "search --sync --name '^Varnexa Manager$'");
    ASSERT_NE(box, "");
    box = box.substr(0, box.find('\n'));
    xdotool(x.display(), "windowfocus --sync " + box + " key Return");
    const ProcessResult ended = sandbox.wait(pid, std::chrono::seconds(30));
    EXPECT_TRUE(ended.exitedWith(0)) << ended;
}

}  // namespace
