/*
 * Recovers the raw bytes of a built-in file from the text getResource returns, one character per
 * byte, and decodes those bytes as a PNG image into a bitmap.
 */
#include "gui/ResourceImages.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "core/Language.h"

std::string resourceBytes(const wxString& name) {
    const wxString text = getResource(name);
    std::string bytes;
    bytes.reserve(text.length());
    // Each character's low eight bits are its byte, so the string has exactly as many bytes as the
    // text has characters.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        bytes.push_back(static_cast<char>(static_cast<wxUint32>(*it) & 0xFF));
    return bytes;
}

wxBitmap resourceBitmap(const wxString& name) {
    const std::string bytes = resourceBytes(name);
    if (bytes.empty())
        return wxBitmap();
    // The PNG handler is registered on first use only.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG))
        return wxBitmap();
    return wxBitmap(image);
}
