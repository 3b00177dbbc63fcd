#pragma once
// Icons made from the PNG images built into the executable.

#include <wx/icon.h>
#include <wx/string.h>

// The built-in PNG of that name as an icon of the screen's depth. A name that
// is not built in, or bytes that are not a PNG image, give an invalid icon
// (the toolkit logs the failed image load). Main thread only.
wxIcon getResourceIcon(const wxString& name);
