#pragma once
// What an administration script hands the toolkit to show, cut to a bound
// first. The toolkit lays a text out whole, however long: a button label of
// 16 MiB cost 1.8 GB and froze the window for a minute, a question of 8 MiB
// as long. Bounds, in characters, with the ellipsis "…" where a text is cut:
//   kShownTextLimit (core/TextCut.h)  4096  button labels, list entries, a
//       combo box's or a one-line field's text, message boxes, the question,
//       the text prompt's message and initial text, the file dialogs' name
//       and wildcard, the dialog's title
//   kShownValueLimit                  8192  the text of a multi-line field,
//   kShownRunLimit                     512  and in it a run of characters
//       without a blank or a line break (the rest of a longer run is cut)
// A multi-line field costs the toolkit far more than a label: 8 Ki
// characters of words took it about a second, and it breaks a run without
// blanks into lines in time that grows with the square of the run (4 Ki
// characters: seconds; 16 Ki: over a minute).
// The texts of the layout itself are bounded when it is read (LayoutReader).

#include <wx/string.h>

#include <cstddef>
#include <string>

#include "core/TextCut.h"

constexpr std::size_t kShownValueLimit = 8192;
constexpr std::size_t kShownRunLimit = 512;

// How a script string's bytes become text (ScriptStrings.h).
enum class ScriptEncoding { Utf8, Locale };

// The text of a script string, at most `limit` characters and the ellipsis
// when there were more. Only the bytes that the characters kept can take
// are converted, so a string of megabytes is never turned into text whole.
// `cut`, when given, tells whether anything was cut off.
wxString shownText(const std::string& bytes, ScriptEncoding encoding, std::size_t limit,
                   bool* cut = nullptr);
// The same for a text the script holds already.
wxString shownText(const wxString& text, std::size_t limit, bool* cut = nullptr);
// The text of a multi-line field: at most kShownValueLimit characters, and
// each run of more than kShownRunLimit characters without a blank or a line
// break cut at that length, with the ellipsis.
wxString shownPageText(const wxString& text, bool* cut = nullptr);
