#pragma once
// The user-interface side of the process: the window's controller or, in
// the daemon, the console controller. LocalApplication makes exactly one
// during start, starts it last and stops and deletes it at the final
// shut-down.

#include <wx/event.h>
#include <wx/string.h>

#include <functional>

#include "core/records/MessageBoxEvent.h"

class Application;

class Controller : public wxEvtHandler {
public:
    // `logTarget`: the -l value or the default log file's path.
    Controller(const wxString& logTarget, Application* application, bool adminMode);
    ~Controller() override;

    virtual void start() = 0;
    virtual void stop() = 0;

    // The core's yes/no questions reach the user here, so the daemon (and a
    // test) can answer without a window. Returns the toolkit's answer code
    // (wxYES, wxNO); `style` already holds the buttons.
    virtual int askQuestion(const wxString& text, long style) = 0;

    // A worker's password request (the client key's pass phrase) reaches the
    // user here. True with the text the user confirmed; false when nobody
    // answered or the user cancelled.
    virtual bool askPassword(const wxString& prompt, wxString* answer) = 0;

    // A message box whose closing the caller waits for (an administration
    // script's): the window shows it modally and returns once the user has
    // closed it. Any other controller hands it to the bus as
    // EVT_DISPLAY_SINGLE_MESSAGE_BOX and returns at once.
    virtual void showMessage(const MessageBoxEvent& box);

    // The final shut-down asks this before it stops and deletes the
    // controller. A window may be inside a modal dialog whose handler lies
    // below the caller on the stack: it then ends its dialogs, opens no new
    // ones, returns false and calls `resume` from the main loop once the last
    // of them has returned. True: stop and delete may follow at once.
    virtual bool readyToStop(const std::function<void()>& resume) { return true; }

protected:
    wxString logTarget;
    Application* application;  // not owned
    bool adminMode;
};
