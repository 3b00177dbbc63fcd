#pragma once
// One administration run of a hub: the hub's enciphered package (an XRC
// layout with a script) is deciphered with the administrator password that
// the user types, its dialog "mainDialog" is loaded and shown modally, and
// the package's script drives it through the function table registered
// here. The whole run happens inside the constructor; the destructor undoes
// exactly what the run did. The window builds one on its stack for each
// EVT_START_SERVER_ADMIN and lets it go when the constructor returns.
//
// The class is split over files by subject:
//   ServerAdminController.cpp  password, package, layout, control wiring, teardown
//   ServerAdminScript.cpp      the engine's set-up and the script's function table
//   ServerAdminRemote.cpp      requests to the hub, its answers, the password change
//   ServerAdminServices.cpp    prompts, messages, popup menus, files and logging
// and uses LayoutReader (the layout, checked before the toolkit loads it),
// ChosenFiles (the files the user chose) and ScriptOutbox (what the script
// queues for the user, the hub and the log, bounded).
//
// The package is the hub's and the script is the hub's code: the package's
// size and its layout are bounded by the settings (ScriptSettings.h), and a
// script stopped by a limit is told to the user once, runs no more and
// gives its memory back. Besides each call's own time budget, the callbacks
// of the hub's answers share one between two actions of the user: a hub
// answering every request with the next cannot keep the window busy longer
// than one call could.
//
// Secrets: the administrator password lives only in `adminPassword`; the keys
// made from it exist only for the length of one cipher call. Both are wiped
// when they go and never written to a log.
//
// Only one run at a time: a package that arrives while a run's dialog is
// open is refused (it would share the run's memory file and resources).
//
// The run belongs to its hub's connection. Once that has ended (the hub
// stopped or was removed, or another hub answers at its address, which is
// a connection of its own), the dialog says so on a line of its own naming
// the hub, the controls that call the script are off, and nothing more is
// sent: nothing the user does there would reach a hub.
//
// Main thread only; no locks. The modal loops inside keep dispatching bus
// messages and control events. The hub's answers that arrive while a call
// of the script is under way (or waits for the user in one of its dialogs)
// wait until it has returned (WaitingAnswers): their callbacks never run
// inside another call. The script's message boxes are its dialogs too:
// shown one at a time once it is free, and the answers wait while one is
// open. A script that keeps opening dialogs is offered to be stopped
// (RepeatedDialogs), one that opens a dialog while the program is ending is
// stopped, and the dialog's close box ends the run whatever the script is
// doing between its dialogs.

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/object.h>
#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "admin/ChosenFiles.h"
#include "admin/RepeatedDialogs.h"
#include "admin/ScriptOutbox.h"
#include "admin/ShownText.h"
#include "admin/WaitingAnswers.h"
#include "core/HubLineSource.h"
#include "core/records/MessageBoxEvent.h"

class wxBookCtrlBase;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxItemContainer;
class wxItemContainerImmutable;
class wxRadioButton;
class wxStringTokenizer;
class wxTextCtrl;
class wxWindow;
class wxXmlNode;

namespace vnx::script {
class Engine;
template <typename T>
struct Nullable;
}  // namespace vnx::script

class ServerAdminController : public wxObject {
public:
    // The administration run: password prompt, deciphering and its check,
    // layout, script, wiring and the modal dialog. Returns when the dialog
    // has closed or the run ended early; reports nothing to the caller.
    // `package` is read only and stays the caller's.
    ServerAdminController(wxWindow* parent, const unsigned char* package, int packageSize,
                          uint32_t connectionId, const wxString& hubName);
    ~ServerAdminController() override;

    ServerAdminController(const ServerAdminController&) = delete;
    ServerAdminController& operator=(const ServerAdminController&) = delete;

    // --- Administration package and dialog (ServerAdminController.cpp) ---

    void bindRemoteExecResponse();
    // Wires the controls described below `node` of the loaded layout to the
    // four control handlers.
    void bindControlEvents(const wxXmlNode* node);
    void handleButtonClicked(wxCommandEvent& event);
    void handleRadioButtonClicked(wxCommandEvent& event);
    void handleChoiceSelected(wxCommandEvent& event);
    void handleCheckBoxClicked(wxCommandEvent& event);
    // The dialog's close (its title-bar box, or the script's Close) ends
    // the run; a script the close box interrupts in a row of dialogs is
    // stopped, and the user told.
    void handleDialogClose(wxCloseEvent& event);
    // A connection's record: the run's own that is no longer logged in
    // means its hub has gone.
    void handleConnectionChanged(wxThreadEvent& event);

