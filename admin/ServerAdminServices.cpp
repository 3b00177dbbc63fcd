// What the administration script gets from the client besides the dialog
// and the hub: message boxes, prompts, popup menus, files and the log.
//
// Files: the script is the hub's code, so it reaches only files that the
// user picked in this run through SelectFileForOpen (to read) or
// SelectFileForSave (to write, append to or delete), each still the file
// the user picked (ChosenFiles). Any other use is refused with a log line,
// and the operation reports what it reports for a file it cannot use.

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "admin/ScriptSettings.h"
#include "admin/ScriptStrings.h"
#include "admin/ServerAdminController.h"
#include "admin/script/Engine.h"
#include "admin/script/Memory.h"
#include "core/Application.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/Controller.h"
#include "core/LogHubLine.h"
#include "core/Product.h"
#include "core/TextCut.h"
#include "core/records/MessageBoxEvent.h"

namespace {

// While the client waits for the user, the script's time budget stands
// still (there is no engine before the script set-up). A stopped script
// asks the user nothing more.
std::unique_ptr<vnx::script::Engine::UserWait> userWait(vnx::script::Engine* engine, bool stopped) {
    if (stopped)
        throw vnx::script::LimitError("the script was stopped");
    return engine ? std::make_unique<vnx::script::Engine::UserWait>(*engine) : nullptr;
}

// A log line is read by a person: a longer text is cut, in bytes. Lines of
// 16 KiB (a hub's answer logged whole) rotated the log file (32 KiB) with
// every second line; a few lines of this size a period leave it the
// warnings written before them.
const std::size_t kLargestLogText = 1024;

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

}  // namespace

wxString ServerAdminController::shown(const std::string& bytes, ScriptEncoding encoding,
                                      std::size_t limit, const char* function) {
    bool cut = false;
    const wxString text = shownText(bytes, encoding, limit, &cut);
    if (cut)
        noteCut(function);
    return text;
}

wxString ServerAdminController::shown(const wxString& text, std::size_t limit,
                                      const char* function) {
    bool cut = false;
    const wxString kept = shownText(text, limit, &cut);
    if (cut)
        noteCut(function);
    return kept;
}

wxString ServerAdminController::shownPage(const wxString& text, const char* function) {
    bool cut = false;
    const wxString kept = shownPageText(text, &cut);
    if (cut)
        noteCut(function);
    return kept;
}

// Once a run: a script that cuts in a loop does not fill the log.
void ServerAdminController::noteCut(const char* function) {
    if (textCutLogged)
        return;
    textCutLogged = true;
    wxLogWarning(
        "The administration script gave %s a text too long to be shown whole: it is cut, "
        "with an ellipsis (further texts of this run are cut without a word)",
        function);
}

// The user can always leave a script that opens dialogs in a loop: its time
// stands still while they are open, so no limit of the engine would end it.
const char* ServerAdminController::stopBeforeDialog(bool ask) {
    Application* application = getApplication();
    // An exit was asked for (before the question below, or while it was
    // open): the dialog that was open has been ended, and the script must
    // not open the next one.
    const auto ending = [application] { return application && application->isExiting(); };
    static const char* const kEnding = "the script was stopped: the program is ending";
    if (ending()) {
        stopScript("the program is ending");
        return kEnding;
    }
    if (!ask || !application || !application->controller ||
        !repeatedDialogs.askBeforeOpening(RepeatedDialogs::Clock::now()))
        return nullptr;
    const wxString question = wxString::Format(
        "The administration script of %s keeps opening dialogs. Stop the script?", shownHubName);
    const bool stop = application->controller->askQuestion(
                          question, wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT) == wxYES;
    if (ending()) {
        stopScript("the program is ending");
        return kEnding;
    }
    if (!stop) {
        repeatedDialogs.forgive();
        return nullptr;
    }
    stopScript("you chose to stop it, as it kept opening dialogs");
    return "the script was stopped by the user";
}

void ServerAdminController::allowDialog() {
    if (const char* why = stopBeforeDialog(true))
        throw vnx::script::LimitError(why);
}

void ServerAdminController::dialogClosed(bool answered) {
    repeatedDialogs.closed(answered, RepeatedDialogs::Clock::now());
}

