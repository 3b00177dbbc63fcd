#include "gui/ResourceIcon.h"

#include <wx/bitmap.h>
#include <wx/mstream.h>

#include "core/Language.h"

wxImage getResourceImage(const wxString& name) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    // One character per byte: ISO-8859-1 gives the file's bytes back. The
    // converted buffer belongs to the text, which must outlive it.
    const wxString text = getResource(name);
    const wxScopedCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    wxMemoryInputStream stream(bytes.data(), bytes.length());
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    return image;
}

wxIcon getResourceIcon(const wxString& name) {
    const wxImage image = getResourceImage(name);
    wxIcon icon;
    if (image.IsOk())
        icon.CopyFromBitmap(wxBitmap(image, wxBITMAP_SCREEN_DEPTH));
    return icon;
}
