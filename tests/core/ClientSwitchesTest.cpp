// The auto-find and debug-mode switches on the real bus: the finder requests,
// the connection-count rule that applies only to switching on, the driver
// messages with their marker, the debug log copied from a system-log file
// of the test's, and the kernel trace switch on a fake sysfs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/AutoFindSwitch.h"
#include "core/DebugLogExtract.h"
#include "core/DebugMode.h"
#include "core/KernelUsbTrace.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "core/records/SetDebugLevelPayload.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

// Each toggle flips the stored /General/AutoFind and sends the matching start or stop request to
// the finder.
TEST(AutoFindSwitch, TogglesStartAndStopTheMulticastFinder) {
    FakeApplication app;
    AutoFindSwitch autoFind(app);
    BusBindings bindings;
    autoFind.bindEvents(bindings);
    MessageRecorder recorder({EVT_LOOKUP_STATE_CONTROL});
    // Returns -1 when nothing was sent, so a missing request fails both the emptiness check and
    // the command comparison. Every request must name the "Bonjour SSL" service.
    const auto lastCommand = [&] {
        const auto sent = recorder.payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL);
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().serviceName, "Bonjour SSL");
        return sent.empty() ? -1 : sent.back().command;
    };

    app.configWriteBool("/General/AutoFind", false);  // as every start leaves it
    postMessage(EVT_TOGGLE_AUTO_FIND);
    // waitFor takes a running total of recorded messages, so the expected count rises 1, 2, 3
    // through the test.
    ASSERT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL, 1));
    EXPECT_EQ(lastCommand(), LOOKUP_START);
    EXPECT_TRUE(app.configReadBool("/General/AutoFind", false));

    postMessage(EVT_TOGGLE_AUTO_FIND);
    ASSERT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL, 2));
    EXPECT_EQ(lastCommand(), LOOKUP_STOP);
    EXPECT_FALSE(app.configReadBool("/General/AutoFind", true));

    // Off while already off: stored again and the finder told again.
    postMessage(EVT_AUTO_FIND_OFF);
    ASSERT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL, 3));
    EXPECT_EQ(lastCommand(), LOOKUP_STOP);
    // has() shows the key was written again, not merely read back as a default.
    EXPECT_TRUE(app.has("/General/AutoFind"));
    EXPECT_FALSE(app.configReadBool("/General/AutoFind", true));
}

// Seams replace the connection count, the question dialog and the driver check with the fields
// below. A test steers DebugMode by setting connections or answer and reads back questions and
// driverRequests.
class DebugModeTest : public ::testing::Test {
protected:
    DebugModeTest() {
        DebugMode::Seams seams;
        seams.connectionCount = [this] { return connections; };
        seams.askQuestion = [this](const wxString& text, long style) {
            questions.push_back(text);
            // Every question must carry style 1024.
            EXPECT_EQ(style, 1024);
            return answer;
        };
        seams.ensureClientDriver = [this] {
            ++driverRequests;
            return true;
        };
        debug = std::make_unique<DebugMode>(app, seams);
        // Both paths point into the temporary folder, so no real system log or extract is touched.
        debug->systemLogPath = dir.file("syslog");
        debug->extractPath = dir.file("remoxa_driver.log");
        // With a manual clock, the delayed collection runs only when collect() advances it.
        debug->delays().useManualClock();
        debug->bindEvents(bindings);
        // Bound last, so it sees every message first.
        recorder = std::make_unique<MessageRecorder>(std::vector<int>{
            EVT_SET_DRIVER_DEBUG_LEVEL, EVT_COLLECT_DEBUG_LOG, EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    }
    ~DebugModeTest() override {
        // Handlers are unbound before the queue is drained, so messages still pending reach no
        // handler.
        bindings.unbindAll();
        pumpPending();
    }

    // Pumping after posting means the handler has run when toggle returns.
    void toggle() {
        postMessage(EVT_TOGGLE_DEBUG_MODE);
        pumpPending();
    }
    // Runs the collection that waits a second for the driver's closing line.
    void collect() {
        debug->delays().advanceClock(1);
        pumpPending();
    }
    std::vector<SetDebugLevelPayload> levels() const {
        return recorder->payloads<SetDebugLevelPayload>(EVT_SET_DRIVER_DEBUG_LEVEL);
    }
    std::vector<MessageBoxEvent> messages() const {
        return recorder->payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    }
    // A system log with the lines of two periods around other lines.
    void writeSystemLog(const wxString& first, const wxString& second) {
        const std::string a = first.utf8_string();
        const std::string b = second.utf8_string();
        // Marker lines end ", 1" when switching on and ", 0" when switching off. The first period
        // holds one usbmon line and the second holds two, so the extract shows which period was
        // copied.
        writeFile(dir.file("syslog"),
                  "before\n"
                  "Jan 1 host vnx: vnx debug on " +
                      a +
                      ", 1\n"
                      "usbmon line 1\n"
                      "Jan 1 host vnx: vnx debug off " +
                      a +
                      ", 0\n"
                      "between\n"
                      "Jan 1 host vnx: vnx debug on " +
                      b +
                      ", 1\n"
                      "usbmon line 2\n"
                      "usbmon line 3\n"
                      "Jan 1 host vnx: vnx debug off " +
                      b +
                      ", 0\n"
                      "after\n");
    }

    TempDir dir;
    FakeApplication app;
    BusBindings bindings;
    std::unique_ptr<DebugMode> debug;
    std::unique_ptr<MessageRecorder> recorder;
    // With one connection and a yes answer, a plain toggle() switches debug mode on.
    int connections = 1;
    int answer = wxYES;
    int driverRequests = 0;
    std::vector<wxString> questions;
};

TEST_F(DebugModeTest, SwitchingOnNeedsExactlyOneConnection) {
    // No count other than 1 switches on. 0 and more than one get different messages, both with
    // style 516. No question is asked and no level request is sent.
    for (int count : {0, 2, 5}) {
        SCOPED_TRACE(count);
        connections = count;
        recorder->clear();
        toggle();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].message,
                  count == 0 ? "Please connect to a server before using Debug Mode"
                             : "Please connect to only *one* server before using Debug Mode");
        EXPECT_EQ(messages()[0].style, 516);
        EXPECT_TRUE(levels().empty());
        EXPECT_TRUE(questions.empty());
        EXPECT_FALSE(app.debugMode);
    }
}

