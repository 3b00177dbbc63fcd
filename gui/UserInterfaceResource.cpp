#include "gui/UserInterfaceResource.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "core/Language.h"

namespace {

const char* const kUserInterfaceUrl = "memory:UserInterface.xrc";
// Images the layout names as bitmaps.
const char* const kUserInterfaceImages[] = {"usb.png", "question-mark-48.png"};

bool userInterfaceLoaded = false;

bool memoryFileExists(const wxString& name) {
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:" + name));
    return file != nullptr;
}

// Built-in files come one character per byte; ISO-8859-1 gives the bytes back.
void addMemoryFile(const wxString& name, const wxScopedCharBuffer& bytes) {
    if (memoryFileExists(name))
        wxMemoryFSHandler::RemoveFile(name);
    wxMemoryFSHandler::AddFile(name, bytes.data(), bytes.length());
}

}  // namespace

bool loadUserInterfaceResource() {
    if (userInterfaceLoaded)
        return true;
    static bool handlersAdded = false;
    if (!handlersAdded) {
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
        handlersAdded = true;
    }

    // The layout's bytes are UTF-8; the language texts are inserted as text
    // and the result goes back to UTF-8 for the loader.
    // (A converted buffer belongs to its text, which must outlive it.)
    const wxString bytes = getResource(kUserInterfaceFile);
    const wxScopedCharBuffer raw = bytes.mb_str(wxConvISO8859_1);
    const wxString layout = translateLanguageKeys(wxString::FromUTF8(raw.data(), raw.length()));
    const wxScopedCharBuffer utf8 = layout.utf8_str();
    if (utf8.length() == 0) {
        wxLogError("The window layout %s is missing", kUserInterfaceFile);
        return false;
    }
    addMemoryFile(kUserInterfaceFile, utf8);
    for (const char* image : kUserInterfaceImages) {
        const wxString imageBytes = getResource(image);
        addMemoryFile(image, imageBytes.mb_str(wxConvISO8859_1));
    }

    userInterfaceLoaded = wxXmlResource::Get()->Load(kUserInterfaceUrl);
    if (!userInterfaceLoaded)
        wxLogError("The window layout %s cannot be loaded", kUserInterfaceFile);
    return userInterfaceLoaded;
}

void unloadUserInterfaceResource() {
    if (!userInterfaceLoaded)
        return;
    wxXmlResource::Get()->Unload(kUserInterfaceUrl);
    if (memoryFileExists(kUserInterfaceFile))
        wxMemoryFSHandler::RemoveFile(kUserInterfaceFile);
    userInterfaceLoaded = false;
}