// A box is a dialog of the script like its questions: the hub's answers wait
// while it is open, and a script that shows one box after the other, each
// soon after the user closed the one before, has the user asked whether to
// stop it. A box has no answer for the script.
void ServerAdminController::showBox(const MessageBoxEvent& box, std::uint64_t tag) {
    Application* application = getApplication();
    if (!application || !application->controller) {
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, box);
        return;
    }
    const bool withPrevious = tag == lastBoxCall;
    lastBoxCall = tag;
    // Nothing else of the script shows, nor runs, while the question whether
    // to stop it or the box is open.
    boxOpen = true;
    const char* why = stopBeforeDialog(!withPrevious);
    if (!why)
        application->controller->showMessage(box);
    boxOpen = false;
    if (why) {
        logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Error,
                   wxString::Format("A message box of the administration script was not "
                                    "shown: %s",
                                    why));
        return;
    }
    if (withPrevious)
        repeatedDialogs.closedWithBatch(RepeatedDialogs::Clock::now());
    else
        dialogClosed(false);
    // The answers that came while it was open run now, one per turn.
    if (scriptFree())
        waitingAnswers.resume();
}

// Boxes wait in the run's outbox until the script is free (ScriptOutbox).
void ServerAdminController::ErrorMsgBox(const std::string& text) {
    outbox.queueBox(
        MessageBoxEvent(shown(text, ScriptEncoding::Locale, kShownTextLimit, "ErrorMsgBox"),
                        wxOK | wxICON_ERROR, lineSource),
        currentCall);
}

void ServerAdminController::InfoMsgBox(const std::string& text) {
    outbox.queueBox(
        MessageBoxEvent(shown(text, ScriptEncoding::Locale, kShownTextLimit, "InfoMsgBox"),
                        wxOK | wxICON_INFORMATION, lineSource),
        currentCall);
}

// Asked as every question of the client is, through the window's
// controller: only Yes answers yes. Nobody to ask is No.
bool ServerAdminController::YesNoMsgBox(const std::string& question) {
    const wxString text = shown(question, ScriptEncoding::Locale, kShownTextLimit, "YesNoMsgBox");
    const auto wait = userWait(engine.get(), stopped);
    Application* application = getApplication();
    if (!application || !application->controller) {
        logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Message,
                   "A question of the administration script is answered No: nobody can answer "
                   "it");
        return false;
    }
    allowDialog();
    const bool yes =
        application->controller->askQuestion(text, wxYES_NO | wxICON_QUESTION) == wxYES;
    dialogClosed(yes);
    return yes;
}

// Whichever button closes the prompt, the answer is the field's text.
std::string ServerAdminController::GetTextInput(const std::string& message,
                                                const std::string& initialText) {
    const wxString shownMessage =
        shown(message, ScriptEncoding::Utf8, kShownTextLimit, "GetTextInput");
    const wxString shownInitial =
        shown(initialText, ScriptEncoding::Utf8, kShownTextLimit, "GetTextInput");
    const auto wait = userWait(engine.get(), stopped);
    allowDialog();
    wxTextEntryDialog prompt(&dialog, shownMessage, PROGRAM_TITLE, shownInitial,
                             wxOK | wxCANCEL | wxCENTRE);
    dialogClosed(prompt.ShowModal() == wxID_OK);
    return localeBytes(prompt.GetValue());
}

std::string ServerAdminController::ShowPopupMenu(const std::string& menuName) {
    std::unique_ptr<wxMenu> menu(wxXmlResource::Get()->LoadMenu(utf8Text(menuName)));
    if (!menu)
        return std::string();
    const auto wait = userWait(engine.get(), stopped);
    allowDialog();
    const int chosen = dialog.GetPopupMenuSelectionFromUser(*menu);
    dialogClosed(chosen != wxID_NONE);
    if (chosen == wxID_NONE)
        return std::string();
    return localeBytes(wxXmlResource::FindXRCIDById(chosen));
}

// The text is the whole message: a percent sign in it is just a character.
// It is the hub's text, so its control characters are replaced: a script
// cannot forge further log lines.
// A line is at most kLargestLogText bytes, and what a script logs while the
// main loop does not turn counts against the outbox's bound. The script is
// the hub's code, which can log without end: its lines are held to a few a
// period for its hub, then counted (HubLineLimiter).
void ServerAdminController::log(const std::string& text) {
    const std::string line = cutUtf8(text, kLargestLogText);
    outbox.countLog(line.size());
    logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Message,
               replaceControlCharacters(utf8Text(line)));
}

