/*
 * Checks how LocalApplication sets up logging and configuration inside the temporary home that
 * TempHomeTest provides. Each test builds an application on wxTheApp, sets logTarget or
 * configPath, then calls initLog or initializeAndLoadConfig. It then inspects the result through
 * showLog, the files on disk, the active wxLog target, or messages recorded from the bus. The
 * application registers itself as the process's application while it exists and undoes this when
 * destroyed. Pending bus messages are handled before and after each test so none reach another
 * test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/LocalApplication.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/core/LogTestHelpers.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

class LocalApplicationTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // Handles messages queued before this test so they are not seen by what it records.
        pumpPending();
    }
    void TearDown() override {
        pumpPending();
        TempHomeTest::TearDown();
    }
    // The default log is vnx.log in the config folder under the temporary home; tests compare
    // logTarget and file contents with this path.
    std::string defaultLog() const { return configFolder() + "/vnx.log"; }
};

TEST_F(LocalApplicationTest, RegistersItselfAndRestoresTheLogTargetWhenGone) {
    // Saved so the test can show that the destructor puts back whatever target was active before
    // construction.
    wxLog* before = wxLog::GetActiveTarget();
    {
        LocalApplication app(wxTheApp);
        EXPECT_EQ(getApplication(), &app);
        // "MemoryLog" is taken as a target name, not a file path, so no file is opened.
        app.logTarget = "MemoryLog";
        app.initLog();
        EXPECT_NE(wxLog::GetActiveTarget(), before);
    }
    // After the scope ends, the registration is cleared and the saved log target is active again.
    EXPECT_EQ(getApplication(), nullptr);
    EXPECT_EQ(wxLog::GetActiveTarget(), before);
}

TEST_F(LocalApplicationTest, DefaultLogIsInTheHomeFolderWhateverTheConfigPath) {
    LocalApplication app(wxTheApp);
    // A config file outside the config folder does not move the default log, which still goes to
    // vnx.log in the config folder.
    app.configPath = wxString(home() + "/elsewhere/my.ini");
    app.initLog();
    EXPECT_EQ(app.logTarget, wxString(defaultLog()));
    wxLogWarning("seen in the %s", "file");
    // Flushes buffered records so the warning is part of what showLog returns.
    wxLog::FlushActive();

    const std::string text = app.showLog().utf8_string();
    // The first line the file target writes gives its own path, at INFO level with the fixed-width
    // tag.
    EXPECT_NE(text.find("INFO  :Logging to " + defaultLog()), std::string::npos) << text;
    EXPECT_NE(text.find("WARN  :seen in the file"), std::string::npos) << text;
}

TEST_F(LocalApplicationTest, LogTargetIsChosenByItsName) {
    {
        LocalApplication app(wxTheApp);
        app.logTarget = "OSEventLog";
        app.initLog();
        // The system-log target keeps no local text; showLog returns the LOG_REDIRECTED_MSG text
        // naming the system log instead.
        expectLanguageText(app.showLog(), "LOG_REDIRECTED_MSG", {"system log"});
    }
    {
        LocalApplication app(wxTheApp);
        app.logTarget = "MemoryLog";
        app.initLog();
        // The memory target forwards records and keeps no text, so showLog is empty.
        EXPECT_EQ(app.showLog(), "");
    }
    // The config folder is still absent, so neither named target created the folder for the
    // default log.
    EXPECT_FALSE(fileExists(configFolder()));  // neither made a file

    const std::string named = home() + "/named.log";
    LocalApplication app(wxTheApp);
    app.logTarget = wxString(named);
    app.initLog();
    EXPECT_EQ(app.logTarget, wxString(named));
    // Any other value is a file path, used as given rather than replaced by the default.
    EXPECT_NE(readFile(named).find("Logging to " + named), std::string::npos);
    EXPECT_FALSE(fileExists(defaultLog()));
}

TEST_F(LocalApplicationTest, UnopenableLogFallsBackToTheDefaultFile) {
    // A plain file at "plain" makes "plain/vnx.log" impossible to open, because a path component
    // is not a folder.
    writeFile(home() + "/plain", "x");
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    LocalApplication app(wxTheApp);
    app.logTarget = wxString(home() + "/plain/vnx.log");
    app.initLog();

    // When the requested file cannot be opened, logging falls back to the default file in the
    // config folder.
    EXPECT_NE(app.showLog().utf8_string().find("Logging to " + defaultLog()), std::string::npos);
    // The failure is also shown as one message box posted on the bus; pumping after the wait lets
    // any second box arrive before the count is checked.
    ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    pumpPending();
    ASSERT_EQ(recorder.count(EVT_DISPLAY_SINGLE_MESSAGE_BOX), 1u);
    expectLanguageText(
        recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
        "LOGFILE_OPEN_ERROR_MSG", {app.logTarget});
}

TEST_F(LocalApplicationTest, ConfigurationGoesThroughTheStore) {
    LogCapture log;
    LocalApplication app(wxTheApp);
    // Before initializeAndLoadConfig no store is loaded, so a read returns the default it was
    // given.
    EXPECT_EQ(app.configReadString("/General/Language", "EN-US"), "EN-US");  // not loaded yet
    app.initializeAndLoadConfig();

    const std::string file = configFolder() + "/vnx.ini";
    EXPECT_EQ(app.configPath, wxString(file));
    EXPECT_EQ(app.getConfigPath(), wxString(file));
    EXPECT_EQ(app.getConfigFolder(), wxString(configFolder()));
    // Loading logs the chosen path; the capture exists before the application, so it sees that
    // line.
    EXPECT_TRUE(log.contains("Using config at " + file));

    // The remaining calls go through the Application base interface rather than LocalApplication
    // directly.
    Application& facade = app;
    ASSERT_TRUE(facade.configWriteString("/Events/onClientBeforeBind.x", "echo $HOME"));
    EXPECT_EQ(facade.configReadString("/Events/onClientBeforeBind.x", ""), "echo $HOME");
    // certAdd writes the given contents to a file of that name in the config folder.
    ASSERT_TRUE(facade.certAdd("client.pem", "pem"));
    EXPECT_EQ(readFile(configFolder() + "/client.pem"), "pem");
    // With no hub connections, connection id 1 yields empty strings.
    EXPECT_EQ(facade.getConnectionIpAsString(1), "");
    EXPECT_EQ(facade.getSslPeerInfoString(1), "");
    // configReset removes the config file from disk.
    facade.configReset();
    EXPECT_FALSE(fileExists(file));
}

TEST_F(LocalApplicationTest, RelativeConfigPathBecomesAbsolute) {
    const std::string before = std::filesystem::current_path().string();
    // The working directory is moved to the temporary home so the relative path resolves there,
    // and it is restored right after loading, before any assertion can end the test.
    ASSERT_EQ(chdir(home().c_str()), 0);
    LocalApplication app(wxTheApp);
    app.configPath = "./conf/../vnx-alt.ini";
    app.initializeAndLoadConfig();
    ASSERT_EQ(chdir(before.c_str()), 0);

    // The stored path is absolute and normalized: "./conf/.." drops out, leaving vnx-alt.ini
    // directly in the home.
    EXPECT_EQ(app.configPath, wxString(home() + "/vnx-alt.ini"));
    EXPECT_EQ(app.getConfigPath(), app.configPath);
}

}  // namespace