    // --- Script engine set-up and function table (ServerAdminScript.cpp) ---

    // Creates the engine, registers the function table and runs the
    // package's script; false (logged) when there is no script or it fails.
    bool scriptDialogSetup();

    wxWindow* GetControl(const std::string& name);
    std::size_t SizeT(int value);
    wxString WxString(const std::string& text);  // the script's "wxString"
    wxCheckBox* CheckBox(const std::string& name);
    wxComboBox* ComboBox(const std::string& name);
    wxRadioButton* RadioButton(const std::string& name);
    wxButton* Button(const std::string& name);
    wxChoice* Choice(const std::string& name);
    wxTextCtrl* TextCtrl(const std::string& name);
    wxBookCtrlBase* Book(const std::string& name);
    std::string StdString(const wxString& text);
    int wxStringLen(const wxString& text);
    std::string SubStr(const std::string& text, int start, int count);
    std::unique_ptr<wxStringTokenizer> StringTokenizer(const std::string& text,
                                                       const std::string& delimiters);
    bool HasMoreTokens(wxStringTokenizer* tokenizer);
    wxString GetNextToken(wxStringTokenizer* tokenizer);
    void DeleteStringTokenizer(vnx::script::Nullable<wxStringTokenizer> tokenizer);
    std::string RemoveCRLFAndTrim(const std::string& text);
    void Clear(wxComboBox* comboBox);
    void Append(wxItemContainer* container, const wxString& item);
    void SetStringSelection(wxItemContainerImmutable* container, const wxString& item);
    std::string GetClientVersion();
    wxString GetValue(wxComboBox* comboBox);
    void SetLabel(wxButton* button, const std::string& label);

    // --- Remote execution and administrator password (ServerAdminRemote.cpp) ---

    void RemoteExec(const std::string& command, const std::string& callback,
                    const std::string& data);
    void RemoteExec(const std::string& command, const std::string& callback);
    void RemoteExec(const std::string& command);
    void SetAdminPassword(const std::string& newPassword);
    std::string GetAdminPassword();
    void handleRemoteExecResponse(wxThreadEvent& event);

    // --- Prompts, files and logging (ServerAdminServices.cpp) ---

    void ErrorMsgBox(const std::string& text);
    void InfoMsgBox(const std::string& text);
    bool YesNoMsgBox(const std::string& question);
    std::string GetTextInput(const std::string& message, const std::string& initialText);
    std::string ShowPopupMenu(const std::string& menuName);
    void log(const std::string& text);       // the script's "Log"
    void logError(const std::string& text);  // the script's "LogError"
    bool AppendFile(const std::string& path, const std::string& hexText);
    bool DeleteFile(const std::string& path);
    std::size_t GetFileSize(const std::string& path);
    std::string GetFileData(const std::string& path);
    std::string SelectFileForSave(const std::string& defaultFileName, const std::string& wildcard);
    std::string SelectFileForOpen(const std::string& wildcard);

private:
    // The administration run itself, step by step (the constructor's body).
    void run(const unsigned char* package, int packageSize, uint32_t connectionId,
             const wxString& hubName);
    // One element of the walk of bindControlEvents.
    void bindControl(const wxXmlNode* node);
    // Runs script code for one of the run's entry points (the set-up, a
    // control callback, a hub's answer): every error the script or the
    // engine raises, thrown script values included, is caught and handed to
    // `logFailure` with its message. A script stopped by one of the engine's
    // limits also ends the run, with a message to the user. True when `call`
    // returned normally.
    bool runScript(const std::function<void()>& call,
                   const std::function<void(const wxString& message)>& logFailure);
    // A limit ended the script: the user is told (once; not while the
    // program is ending), what it queued for the user and the hub's answers
    // waiting for it are dropped, the dialog ends, and nothing of the
    // script runs again.
    void stopScript(const wxString& why);
    void releaseEngine();
    // Whether the script can take a hub's answer or show a box now: no call
    // of it is under way, none of its boxes is open and it was not stopped.
    bool scriptFree() const;
    // A hub's answer, deciphered: run now when the script is free and no
    // earlier answer waits, else kept for later (WaitingAnswers).
    void takeAnswer(WaitingAnswers::Answer answer);
    // Calls the script function the answer names.
    void runAnswer(const WaitingAnswers::Answer& answer);
    // Before each dialog the script opens (the script's time already stands
    // still): while the program is ending, or when the user, asked because
    // the script keeps opening dialogs (with `ask`), chooses to stop it, the
    // script is stopped and the reason returned; null when the dialog may
    // open.
    const char* stopBeforeDialog(bool ask);
    // The same for a dialog a call of the script opens: a stop ends the call
    // with a LimitError; the dialog is not shown.
    void allowDialog();
    // The script's dialog closed; `answered` when the script got an answer.
    void dialogClosed(bool answered);
    // Shows one of the script's boxes (ScriptOutbox), queued by the call
    // `tag`: the first box of a call counts as a dialog of its own, the
    // others of the same call go with it.
    void showBox(const MessageBoxEvent& box, std::uint64_t tag);
    // The user clicked or chose on the administration dialog.
    void userActed();
    // What the script hands the toolkit, cut to `limit` characters, or as
    // a multi-line field's text (ShownText.h); the first text of a run that
    // is cut is logged, naming the script's `function`.
    wxString shown(const std::string& bytes, ScriptEncoding encoding, std::size_t limit,
                   const char* function);
    wxString shown(const wxString& text, std::size_t limit, const char* function);
    wxString shownPage(const wxString& text, const char* function);
    void noteCut(const char* function);
    // The user acted (a click, a choice): the callbacks of the hub's answers
    // that follow get the whole shared budget again.
    void refillAnswerTime();
    // The dialog tells that its hub has gone, and its controls that call
    // the script go off.
    void showHubGone();

