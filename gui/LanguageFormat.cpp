/*
 * Checks translated printf-style texts before they are used as formats, and turns language texts
 * into button labels. formatConversions reduces a format to one kind letter per conversion.
 * checkedLanguageFormat compares that sequence with what the caller will pass and returns the
 * English fallback on any mismatch. buttonLabel rewrites underscore mnemonics into the toolkit's
 * ampersand form.
 */
#include "gui/LanguageFormat.h"

#include <wx/log.h>

#include "core/Language.h"

namespace {

bool isFlag(wxUniChar c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(wxUniChar c) {
    return c >= '0' && c <= '9';
}

// The kind letter of a conversion character, or 0 when it is not allowed.
char kindOf(wxUniChar c) {
    // Characters outside ASCII become 0, fall to the default case and are refused.
    switch (static_cast<char>(c.GetValue() < 128 ? c.GetValue() : 0)) {
        case 'd':
        case 'i':
            return 'd';
        // All unsigned integer conversions share the kind 'u', so "%x" fits a caller that expects
        // "u".
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            return 'u';
        case 's':
            return 's';
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return 'f';
        case 'c':
            return 'c';
        default:
            return 0;
    }
}

}  // namespace

// For example, "Hub %s on %5u, 100%%" yields "su" and true. Each "%%" is skipped, and flags, width
// and precision are passed over before the conversion letter.
bool formatConversions(const wxString& format, wxString* out) {
    out->clear();
    const size_t n = format.length();
    size_t i = 0;
    while (i < n) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < n && format[i] == '%') {
            ++i;
            continue;
        }
        while (i < n && isFlag(format[i]))
            ++i;
        while (i < n && isDigit(format[i]))
            ++i;
        if (i < n && format[i] == '.') {
            ++i;
            while (i < n && isDigit(format[i]))
                ++i;
        }
        // A '%' with nothing after it, as in "50%", makes the whole format fail.
        if (i >= n)
            return false;
        const char kind = kindOf(format[i]);
        if (kind == 0)
            return false;  // also "$", "*", length modifiers and unknown letters
        *out += kind;
        ++i;
    }
    return true;
}

wxString checkedLanguageFormat(const wxString& key, const wxString& conversions,
                               const wxString& fallback) {
    const wxString text = getLanguageString(key);
    wxString found;
    // The sequence must match exactly. With "s" expected, "%d", "%s %s" and a text with no
    // conversion all fall back.
    if (formatConversions(text, &found) && found == conversions)
        return text;
    wxLogWarning("The language text of %s does not fit its use; the English text is used", key);
    return fallback;
}

wxString buttonLabel(const wxString& key) {
    const wxString text = getLanguageString(key);
    wxString label;
    // "__" becomes a literal underscore, a single "_" marks the mnemonic as "&", and a literal "&"
    // is doubled so it shows as text. For example, "_Save & Close" becomes "&Save && Close".
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c == '_' && i + 1 < text.length() && text[i + 1] == '_') {
            label += '_';
            ++i;
        } else if (c == '_') {
            label += '&';
        } else if (c == '&') {
            label += "&&";
        } else {
            label += c;
        }
    }
    return label;
}
