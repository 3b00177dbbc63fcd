#pragma once
// The user-interface side of the process: the window's controller or, in
// the daemon, the console controller. LocalApplication makes exactly one
// during start, starts it last and stops and deletes it at the final
// shut-down.

#include <wx/event.h>
#include <wx/string.h>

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

protected:
    wxString logTarget;
    Application* application;  // not owned
    bool adminMode;
};
