/*
 * Tests the two log targets that keep no text of their own. MemoryCustomLog turns each record into
 * an EVT_LOG_ITEM message on the bus and answers EVT_CLEAR_LOG with EVT_LOG_CLEARED. PosixEventLog
 * hands each record, with a syslog priority, to the writer passed at construction, and posts
 * nothing on the bus. Records are fed straight to a target with logRecord on the test thread, and
 * a MessageRecorder watches the bus.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "core/MemoryCustomLog.h"
#include "core/PosixEventLog.h"
#include "core/records/LogItemEvent.h"
#include "tests/core/LogTestHelpers.h"
#include "tests/support/BusHarness.h"

using namespace testing_support;

namespace {

class LogTargetsTest : public ::testing::Test {
protected:
    // Handling pending messages on both sides keeps one test's bus messages out of the next test's
    // recorder.
    void SetUp() override { pumpPending(); }
    void TearDown() override { pumpPending(); }
};

TEST_F(LogTargetsTest, MemoryLogOnlyForwardsRecords) {
    MessageRecorder recorder({EVT_LOG_ITEM, EVT_LOG_CLEARED});
    MemoryCustomLog log;
    // The "%s" is sent literally; the record text is not used as a format string.
    logRecord(log, wxLOG_Warning, "careful %s");
    logRecord(log, wxLOG_Message, "done");
    EXPECT_EQ(log.getLogText(), "");

    // Items arrive as bus messages, so the test waits for both before reading them in posting
    // order.
    ASSERT_TRUE(recorder.waitFor(EVT_LOG_ITEM, 2));
    const auto items = recorder.payloads<LogItemEvent>(EVT_LOG_ITEM);
    EXPECT_EQ(items[0].level, static_cast<unsigned>(wxLOG_Warning));
    EXPECT_EQ(items[0].message, "careful %s");
    EXPECT_EQ(items[1].message, "done");

    postMessage(EVT_CLEAR_LOG);
    EXPECT_TRUE(recorder.waitFor(EVT_LOG_CLEARED));
}

TEST_F(LogTargetsTest, SystemLogKeepsTheWeightOfEachLevel) {
    // FatalError maps to LOG_CRIT, Error to LOG_ERR, Warning to LOG_WARNING, and each milder level
    // here to LOG_INFO.
    const struct {
        wxLogLevel level;
        int priority;
    } cases[] = {
        {wxLOG_FatalError, LOG_CRIT}, {wxLOG_Error, LOG_ERR}, {wxLOG_Warning, LOG_WARNING},
        {wxLOG_Message, LOG_INFO},    {wxLOG_Info, LOG_INFO}, {wxLOG_Debug, LOG_INFO},
    };
    std::vector<std::pair<int, std::string>> written;
    MessageRecorder recorder({EVT_LOG_ITEM, EVT_LOG_CLEARED});
    // The writer gets each priority and text; the lambda collects them in order for comparison.
    PosixEventLog log(
        [&](int priority, const std::string& text) { written.emplace_back(priority, text); });
    for (const auto& c : cases)
        logRecord(log, c.level, wxString::FromUTF8("%s%n Gerät"));

    ASSERT_EQ(written.size(), WXSIZEOF(cases));
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        EXPECT_EQ(written[i].first, cases[i].priority) << i;
        // Format directives and non-ASCII text reach the writer unchanged.
        EXPECT_EQ(written[i].second, "%s%n Gerät");
    }

    expectLanguageText(log.getLogText(), "LOG_REDIRECTED_MSG", {"system log"});
    // Clear does nothing; nothing goes to the system-messages view.
    postMessage(EVT_CLEAR_LOG);
    pumpPending();
    // Not a single item or cleared message was recorded.
    EXPECT_EQ(recorder.all().size(), 0u);
}

}  // namespace
