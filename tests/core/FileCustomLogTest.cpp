/*
 * Tests FileCustomLog against a temporary home folder. It checks that the constructor creates the
 * folder and file with fixed modes and starts the file with a "Logging to" line. It checks that
 * each record becomes one tagged line and is also posted on the bus as a log item event. It also
 * covers rotation to ".0" past the size limit, reading the log back, clearing it through a bus
 * message, falling back to the default path with one message box per failed path, and whole lines
 * under concurrent writers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/FileCustomLog.h"
#include "core/records/LogItemEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/core/LogTestHelpers.h"
#include "tests/support/BusHarness.h"
#include "tests/support/TempHome.h"

using namespace testing_support;

namespace {

class FileCustomLogTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // A fixed umask makes the mode checks independent of the runner's own umask. Under 077,
        // for example, a 0755 folder would come out as 0700.
        oldUmask_ = umask(022);
        pumpPending();  // messages of earlier tests stay out of the recorders
    }
    void TearDown() override {
        // Also drains what this test posted, so its messages are delivered while its own log and
        // recorders still exist.
        pumpPending();
        // Restored before the base teardown, in the reverse order of SetUp.
        umask(oldUmask_);
        TempHomeTest::TearDown();
    }
    // The "logs" folder does not exist beforehand in most tests, so the constructor must create
    // it.
    std::string logPath() const { return home() + "/logs/vnx.log"; }
    std::string defaultPath() const { return configFolder() + "/vnx.log"; }

    // Appends filler lines until the file holds exactly `size` bytes.
    static void padTo(const std::string& path, size_t size) {
        std::string contents = readFile(path);
        ASSERT_LE(contents.size(), size);
        while (contents.size() < size) {
            const size_t room = size - contents.size();
            // Each filler line is at most 100 bytes, and "room - 1" makes the last one end exactly
            // at size. With 5 bytes of room it appends "ffff\n"; with 1 byte it appends a lone
            // "\n".
            contents += std::string(std::min<size_t>(room - 1, 99), 'f') + "\n";
        }
        writeFile(path, contents);
        // Confirms that writeFile replaced the contents rather than appending to them.
        ASSERT_EQ(readFile(path).size(), size);
    }

private:
    mode_t oldUmask_ = 0;
};

TEST_F(FileCustomLogTest, NewFileStartsWithItsAbsolutePath) {
    FileCustomLog log(logPath(), defaultPath());
    EXPECT_FALSE(log.hasFailed());
    EXPECT_EQ(fileMode(home() + "/logs"), 0755);
    EXPECT_EQ(fileMode(logPath()), 0640);

    const std::vector<std::string> lines = splitLines(readFile(logPath()));
    // A fresh log holds only its header line.
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, logLinePattern())) << lines[0];
    EXPECT_EQ(match[1], "INFO  :");
    EXPECT_EQ(match[2], "Logging to " + logPath());

    // Reopening appends: the old lines stay, a new "Logging to" line follows.
    { FileCustomLog again(logPath(), defaultPath()); }
    EXPECT_EQ(splitLines(readFile(logPath())).size(), 2u);
}

TEST_F(FileCustomLogTest, EveryRecordIsOneLineWithItsLevelTagAndIsPosted) {
    const struct {
        wxLogLevel level;
        const char* tag;
    } cases[] = {
        {wxLOG_FatalError, "FATAL :"}, {wxLOG_Error, "ERROR :"},  {wxLOG_Warning, "WARN  :"},
        {wxLOG_Message, "INFO  :"},    {wxLOG_Status, "INFO  :"}, {wxLOG_Info, "INFO  :"},
        {wxLOG_Debug, "INFO  :"},      {wxLOG_Trace, "INFO  :"},
    };
    MessageRecorder recorder({EVT_LOG_ITEM});
    FileCustomLog log(logPath(), defaultPath());
    for (const auto& c : cases) {
        logRecord(log, c.level, wxString::Format("level %u %%s %%n", c.level));
    }
    // Text is data, never a format; UTF-8 on the way out.
    logRecord(log, wxLOG_Message, wxString::FromUTF8("Gerät über Hub"));

    const std::vector<std::string> lines = splitLines(readFile(logPath()));
    // The header, one line per case, and the UTF-8 line.
    ASSERT_EQ(lines.size(), 1 + WXSIZEOF(cases) + 1);
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[1 + i], match, logLinePattern())) << lines[1 + i];
        EXPECT_EQ(match[1], cases[i].tag);
        EXPECT_EQ(match[2], "level " + std::to_string(cases[i].level) + " %s %n");
    }
    EXPECT_NE(lines.back().find(" INFO  :Gerät über Hub"), std::string::npos);

    // Posting is asynchronous, so the test waits for all nine events: the eight cases plus the
    // UTF-8 record.
    ASSERT_TRUE(recorder.waitFor(EVT_LOG_ITEM, WXSIZEOF(cases) + 1));
    const std::vector<LogItemEvent> items = recorder.payloads<LogItemEvent>(EVT_LOG_ITEM);
    // items[1] is the second case, wxLOG_Error, whose value 1 also appears in its text.
    EXPECT_EQ(items[1].level, static_cast<unsigned>(wxLOG_Error));
    EXPECT_EQ(items[1].message, "level 1 %s %n");
    EXPECT_STREQ(items[1].info.component, "test");
}

TEST_F(FileCustomLogTest, RotatesOnlyAbove32768Bytes) {
    const struct {
        size_t size;
        bool rotated;
    } cases[] = {{32768, false}, {32769, true}};
    // Made by the test so the ".0" file can be written before any log exists.
    ASSERT_EQ(mkdir((home() + "/logs").c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Each case starts with a fresh file and a known ".0", so a replaced ".0" is detectable.
        unlink(logPath().c_str());
        writeFile(logPath() + ".0", "older rotation\n");
        FileCustomLog log(logPath(), defaultPath());
        // Padding comes after the constructor writes its header, so the file holds exactly c.size
        // bytes before the record.
        padTo(logPath(), c.size);
        const std::string before = readFile(logPath());

        logRecord(log, wxLOG_Warning, "after");

        const std::vector<std::string> lines = splitLines(readFile(logPath()));
        if (c.rotated) {
            // The full file became ".0" (replacing the older one), and a new
            // file starts with its "Logging to" line, then the record.
            EXPECT_EQ(readFile(logPath() + ".0"), before);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find(" INFO  :Logging to " + logPath()), std::string::npos);
            EXPECT_NE(lines[1].find(" WARN  :after"), std::string::npos);
        } else {
            EXPECT_EQ(readFile(logPath() + ".0"), "older rotation\n");
            // Without rotation the old bytes stay as an unchanged prefix.
            EXPECT_EQ(readFile(logPath()).substr(0, before.size()), before);
            EXPECT_NE(lines.back().find(" WARN  :after"), std::string::npos);
        }
    }
}

TEST_F(FileCustomLogTest, TextGivesOlderLinesFirstAndClearStartsOver) {
    FileCustomLog log(logPath(), defaultPath());
    logRecord(log, wxLOG_Message, "first");
    // One byte past the limit, so "second" triggers rotation and "first" ends up in ".0".
    padTo(logPath(), FileCustomLog::kRotateAbove + 1);
    logRecord(log, wxLOG_Message, "second");

    const std::string text = log.getLogText().utf8_string();
    // The rotated file comes first, then the current one.
    EXPECT_EQ(text, readFile(logPath() + ".0") + readFile(logPath()));
    EXPECT_LT(text.find("INFO  :first"), text.find("INFO  :second"));

    // The clear request arrives on the bus.
    postMessage(EVT_CLEAR_LOG);
    // The clear runs only when the bus message is handled, so the test pumps until ".0" is gone.
    ASSERT_TRUE(pumpUntil([&] { return !fileExists(logPath() + ".0"); }));
    const std::vector<std::string> lines = splitLines(readFile(logPath()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" INFO  :Logging to " + logPath()), std::string::npos);
    // After a clear, only the new header remains.
    EXPECT_EQ(log.getLogText().utf8_string(), lines[0] + "\n");
}

TEST_F(FileCustomLogTest, UnopenableFileFallsBackToTheDefaultWithOneMessage) {
    // A plain file where a folder is needed makes creating "plain/sub" fail with ENOTDIR.
    writeFile(home() + "/plain", "a file, not a folder");
    const std::string requested = home() + "/plain/sub/vnx.log";
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    FileCustomLog log(requested, defaultPath());

    EXPECT_FALSE(log.hasFailed());
    EXPECT_EQ(log.getCurrentPath(), wxString(defaultPath()));
    EXPECT_NE(readFile(defaultPath()).find("INFO  :Logging to " + defaultPath()),
              std::string::npos);
    ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    // Pumps further so that a second box, if one were posted, would be counted.
    pumpPending();
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, 516);
    // The message names the requested path and the errno value.
    expectLanguageText(boxes[0].message, "LOGFILE_OPEN_ERROR_MSG",
                       {requested, wxString::Format("%d", ENOTDIR)});
}

TEST_F(FileCustomLogTest, RotationThatCannotReopenFallsBackToTheDefault) {
    FileCustomLog log(logPath(), defaultPath());
    padTo(logPath(), FileCustomLog::kRotateAbove + 1);
    // The folder goes away under the open file and a plain file takes its place.
    ASSERT_EQ(rename((home() + "/logs").c_str(), (home() + "/logs-moved").c_str()), 0);
    writeFile(home() + "/logs", "not a folder");
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});

    logRecord(log, wxLOG_Error, "after the move");

    EXPECT_EQ(log.getCurrentPath(), wxString(defaultPath()));
    const std::vector<std::string> lines = splitLines(readFile(defaultPath()));
    // The record that triggered rotation is not lost: it follows the default file's header.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("INFO  :Logging to " + defaultPath()), std::string::npos);
    EXPECT_NE(lines[1].find("ERROR :after the move"), std::string::npos);
    ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    expectLanguageText(
        recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
        "LOGFILE_OPEN_ERROR_MSG", {logPath()});
}

TEST_F(FileCustomLogTest, NoFileAtAllStillPostsRecordsButWritesNothing) {
    writeFile(home() + "/plain", "x");
    // This blocks the default location too, so both paths fail.
    writeFile(home() + "/.Varnexa", "a file where the default folder should be");
    const std::string requested = home() + "/plain/vnx.log";
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX, EVT_LOG_ITEM});
    FileCustomLog log(requested, defaultPath());

    // The log counts as failed only once both the requested and the default path failed.
    EXPECT_TRUE(log.hasFailed());
    logRecord(log, wxLOG_Error, "lost");
    log.clearLog();  // does nothing in this state

    std::smatch match;
    const std::string text = log.getLogText().utf8_string();
    // With no file at all, the log text is exactly one error line naming the default path, and the
    // "lost" record is not in it.
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"(^(.*)\n$)"))) << text;
    const std::string line = match[1];
    ASSERT_TRUE(std::regex_match(line, match, logLinePattern())) << text;
    EXPECT_EQ(match[1], "ERROR :");
    EXPECT_EQ(match[2], "Unable to log to file " + defaultPath() + "!");

    ASSERT_TRUE(recorder.waitFor(EVT_LOG_ITEM));
    pumpPending();
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 2u);  // once for each path tried
    expectLanguageText(boxes[0].message, "LOGFILE_OPEN_ERROR_MSG", {requested});
    expectLanguageText(boxes[1].message, "LOGFILE_OPEN_ERROR_MSG", {defaultPath()});
    EXPECT_EQ(recorder.payloads<LogItemEvent>(EVT_LOG_ITEM)[0].message, "lost");
    // Failing to open must not leave a file at the requested path.
    EXPECT_FALSE(fileExists(requested));
}

TEST_F(FileCustomLogTest, RecordsFromSeveralThreadsNeverTear) {
    constexpr int kThreads = 4;
    constexpr int kRecords = 150;
    // Each record is over 100 bytes, so 600 of them pass kRotateAbove while the threads write.
    const std::string body(100, 'x');
    FileCustomLog log(logPath(), defaultPath());
    // Threads spin until all of them exist, so their writes overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int r = 0; r < kRecords; ++r) {
                logRecord(log, wxLOG_Message, wxString::Format("t%d r%d <%s>", t, r, body));
            }
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    // About 60 KB went through, so the file rotated at least once while the
    // threads wrote; whatever is left must be whole lines.
    EXPECT_TRUE(fileExists(logPath() + ".0"));
    const std::regex record("^t\\d+ r\\d+ <" + body + ">$");
    size_t records = 0;
    for (const std::string& line : splitLines(log.getLogText().utf8_string())) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, logLinePattern())) << line;
        const std::string text = match[2];
        // Skips the header lines that each rotation writes.
        if (text.rfind("Logging to ", 0) == 0)
            continue;
        // An interleaved or torn line would fail this match.
        ASSERT_TRUE(std::regex_match(text, record)) << line;
        ++records;
    }
    // Older rotations are overwritten, so not all 600 records survive; more than 300 must remain
    // across ".0" and the current file.
    EXPECT_GT(records, 300u);
}

}  // namespace
