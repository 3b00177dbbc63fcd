#include "gui/ResourceIcon.h"

#include <wx/bitmap.h>
#include <wx/mstream.h>

#include "core/Language.h"

wxImage getResourceImage(const wxString& name) {
    // The built-in file comes one character per byte; ISO-8859-1 gives the
    // bytes back. The converted buffer lives in the text: keep the text.
    const wxString text = getResource(name);
    const wxScopedCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.length());
    wxImage image;
    if (bytes.length() == 0 || !image.LoadFile(stream, wxBITMAP_TYPE_PNG))
        return wxImage();
    return image;
}

wxIcon getResourceIcon(const wxString& name) {
    const wxImage image = getResourceImage(name);
    if (!image.IsOk())
        return wxIcon();
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
