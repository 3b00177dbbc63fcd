#pragma once
// Whether an administration script is opening its dialogs (message boxes,
// questions, prompts, popup menus, file dialogs) in a loop the user cannot
// leave: the time the user takes over a dialog is not the script's, so no
// limit of the engine ends `while (true) { SelectFileForOpen("*") }`, nor a
// hub that calls the script back every half second to show a box.
//
// The rule: every dialog the script opens within kSoon of the previous
// one's close continues a row, whatever the user answered; a pause of more
// than kSoon, or an action of the user on the administration dialog (the
// dialog that follows is the user's doing), ends it. The user is asked
// first whether the script is to stop, as a browser asks of a page that
// opens boxes in a loop,
//   - once kUnansweredBeforeQuestion dialogs of the row in a row gave the
//     script no answer (No, Cancel, Escape, the close box, a dismissed
//     menu, and any message box, which has no answer to give), or
//   - once kDialogsBeforeQuestion dialogs of the row closed, answered or
//     not: a script that reopens a prompt the user confirms each time is
//     as much a loop.
// A No to that question starts the row again, so the user meets it again
// as many dialogs later.
//
// Plain bookkeeping, no clock of its own: the caller gives the time.

#include <chrono>

class RepeatedDialogs {
public:
    using Clock = std::chrono::steady_clock;

    // A script that reopens a dialog later than this after the user closed
    // the previous one is taken to have looked at the answer.
    static constexpr std::chrono::seconds kSoon{3};
    // Dialogs in a row that gave no answer, each followed soon by the
    // next, before the user is asked.
    static constexpr int kUnansweredBeforeQuestion = 2;
    // Dialogs in a row, whatever their answers, before the user is asked:
    // room for a script that asks a few things one after the other.
    static constexpr int kDialogsBeforeQuestion = 5;

    // The script is about to open a dialog at `now`: whether the user is to
    // be asked first whether to stop it.
    bool askBeforeOpening(Clock::time_point now);
    // The user closed the script's dialog at `now`; `answered` when the
    // script got an answer (Yes, OK of a prompt, a file or a menu item
    // chosen); a message box is never answered.
    void closed(bool answered, Clock::time_point now);
    // A box the same call of the script queued as the box that closed
    // before it (one call's boxes, shown one after the other) closed at
    // `now`: it adds nothing to the row, which goes on from its close.
    void closedWithBatch(Clock::time_point now) { lastClose_ = now; }
    // Whether the script is in a row at `now`: it opened a dialog soon after
    // the previous one closed, and the last closed no longer than kSoon ago.
    bool inRow(Clock::time_point now) const;
    // The user chose to let the script go on, or acted on the
    // administration dialog: a new row begins.
    void forgive();

private:
    int unanswered_ = 0;
    int dialogs_ = 0;
    Clock::time_point lastClose_{};
};
