// When a script that keeps opening dialogs has the user asked whether to
// stop it: once two dialogs in a row, each opened soon after the previous
// one closed, gave it no answer, once five did whatever the answers, and
// again as many dialogs after a No to that question.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "admin/RepeatedDialogs.h"

namespace {

using namespace std::chrono_literals;

// One dialog: opened `gap` after the previous one closed; whether the user
// is asked first (and then answers No); how the user closes it.
struct Step {
    std::chrono::milliseconds gap;
    bool asks;
    bool answered;
};

constexpr bool kAsks = true;
constexpr bool kAnswered = true;
constexpr bool kRefused = false;

TEST(RepeatedDialogs, AsksOnceTwoDialogsInARowGaveNoAnswerOrFiveClosed) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"refused twice, reopened soon each time",
         {{0ms, !kAsks, kRefused}, {100ms, !kAsks, kRefused}, {100ms, kAsks, kRefused}}},
        {"the first dialogs never ask, however fast",
         {{0ms, !kAsks, kRefused}, {0ms, !kAsks, kAnswered}, {0ms, !kAsks, kRefused}}},
        {"a positive answer ends the row",
         {{0ms, !kAsks, kRefused},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kRefused},
          {100ms, !kAsks, kRefused},
          {100ms, kAsks, kRefused}}},
        {"a pause longer than kSoon ends the row",
         {{0ms, !kAsks, kRefused},
          {100ms, !kAsks, kRefused},
          {3001ms, !kAsks, kRefused},
          {100ms, !kAsks, kRefused},
          {100ms, kAsks, kRefused}}},
        {"a pause of exactly kSoon is still soon",
         {{0ms, !kAsks, kRefused}, {3000ms, !kAsks, kRefused}, {3000ms, kAsks, kRefused}}},
        // A script that reopens a prompt the user confirms each time.
        {"answered dialogs too, once five closed in a row",
         {{0ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, kAsks, kAnswered},
          {100ms, !kAsks, kAnswered}}},
        {"answers between refusals do not end the row",
         {{0ms, !kAsks, kRefused},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kRefused},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kRefused},
          {100ms, kAsks, kRefused}}},
        {"a pause ends a row of answered dialogs",
         {{0ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered},
          {3001ms, !kAsks, kAnswered},
          {100ms, !kAsks, kAnswered}}},
        {"after a No, asked again two refusals later",
         {{0ms, !kAsks, kRefused},
          {100ms, !kAsks, kRefused},
          {100ms, kAsks, kRefused},
          {100ms, !kAsks, kRefused},
          {100ms, kAsks, kAnswered},
          {100ms, !kAsks, kRefused}}},
    };
    for (const auto& c : cases) {
        RepeatedDialogs dialogs;
        RepeatedDialogs::Clock::time_point now{std::chrono::hours(1)};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            now += step.gap;
            const bool asked = dialogs.askBeforeOpening(now);
            EXPECT_EQ(asked, step.asks) << c.name << ", dialog " << i + 1;
            if (asked)
                dialogs.forgive();
            now += 50ms;
            dialogs.closed(step.answered, now);
        }
    }
}

}  // namespace

// A row is under way while the script opens each dialog soon after the
// previous one closed; a single dialog, a pause or the user's action on the
// administration dialog ends it. Boxes a call queued together add nothing.
TEST(RepeatedDialogs, ARowIsUnderWayOnlyWhileDialogsFollowEachOtherSoon) {
    RepeatedDialogs dialogs;
    RepeatedDialogs::Clock::time_point now{std::chrono::hours(1)};
    EXPECT_FALSE(dialogs.askBeforeOpening(now));
    dialogs.closed(kAnswered, now += 50ms);
    EXPECT_FALSE(dialogs.inRow(now)) << "one dialog is no row";
    EXPECT_FALSE(dialogs.askBeforeOpening(now += 100ms));
    dialogs.closed(kRefused, now += 50ms);
    EXPECT_TRUE(dialogs.inRow(now));
    EXPECT_TRUE(dialogs.inRow(now + RepeatedDialogs::kSoon));
    EXPECT_FALSE(dialogs.inRow(now + RepeatedDialogs::kSoon + 1ms));
    // Boxes the same call queued as that one, closed one after the other.
    dialogs.closedWithBatch(now += 2s);
    dialogs.closedWithBatch(now += 2s);
    EXPECT_TRUE(dialogs.inRow(now)) << "the row goes on from the last box's close";
    EXPECT_FALSE(dialogs.askBeforeOpening(now += 100ms));
    dialogs.closed(kRefused, now += 50ms);
    EXPECT_TRUE(dialogs.askBeforeOpening(now += 100ms));
    dialogs.forgive();
    EXPECT_FALSE(dialogs.inRow(now));
}
