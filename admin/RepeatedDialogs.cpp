/*
 * Counts a script's dialogs in a row: askBeforeOpening first forgives the row after a pause longer
 * than kSoon, then compares both counts with their thresholds.
 */
#include "admin/RepeatedDialogs.h"

bool RepeatedDialogs::askBeforeOpening(Clock::time_point now) {
    // After a pause the script may be asking anew, on purpose.
    if (now - lastClose_ > kSoon)
        forgive();
    return unanswered_ >= kUnansweredBeforeQuestion || dialogs_ >= kDialogsBeforeQuestion;
}

void RepeatedDialogs::closed(bool answered, Clock::time_point now) {
    // An answer clears only the unanswered streak; the dialog still counts toward
    // kDialogsBeforeQuestion.
    unanswered_ = answered ? 0 : unanswered_ + 1;
    ++dialogs_;
    lastClose_ = now;
}

bool RepeatedDialogs::inRow(Clock::time_point now) const {
    return dialogs_ >= 2 && now - lastClose_ <= kSoon;
}

void RepeatedDialogs::forgive() {
    unanswered_ = 0;
    dialogs_ = 0;
}
