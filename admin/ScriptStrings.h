#pragma once
// Script strings are bytes; toolkit text is characters. The function table
// names, per function, which of two encodings joins them: UTF-8, or the
// process's locale encoding. Bytes the locale cannot convert give an empty
// result, as the toolkit's conversions do.

#include <wx/string.h>

#include <string>

inline std::string utf8Bytes(const wxString& text) {
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

inline wxString utf8Text(const std::string& bytes) {
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

inline std::string localeBytes(const wxString& text) {
    const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
    return std::string(bytes.data(), bytes.length());
}

inline wxString localeText(const std::string& bytes) {
    return wxString(bytes.data(), wxConvLibc, bytes.size());
}
