#pragma once
// The built-in files as the window uses them: the bytes back from the
// one-character-per-byte text of getResource, and bitmaps decoded from PNG
// images (icons: ResourceIcon.h). Main thread only (bitmaps); resourceBytes
// works anywhere.

#include <wx/bitmap.h>
#include <wx/string.h>

#include <string>

// The exact bytes of a built-in file; empty for a name that is not built in.
std::string resourceBytes(const wxString& name);
// The built-in PNG decoded; an invalid bitmap when it is missing or no PNG.
wxBitmap resourceBitmap(const wxString& name);
