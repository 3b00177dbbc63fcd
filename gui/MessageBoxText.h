#pragma once
// What the window makes of a MessageBoxEvent. Box texts can carry hub text
// (notices, hub and device names), so control characters are replaced
// before the user sees them; a box keeps its line breaks, a row of the
// message list is one line. How a box lays its text out is the box's own
// business (MessageBoxDialog.h).

#include <wx/string.h>

#include <cstddef>

// The longest line of a box's own layout, in characters. The box lays its
// text out as it comes, so a long line without breaks (a hub's notice) would
// run past the screen's edge, the end of a cut text with it. A text too long
// for that layout is shown in a field that wraps it at its own width.
constexpr size_t kBoxLineLength = 100;

// The text of a message box: "\r\n" becomes "\n", every other control
// character (C0 but the line break, DEL, C1) becomes "?". Its lines are kept
// as they come: the box breaks them where it needs to.
wxString messageBoxText(const wxString& message);

// The text as a box lays it out itself: a line longer than kBoxLineLength
// is broken at its last blank within that length, or at the length where it
// has none.
wxString boxLayoutText(const wxString& text);

// The text for a field that wraps it at its own width: every word (a run
// without blanks or line breaks) longer than kBoxLineLength gets places
// where it may be wrapped, spaces of no width a few characters apart. The
// toolkit takes seconds to find where to wrap a word of some thousand
// characters, a moment when it is given such places.
wxString breakLongWords(const wxString& text);

// The text of one row of the message list: line breaks become blanks, other
// control characters "?".
wxString messageListRowText(const wxString& message);

// The message list's image of a box style: 0 (error) for the bit 0x200,
// else 1 (warning) for 0x100, else 2 (information).
int messageListImage(long style);
