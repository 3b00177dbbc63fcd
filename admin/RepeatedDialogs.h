#pragma once
// Whether an administration script is opening its dialogs (questions,
// prompts, popup menus, file dialogs) in a loop the user cannot leave: the
// time the user takes over a dialog is not the script's, so no limit of
// the engine ends `while (true) { SelectFileForOpen("*") }`.
//
// The rule: a dialog the user closed without a positive answer (No,
// Cancel, Escape, the close box, a dismissed menu) followed within kSoon by
// the script's next dialog is a refusal the script ignored. From the
// second such dialog in a row on, the user is asked first whether the
// script is to stop, as a browser asks of a page that opens boxes in a
// loop. A positive answer, or a pause of more than kSoon before the next
// dialog, ends the row; so does a No to that question, which the user then
// meets again after two more refusals in a row.
//
// Plain bookkeeping, no clock of its own: the caller gives the time.

#include <chrono>

class RepeatedDialogs {
public:
    using Clock = std::chrono::steady_clock;

    // A script that reopens a dialog later than this after the user closed
    // the previous one is taken to have looked at the answer.
    static constexpr std::chrono::seconds kSoon{3};
    // Refused dialogs in a row, each followed soon by the next, before the
    // user is asked.
    static constexpr int kRefusalsBeforeQuestion = 2;

    // The script is about to open a dialog at `now`: whether the user is to
    // be asked first whether to stop it.
    bool askBeforeOpening(Clock::time_point now);
    // The user closed the script's dialog at `now`; `answered` when with a
    // positive answer (Yes, OK, a file or a menu item chosen).
    void closed(bool answered, Clock::time_point now);
    // The user chose to let the script go on.
    void forgive() { refusals_ = 0; }

private:
    int refusals_ = 0;
    Clock::time_point lastClose_{};
};
