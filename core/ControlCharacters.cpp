#include "core/ControlCharacters.h"

wxString replaceControlCharacters(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        const bool control = v < 0x20 || v == 0x7f || (v >= 0x80 && v < 0xa0);
        out += control ? wxUniChar('?') : c;
    }
    return out;
}
