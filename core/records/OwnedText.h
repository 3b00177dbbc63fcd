#pragma once
// Records travel from worker threads to the main thread by copy; a copy of a
// text must therefore own its characters and share nothing with its source,
// whatever the toolkit's string does on an ordinary copy.

#include <wx/string.h>

inline wxString ownedText(const wxString& text) {
    return wxString(text.wc_str(), text.length());
}
