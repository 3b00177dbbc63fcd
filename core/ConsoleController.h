#pragma once
// The daemon's controller. There is no window: messages meant for a message
// box are written to the log (those of a hub a few a minute, then counted:
// HubLineLimiter), a refresh request makes every hub finder look again,
// questions are answered yes and password requests get no answer.

#include "core/Bus.h"
#include "core/Controller.h"
#include "core/HubLineKind.h"

class ConsoleController : public Controller {
public:
    // Binds its handlers on the application object.
    ConsoleController(const wxString& logTarget, Application* application, bool adminMode);

    void start() override {}
    // Unbinds its handlers.
    void stop() override;

    // Logs the question with the answer nobody can give and answers wxYES.
    int askQuestion(const wxString& text, long style) override;
    // Logs the request with the answer nobody can give and answers nothing.
    bool askPassword(const wxString& prompt, wxString* answer) override;

private:
    void handleDisplaySingleMessageBox(wxThreadEvent& event);
    void handleDisplayCoalescableMessageBox(wxThreadEvent& event);
    void handleRefresh(wxThreadEvent& event);
    void logMessageBox(const wxThreadEvent& event, HubLineKind kind);

    BusBindings bindings_;
};
