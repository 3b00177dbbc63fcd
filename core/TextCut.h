#pragma once
// Cutting a text that came from outside (a hub, its administration script)
// to what a person reads, before it reaches a box, a prompt, a control, a
// list row or a log line. The toolkit lays a text out whole, so a label of
// megabytes freezes the window for minutes and costs gigabytes; what is cut
// off is never kept.

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>

// The most of one outside text that a box, a prompt or a label shows, in
// characters.
constexpr std::size_t kShownTextLimit = 4096;

// The most of one box's text, in characters: room for one outside text cut
// to kShownTextLimit and the client's words around it (a notice's hub name
// and port), so the box keeps where the text came from, and still short
// enough for the box's lines to fit on a screen.
constexpr std::size_t kBoxTextLimit = kShownTextLimit + 512;

// What ends a cut text: the ellipsis "…" (U+2026), in UTF-8.
extern const char* const kCutMarkUtf8;

// The first `limit` characters of `text` followed by the ellipsis, or the
// text itself when it is no longer.
wxString cutText(const wxString& text, std::size_t limit = kShownTextLimit);

// The same for UTF-8 bytes: at most `limit` bytes of `text`, ended before a
// character that would go on past them, then the ellipsis. Bytes that are
// not UTF-8 are cut where the limit falls.
std::string cutUtf8(std::string_view text, std::size_t limit);
