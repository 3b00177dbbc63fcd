#pragma once
// Lets GoogleTest print wxString values as text (instead of character codes)
// in failure messages. Included into every test source by the build.

#include <wx/string.h>

#include <ostream>

inline void PrintTo(const wxString& value, std::ostream* os) {
    *os << '"' << value.utf8_string() << '"';
}
