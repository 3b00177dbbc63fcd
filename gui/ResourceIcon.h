#pragma once
// Images of the built-in files for the window: tree and list icons, the frame
// and tray icons.

#include <wx/icon.h>
#include <wx/image.h>

// The built-in PNG file of that name, decoded. A name that is not built in, or
// bytes that are no PNG image, give an invalid image; the toolkit logs the
// failed load.
wxImage getResourceImage(const wxString& name);

// The same image as a bitmap of the screen's depth turned into an icon;
// invalid when the image is.
wxIcon getResourceIcon(const wxString& name);