TEST_F(DebugModeTest, OnlyAYesSwitchesItOn) {
    answer = wxNO;
    toggle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "Debug mode will log USB messages to disk for later analysis.\n\nWould you like "
              "to use Debug Mode?");
    EXPECT_FALSE(app.debugMode);
    EXPECT_TRUE(levels().empty());
    EXPECT_EQ(driverRequests, 0);

    answer = wxYES;
    toggle();
    EXPECT_TRUE(app.debugMode);
    EXPECT_EQ(driverRequests, 1);
    ASSERT_EQ(levels().size(), 1u);
    EXPECT_TRUE(levels()[0].on);
    // The on request carries the current marker, a digit string.
    EXPECT_EQ(levels()[0].timestamp, debug->marker());
    EXPECT_TRUE(debug->marker().IsNumber()) << debug->marker();
    EXPECT_GT(debug->marker().length(), 15u);  // microseconds since 1970
}

TEST_F(DebugModeTest, SwitchingOffAlwaysWorksAndCollectsTheLastPeriod) {
    toggle();
    const wxString first = debug->marker();
    // The connection went away: off still works, without a question.
    connections = 0;
    questions.clear();
    toggle();
    EXPECT_FALSE(app.debugMode);
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(levels().size(), 2u);
    EXPECT_FALSE(levels()[1].on);
    // The off request repeats the marker of the period it closes, and one collection is queued.
    EXPECT_EQ(levels()[1].timestamp, first);
    EXPECT_EQ(recorder->count(EVT_COLLECT_DEBUG_LOG), 1u);
    // The system log does not exist yet, so this collection reports the error message checked
    // below.
    collect();

    connections = 1;
    toggle();
    const wxString second = debug->marker();
    // Each switch-on makes a new marker, so the two periods in the log are told apart.
    EXPECT_NE(second, first);
    toggle();
    // The log is written after the second switch-off but before its collection runs.
    writeSystemLog(first, second);
    collect();

    EXPECT_EQ(readFile(debug->extractPath), "Jan 1 host vnx: vnx debug on " + second.utf8_string() +
                                                ", 1\n"
                                                "usbmon line 2\n"
                                                "usbmon line 3\n"
                                                "Jan 1 host vnx: vnx debug off " +
                                                second.utf8_string() + ", 0\n");
    EXPECT_EQ(fileMode(debug->extractPath), 0600);
    ASSERT_EQ(messages().size(), 2u);
    // The first collection found no system log; the second made the file.
    EXPECT_EQ(messages()[0].message,
              "Debugging information could not be collected: the system "
              "log " +
                  wxString(dir.file("syslog")) + " cannot be read");
    EXPECT_EQ(messages()[0].style, 516);
    EXPECT_EQ(messages()[1].message, "Debugging information can be found on this machine in " +
                                         wxString(dir.file("remoxa_driver.log")));
    EXPECT_EQ(messages()[1].style, 2052);
}