void ServerAdminController::logError(const std::string& text) {
    const std::string line = cutUtf8(text, kLargestLogText);
    outbox.countLog(line.size());
    logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Error,
               replaceControlCharacters(utf8Text(line)));
}

// Pairs of lower-case hexadecimal digits, high half first; a last unpaired
// digit is ignored. Any other character refuses the whole text. True when
// every byte was written.
bool ServerAdminController::AppendFile(const std::string& path, const std::string& hexText) {
    if (!std::all_of(hexText.begin(), hexText.end(), [](char c) { return hexValue(c) >= 0; })) {
        logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Error,
                   "AppendFile refused: the text to append is not hexadecimal");
        return false;
    }
    const UniqueFd file = chosenFiles.openToAppend(path, "AppendFile");
    if (!file.valid())
        return false;
    std::string bytes(hexText.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(hexValue(hexText[2 * i]) * 16 + hexValue(hexText[2 * i + 1]));
    // A failed or short write is a failure, not a success the script would
    // build on.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool ServerAdminController::DeleteFile(const std::string& path) {
    return chosenFiles.remove(path, "DeleteFile");
}

// The full size, also of files of 4 GiB and more.
std::size_t ServerAdminController::GetFileSize(const std::string& path) {
    const std::optional<std::uint64_t> size = chosenFiles.size(path, "GetFileSize");
    return size ? static_cast<std::size_t>(*size) : 0;
}

// The text holds exactly the bytes read: a file that shrinks or cannot be
// read gives what could be read, never unread memory.
std::string ServerAdminController::GetFileData(const std::string& path) {
    const UniqueFd file = chosenFiles.openToRead(path, "GetFileData");
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0)
        return std::string();
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t limit = scriptMaxFileSize(getApplication());
    if (size > limit) {
        logHubLine(HubLineKind::AdminScript, lineSource, wxLOG_Error,
                   wxString::Format("GetFileData refused: the file %s is larger than %llu bytes",
                                    replaceControlCharacters(utf8Text(path)),
                                    static_cast<unsigned long long>(limit)));
        return std::string();
    }
    const auto count = static_cast<std::size_t>(size);
    // The text is five times the file: the script's memory budget decides
    // before it is built.
    vnx::script::memory::require(count * 5 + 1);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(file.get(), &bytes[got], count - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return escapedHex(reinterpret_cast<const unsigned char*>(bytes.data()), got);
}

std::string ServerAdminController::SelectFileForSave(const std::string& defaultFileName,
                                                     const std::string& wildcard) {
    const wxString name =
        shown(defaultFileName, ScriptEncoding::Locale, kShownTextLimit, "SelectFileForSave");
    const wxString filter =
        shown(wildcard, ScriptEncoding::Locale, kShownTextLimit, "SelectFileForSave");
    const auto wait = userWait(engine.get(), stopped);
    allowDialog();
    wxFileDialog chooser(parent, "Save File", wxString(), name, filter,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                         "filedlg");
    const bool chose = chooser.ShowModal() != wxID_CANCEL;
    dialogClosed(chose);
    if (!chose)
        return std::string();
    const std::string path = localeBytes(chooser.GetPath());
    if (!path.empty())
        chosenFiles.choose(path, ChosenFiles::Purpose::Save);
    return path;
}

std::string ServerAdminController::SelectFileForOpen(const std::string& wildcard) {
    const wxString filter =
        shown(wildcard, ScriptEncoding::Locale, kShownTextLimit, "SelectFileForOpen");
    const auto wait = userWait(engine.get(), stopped);
    allowDialog();
    wxFileDialog chooser(parent, "Select File", wxString(), wxString(), filter,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                         "filedlg");
    const bool chose = chooser.ShowModal() != wxID_CANCEL;
    dialogClosed(chose);
    if (!chose)
        return std::string();
    const std::string path = localeBytes(chooser.GetPath());
    if (!path.empty())
        chosenFiles.choose(path, ChosenFiles::Purpose::Open);
    return path;
}
