#include "core/ConfigKey.h"

#include "core/ControlCharacters.h"

wxString configKeyComponent(const wxString& hubText) {
    wxString out;
    out.reserve(hubText.length());
    bool first = true;
    for (wxUniChar c : hubText) {
        const wxUint32 v = c.GetValue();
        if (v == '/' || v == '%' || (first && v == '.') || v < 0x20 || v == 0x7f) {
            out += wxString::Format("%%%02X", v);
        } else {
            out += c;
        }
        first = false;
    }
    return out;
}

bool isStorableConfigKey(const wxString& key) {
    return !hasControlCharacters(key);
}
