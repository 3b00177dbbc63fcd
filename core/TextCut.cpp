#include "core/TextCut.h"

const char* const kCutMarkUtf8 = "\xe2\x80\xa6";

wxString cutText(const wxString& text, std::size_t limit) {
    if (text.length() <= limit)
        return text;
    return text.Left(limit) + wxString::FromUTF8(kCutMarkUtf8);
}

std::string cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // Back over continuation bytes to the start of the character the limit
    // falls in; at most three, so a text that is no UTF-8 loses little.
    for (int back = 0;
         back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80; ++back)
        --end;
    std::string out(text.substr(0, end));
    out += kCutMarkUtf8;
    return out;
}
