// What the administration script gets from the client besides the dialog
// and the hub: message boxes, prompts, popup menus, files and the log.
//
// Files: the script is the hub's code, so it reaches only files that the
// user picked in this run through SelectFileForOpen or SelectFileForSave.
// Any other path is refused with a log line, and the operation reports what
// it reports for a file it cannot use.

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "admin/ScriptSettings.h"
#include "admin/ScriptStrings.h"
#include "admin/ServerAdminController.h"
#include "admin/script/Engine.h"
#include "admin/script/Memory.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/Product.h"
#include "core/records/MessageBoxEvent.h"

namespace {

// While the client waits for the user, the script's time budget stands
// still (there is no engine before the script set-up).
std::unique_ptr<vnx::script::Engine::UserWait> userWait(vnx::script::Engine* engine) {
    return engine ? std::make_unique<vnx::script::Engine::UserWait>(*engine) : nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The escaped hex text of GetFileData: "\\x" and two lower-case digits per
// byte (both backslashes are part of the text).
std::string escapedHex(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 5);
    for (std::size_t i = 0; i < count; ++i) {
        text += "\\\\x";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

// Only a path that a file dialog of this run handed to the script, byte for
// byte: another spelling of the same file is another path.
bool chosenByUser(const std::set<std::string>& chosen, const std::string& path,
                  const char* operation) {
    if (chosen.count(path) != 0)
        return true;
    wxLogError("%s refused: the user did not choose the file %s", operation,
               replaceControlCharacters(utf8Text(path)));
    return false;
}

// The file's size; none when it cannot be determined (a missing file).
bool fileSize(const wxString& name, std::uint64_t* size) {
    wxLogNull quiet;  // a failure is the result, not a log line
    const wxULongLong bytes = wxFileName::GetSize(name);
    if (bytes == wxInvalidSize)
        return false;
    *size = bytes.GetValue();
    return true;
}

}  // namespace

void ServerAdminController::ErrorMsgBox(const std::string& text) {
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent(localeText(text), wxOK | wxICON_ERROR));
}

void ServerAdminController::InfoMsgBox(const std::string& text) {
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                MessageBoxEvent(localeText(text), wxOK | wxICON_INFORMATION));
}

bool ServerAdminController::YesNoMsgBox(const std::string& question) {
    const auto wait = userWait(engine.get());
    return wxMessageBox(localeText(question), PROGRAM_TITLE, wxYES_NO | wxICON_QUESTION,
                        nullptr) == wxYES;
}

// Whichever button closes the prompt, the answer is the field's text.
std::string ServerAdminController::GetTextInput(const std::string& message,
                                                const std::string& initialText) {
    const auto wait = userWait(engine.get());
    wxTextEntryDialog prompt(&dialog, utf8Text(message), PROGRAM_TITLE,
                             utf8Text(initialText), wxOK | wxCANCEL | wxCENTRE);
    prompt.ShowModal();
    return localeBytes(prompt.GetValue());
}

std::string ServerAdminController::ShowPopupMenu(const std::string& menuName) {
    std::unique_ptr<wxMenu> menu(wxXmlResource::Get()->LoadMenu(utf8Text(menuName)));
    if (!menu)
        return std::string();
    const auto wait = userWait(engine.get());
    const int chosen = dialog.GetPopupMenuSelectionFromUser(*menu);
    if (chosen == wxID_NONE)
        return std::string();
    return localeBytes(wxXmlResource::FindXRCIDById(chosen));
}

// The text is the whole message: a percent sign in it is just a character.
// It is the hub's text, so its control characters are replaced: a script
// cannot forge further log lines.
void ServerAdminController::log(const std::string& text) {
    wxLogMessage("%s", replaceControlCharacters(utf8Text(text)));
}

void ServerAdminController::logError(const std::string& text) {
    wxLogError("%s", replaceControlCharacters(utf8Text(text)));
}

// Pairs of lower-case hexadecimal digits, high half first; a last unpaired
// digit is ignored. Any other character refuses the whole text. True when
// every byte was written.
bool ServerAdminController::AppendFile(const std::string& path, const std::string& hexText) {
    if (!chosenByUser(chosenFiles, path, "AppendFile"))
        return false;
    if (!std::all_of(hexText.begin(), hexText.end(), [](char c) { return hexValue(c) >= 0; })) {
        wxLogError("AppendFile refused: the text to append is not hexadecimal");
        return false;
    }
    wxLogNull quiet;  // a failure is the result, not a log line
    wxFile file;
    if (!file.Open(utf8Text(path), wxFile::write_append))
        return false;
    std::string bytes(hexText.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(hexValue(hexText[2 * i]) * 16 + hexValue(hexText[2 * i + 1]));
    // A failed or short write is a failure, not a success the script would
    // build on.
    return file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Close();
}

bool ServerAdminController::DeleteFile(const std::string& path) {
    if (!chosenByUser(chosenFiles, path, "DeleteFile"))
        return false;
    const wxString file = utf8Text(path);
    wxLogNull quiet;
    if (!wxFileExists(file))
        return true;
    return wxRemoveFile(file);
}

// The full size, also of files of 4 GiB and more.
std::size_t ServerAdminController::GetFileSize(const std::string& path) {
    if (!chosenByUser(chosenFiles, path, "GetFileSize"))
        return 0;
    std::uint64_t size = 0;
    return fileSize(utf8Text(path), &size) ? static_cast<std::size_t>(size) : 0;
}

// The text holds exactly the bytes read: a file that shrinks or cannot be
// read gives what could be read, never unread memory.
std::string ServerAdminController::GetFileData(const std::string& path) {
    if (!chosenByUser(chosenFiles, path, "GetFileData"))
        return std::string();
    const wxString name = utf8Text(path);
    std::uint64_t size = 0;
    if (!fileSize(name, &size))
        return std::string();
    const std::uint64_t limit = scriptMaxFileSize(getApplication());
    if (size > limit) {
        wxLogError("GetFileData refused: the file %s is larger than %llu bytes",
                   replaceControlCharacters(name), static_cast<unsigned long long>(limit));
        return std::string();
    }
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(name, wxFile::read))
        return std::string();
    const auto count = static_cast<std::size_t>(size);
    // The text is five times the file: the script's memory budget decides
    // before it is built.
    vnx::script::memory::require(count * 5 + 1);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = file.Read(&bytes[got], count - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return escapedHex(reinterpret_cast<const unsigned char*>(bytes.data()), got);
}

std::string ServerAdminController::SelectFileForSave(const std::string& defaultFileName,
                                                     const std::string& wildcard) {
    const auto wait = userWait(engine.get());
    wxFileDialog chooser(parent, "Save File", wxString(), localeText(defaultFileName),
                         localeText(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() == wxID_CANCEL)
        return std::string();
    const std::string path = localeBytes(chooser.GetPath());
    if (!path.empty())
        chosenFiles.insert(path);
    return path;
}

std::string ServerAdminController::SelectFileForOpen(const std::string& wildcard) {
    const auto wait = userWait(engine.get());
    wxFileDialog chooser(parent, "Select File", wxString(), wxString(), localeText(wildcard),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                         "filedlg");
    if (chooser.ShowModal() == wxID_CANCEL)
        return std::string();
    const std::string path = localeBytes(chooser.GetPath());
    if (!path.empty())
        chosenFiles.insert(path);
    return path;
}
