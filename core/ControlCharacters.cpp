#include "core/ControlCharacters.h"

namespace {

bool isControl(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    return v < 0x20 || v == 0x7f || (v >= 0x80 && v < 0xa0);
}

}  // namespace

wxString replaceControlCharacters(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text)
        out += isControl(c) ? wxUniChar('?') : c;
    return out;
}

bool hasControlCharacters(const wxString& text) {
    for (wxUniChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}
