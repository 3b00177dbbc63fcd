/*
 * Classifies each code point as a control character, a bidirectional formatting character or
 * neither. The replacement and both checks share these predicates, so hasCharactersToReplace is
 * true exactly when replaceControlCharacters changes the text.
 */
#include "core/ControlCharacters.h"

namespace {

bool isControl(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    // Covers C0 below 0x20, DEL and C1 from 0x80 to 0x9f, so tab and newline are replaced too.
    return v < 0x20 || v == 0x7f || (v >= 0x80 && v < 0xa0);
}

bool isBidiFormatting(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    return v == 0x200e || v == 0x200f || (v >= 0x202a && v <= 0x202e) ||
           (v >= 0x2066 && v <= 0x2069);
}

bool isReplaced(wxUniChar c) {
    return isControl(c) || isBidiFormatting(c);
}

}  // namespace

wxString replaceControlCharacters(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text)
        out += isReplaced(c) ? wxUniChar('?') : c;
    return out;
}

bool hasCharactersToReplace(const wxString& text) {
    for (wxUniChar c : text) {
        if (isReplaced(c))
            return true;
    }
    return false;
}

bool hasControlCharacters(const wxString& text) {
    for (wxUniChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}
