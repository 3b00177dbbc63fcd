#pragma once
// Icons and images made from the PNG files built into the executable: the
// frame and tray icons, the tree's and the message list's images.

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/string.h>

// The built-in PNG file of that name, decoded. A name that is not built in,
// or bytes that are not a PNG image, give an invalid image (the toolkit logs
// the failed load). Main thread only.
wxImage getResourceImage(const wxString& name);

// The built-in PNG of that name as an icon of the screen's depth. A name that
// is not built in, or bytes that are not a PNG image, give an invalid icon
// (the toolkit logs the failed image load). Main thread only.
wxIcon getResourceIcon(const wxString& name);