    std::unique_ptr<vnx::script::Engine> engine;  // null until the script set-up makes it
    wxDialog dialog;                              // filled from the package's "mainDialog"
    uint32_t connectionId = 0;                    // set once the package deciphered
    wxString shownHubName;                        // printable and cut, for the user's questions
    wxString adminPassword;                       // as typed; wiped when replaced or destroyed
    bool memoryFileAdded = false;                 // "ServerAdmin.xrc" is in the memory file system
    bool xrcLoaded = false;                       // "memory:ServerAdmin.xrc" is loaded
    wxWindow* parent = nullptr;                   // the main window's frame, not owned

    // Files the user chose in this run through the two file dialogs: the
    // only ones the script may read (chosen to open) or append to and delete
    // (chosen to save).
    ChosenFiles chosenFiles;
    // The hub, for the lines its script makes the client log again and
    // again (held to a few a period, HubLineLimiter).
    HubLineSource lineSource;
    // Boxes, requests and log lines of the script, bounded (ScriptOutbox).
    ScriptOutbox outbox{
        [this] { return scriptFree(); },
        [this](const MessageBoxEvent& box, std::uint64_t tag) { showBox(box, tag); }};
    bool stopped = false;  // a limit ended the script
    int scriptDepth = 0;   // calls into the script under way (they nest)
    bool boxOpen = false;  // a box of the script (or the question before it) is open
    // Calls into the script so far, the one under way, and the one that
    // queued the box shown last (0: none).
    std::uint64_t calls = 0;
    std::uint64_t currentCall = 0;
    std::uint64_t lastBoxCall = 0;
    bool textCutLogged = false;  // a text of the script was cut, and logged
    // What is left of the time the callbacks of the hub's answers share
    // (the script's time per call, "/Admin/ScriptMaxMilliseconds", from the
    // set-up or the user's last action on). Time waiting for the user
    // does not count.
    std::chrono::steady_clock::duration answerTimeLeft{0};
    // The hub's answers that came while the script was busy.
    WaitingAnswers waitingAnswers{
        [this] { return scriptFree(); },
        [this](const WaitingAnswers::Answer& answer) { runAnswer(answer); }};
    // The script's dialogs, one soon after the other.
    RepeatedDialogs repeatedDialogs;

    // The connection of the hub that sent the package (`connectionId` is
    // set only once the package has deciphered), whether it has ended (and
    // the hub's name then), and whether the dialog is wired and can tell so.
    uint32_t packageConnection = 0;
    bool hubGone = false;
    wxString goneHubName;  // as the log names hubs
    bool dialogWired = false;

    static ServerAdminController* activeRun;
};
