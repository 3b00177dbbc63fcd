// When a script that reopens the dialogs the user refuses has the user
// asked whether to stop it: from the second dialog in a row opened soon
// after a refusal, and again after a No to that question.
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

TEST(RepeatedDialogs, AsksFromTheSecondDialogReopenedSoonAfterARefusal) {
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