TEST_F(DebugModeTest, ShutDownSwitchesItOffWithoutCollecting) {
    debug->switchOffAtShutdown();  // off already: nothing to tell
    EXPECT_TRUE(levels().empty());
    toggle();
    // After switching on, shutdown sends an off request with the same marker but queues no
    // collection.
    debug->switchOffAtShutdown();
    pumpPending();
    EXPECT_FALSE(app.debugMode);
    ASSERT_EQ(levels().size(), 2u);
    EXPECT_FALSE(levels()[1].on);
    EXPECT_EQ(levels()[1].timestamp, debug->marker());
    EXPECT_EQ(recorder->count(EVT_COLLECT_DEBUG_LOG), 0u);
}

// The extract path starts as a symlink to another file. Writing must replace the link with a
// regular 0600 file and leave the link's target unchanged.
TEST(DebugLogExtract, ReplacesWhatIsAtItsPathWithoutFollowingALink) {
    TempDir dir;
    const std::string log = dir.file("syslog");
    const std::string extract = dir.file("extract.log");
    const std::string target = dir.file("precious");
    // The lines from the opening marker line through the closing one are copied, both markers
    // included.
    writeFile(log, "x 42, 1\ny\nz 42, 0\n");
    writeFile(target, "keep me\n");
    ASSERT_EQ(symlink(target.c_str(), extract.c_str()), 0);

    EXPECT_EQ(DebugLogExtract::write(log, extract, "42"), DebugLogExtract::Outcome::Written);
    EXPECT_EQ(readFile(target), "keep me\n");
    struct stat st;
    ASSERT_EQ(lstat(extract.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(extract), "x 42, 1\ny\nz 42, 0\n");

    // A period that never closed runs to the end; a period never opened copies nothing.
    writeFile(log, "a\nb 7, 1\nc\n");
    EXPECT_EQ(DebugLogExtract::write(log, extract, "7"), DebugLogExtract::Outcome::Written);
    EXPECT_EQ(readFile(extract), "b 7, 1\nc\n");
    // A marker that never appears still counts as Written, with an empty file.
    EXPECT_EQ(DebugLogExtract::write(log, extract, "8"), DebugLogExtract::Outcome::Written);
    EXPECT_EQ(readFile(extract), "");

    // An unreadable log gives NoSystemLog; a missing target folder gives CannotWrite and is not
    // created.
    EXPECT_EQ(DebugLogExtract::write(dir.file("none"), extract, "7"),
              DebugLogExtract::Outcome::NoSystemLog);
    EXPECT_EQ(DebugLogExtract::write(log, dir.file("missing/extract.log"), "7"),
              DebugLogExtract::Outcome::CannotWrite);
}

TEST(KernelUsbTrace, WritesTheSwitchDirectly) {
    TempDir sysfs;
    // The switch path is a fixed relative path under the given root. set returns false when that
    // file is absent rather than creating it.
    const std::string path = KernelUsbTrace::switchPath(sysfs.path());
    EXPECT_EQ(path, sysfs.path() + "/module/usbcore/parameters/usbfs_snoop");
    EXPECT_FALSE(KernelUsbTrace::set(true, "1", sysfs.path()));  // no such switch

    std::filesystem::create_directories(sysfs.path() + "/module/usbcore/parameters");
    writeFile(path, "N");
    // set overwrites the file's contents with "Y" or "N".
    EXPECT_TRUE(KernelUsbTrace::set(true, "1700000000000000", sysfs.path()));
    EXPECT_EQ(readFile(path), "Y");
    EXPECT_TRUE(KernelUsbTrace::set(false, "1700000000000000", sysfs.path()));
    EXPECT_EQ(readFile(path), "N");

    // The marker line has the same form as the lines writeSystemLog puts in the system log.
    EXPECT_EQ(KernelUsbTrace::markerLine(true, "123"), "vnx debug on 123, 1");
    EXPECT_EQ(KernelUsbTrace::markerLine(false, "123"), "vnx debug off 123, 0");
}

}  // namespace
