/*
 * Rebuilds a multi-line text with every non-empty line left-trimmed and indented by `count`
 * blanks, each ended by a line feed.
 */
#include "core/IndentLines.h"

wxString indentLines(const wxString& text, unsigned count) {
    const wxString prefix(' ', count);
    wxString result;
    size_t start = 0;
    while (start < text.length()) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.substr(start, end - start);
        start = end + 1;
        // An empty piece between two line feeds is dropped, but a line of blanks alone passes and
        // comes out as the prefix by itself.
        if (line.empty())
            continue;
        result << prefix << line.Trim(false) << '\n';
    }
    return result;
}
