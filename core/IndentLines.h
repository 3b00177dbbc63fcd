#pragma once
// Indents a multi-line text for the device listing.

#include <wx/string.h>

// Every non-empty line of `text`, its leading white space removed, prefixed
// with `count` blanks and ended by a line feed.
wxString indentLines(const wxString& text, unsigned count);
