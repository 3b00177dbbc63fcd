// The hub's answers that wait for a busy script: bounded in count and in
// bytes with one log line per overflow, run in arrival order one per turn of
// the main loop, and only while the script is free.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>
#include <vector>

#include "admin/WaitingAnswers.h"
#include "tests/support/BusHarness.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

WaitingAnswers::Answer answerOf(const std::string& result, const std::string& callback,
                                const std::string& data) {
    WaitingAnswers::Answer answer;
    answer.result = result;
    answer.callback = callback;
    answer.data = data;
    return answer;
}

using Answer = WaitingAnswers::Answer;

std::size_t droppedLines(const LogCapture& log) {
    std::size_t n = 0;
    for (const LogCapture::Record& record : log.records())
        n += record.text.Contains("dropped an answer:") ? 1 : 0;
    return n;
}

TEST(WaitingAnswers, KeepsUpToItsBoundsAndLogsOneLinePerOverflow) {
    const std::size_t bigData = std::size_t{7} << 20;
    const struct {
        const char* name;
        std::size_t sent;
        std::size_t dataBytes;
        std::size_t kept;
    } cases[] = {
        {"by count", WaitingAnswers::kMaxAnswers + 6, 10, WaitingAnswers::kMaxAnswers},
        {"by bytes", 3, bigData, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        bool free = false;
        std::vector<std::string> ran;
        WaitingAnswers answers([&] { return free; },
                               [&](const Answer& answer) { ran.push_back(answer.result); });
        const auto sendAll = [&] {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < c.sent; ++i)
                kept +=
                    answers.keep(answerOf(std::to_string(i), "f", std::string(c.dataBytes, 'x')))
                        ? 1
                        : 0;
            return kept;
        };
        EXPECT_EQ(sendAll(), c.kept);
        // A second overflow of the same episode says nothing more.
        EXPECT_FALSE(answers.keep(answerOf("late", "f", std::string(c.dataBytes, 'x'))));
        EXPECT_EQ(droppedLines(log), 1u) << log.text();
        EXPECT_TRUE(log.contains(
            wxLOG_Error, "at most " + std::to_string(WaitingAnswers::kMaxAnswers) + " answers of " +
                             std::to_string(WaitingAnswers::kMaxBytes) + " bytes"))
            << log.text();

        free = true;
        answers.resume();
        ASSERT_TRUE(pumpUntil([&] { return answers.empty(); }));
        ASSERT_EQ(ran.size(), c.kept);
        EXPECT_EQ(ran.front(), "0");
        EXPECT_EQ(ran.back(), std::to_string(c.kept - 1));

        // Once all have run, a new overflow is told again.
        free = false;
        EXPECT_EQ(sendAll(), c.kept);
        EXPECT_EQ(droppedLines(log), 2u) << log.text();
        answers.clear();
        EXPECT_TRUE(answers.keep(answerOf("after clear", "f", "")));
    }
}

// Nothing runs while the script is busy; once free, the answers run in the
// order they came, each in its own turn of the main loop, and one that
// comes while another runs goes behind those waiting.
TEST(WaitingAnswers, RunInArrivalOrderOnePerTurnOnlyWhileTheScriptIsFree) {
    bool free = false;
    int turns = 0;
    std::vector<std::string> ran;
    std::vector<int> turnsSeen;
    WaitingAnswers* self = nullptr;
    WaitingAnswers answers([&] { return free; },
                           [&](const Answer& answer) {
                               ran.push_back(answer.result);
                               turnsSeen.push_back(turns);
                               wxTheApp->CallAfter([&turns] { ++turns; });
                               if (answer.result == "1")
                                   self->keep(answerOf("4", "f", ""));
                           });
    self = &answers;
    for (const char* result : {"1", "2", "3"})
        ASSERT_TRUE(answers.keep(answerOf(result, "f", "")));

    answers.resume();
    bool marked = false;
    wxTheApp->CallAfter([&marked] { marked = true; });
    ASSERT_TRUE(pumpUntil([&] { return marked; }));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(answers.size(), 3u);

    free = true;
    answers.resume();
    ASSERT_TRUE(pumpUntil([&] { return answers.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3", "4"}));
    // The main loop turned between any two of them.
    EXPECT_EQ(turnsSeen, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
