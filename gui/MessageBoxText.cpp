#include "gui/MessageBoxText.h"

#include <algorithm>

#include "core/ControlCharacters.h"

namespace {
constexpr long kErrorIconBit = 0x200;
constexpr long kWarningIconBit = 0x100;
// A word longer than a line may be wrapped after each piece of this many
// characters: the lines of a field stay nearly full, whatever its width.
constexpr size_t kLongWordPiece = 10;
// Where it may be wrapped: a space of no width, which the field shows as
// nothing.
const wxUniChar kWordBreak(0x200B);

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

wxString breakLongWords(const wxString& text) {
    wxString out;
    out.reserve(text.length() + text.length() / kLongWordPiece);
    size_t start = 0;
    while (start < text.length()) {
        size_t end = start;
        while (end < text.length() && text[end] != ' ' && text[end] != '\n')
            ++end;
        if (end - start > kBoxLineLength) {
            for (size_t piece = start; piece < end; piece += kLongWordPiece) {
                if (piece > start)
                    out += kWordBreak;
                out += text.Mid(piece, std::min(kLongWordPiece, end - piece));
            }
        } else {
            out += text.Mid(start, end - start);
        }
        if (end < text.length())
            out += text[end];
        start = end + 1;
    }
    return out;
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
