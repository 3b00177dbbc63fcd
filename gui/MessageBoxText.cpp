#include "gui/MessageBoxText.h"

#include "core/ControlCharacters.h"

namespace {
constexpr long kErrorIconBit = 0x200;
constexpr long kWarningIconBit = 0x100;

// One line of a box, broken into lines of at most kBoxLineLength characters:
// at the last blank that keeps a line within it, or at the length itself
// where a line has no blank.
wxString wrapLine(const wxString& line) {
    wxString out;
    size_t start = 0;
    while (line.length() - start > kBoxLineLength) {
        size_t end = line.rfind(' ', start + kBoxLineLength);
        if (end == wxString::npos || end <= start) {
            out += line.Mid(start, kBoxLineLength) + '\n';
            start += kBoxLineLength;
        } else {
            out += line.Mid(start, end - start) + '\n';
            start = end + 1;
        }
    }
    return out + line.Mid(start);
}

// The text with each of its lines, between its line breaks, made anew.
wxString eachLine(const wxString& text, wxString (*made)(const wxString&)) {
    wxString out;
    size_t start = 0;
    for (;;) {
        const size_t lineEnd = text.find('\n', start);
        out += made(text.Mid(start, lineEnd == wxString::npos ? wxString::npos : lineEnd - start));
        if (lineEnd == wxString::npos)
            break;
        out += '\n';
        start = lineEnd + 1;
    }
    return out;
}
}  // namespace

wxString messageBoxText(const wxString& message) {
    wxString text = message;
    text.Replace("\r\n", "\n");
    return eachLine(text, replaceControlCharacters);
}

wxString boxLayoutText(const wxString& text) {
    return eachLine(text, wrapLine);
}

wxString messageListRowText(const wxString& message) {
    wxString text = message;
    text.Replace("\r\n", " ");
    text.Replace("\n", " ");
    return replaceControlCharacters(text);
}

int messageListImage(long style) {
    if (style & kErrorIconBit)
        return 0;
    if (style & kWarningIconBit)
        return 1;
    return 2;
}
