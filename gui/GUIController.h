#pragma once
// The window variant's controller: the main window loaded from the built-in
// layout, message boxes for the core's messages, and the questions the core
// asks. Closing the window asks the application to exit (with the question
// while devices are in use).

#include "core/Bus.h"
#include "core/Controller.h"

class wxCloseEvent;
class wxFrame;

class GUIController : public Controller {
public:
    // Loads the window (not shown yet) and binds the bus handlers.
    GUIController(const wxString& logTarget, Application* application, bool adminMode);
    ~GUIController() override;

    // False when the window could not be loaded; such a controller must not
    // be started.
    bool hasFrame() const { return frame_ != nullptr; }

    // Shows the window, iconized when the process starts minimized or
    // "/General/AutoMinimize" is set.
    void start() override;
    // Unbinds the handlers and destroys the window.
    void stop() override;

    int askQuestion(const wxString& text, long style) override;

private:
    static bool loadLayout();
    void handleMessageBox(wxThreadEvent& event);
    void handleShowMainWindow(wxThreadEvent& event);
    void handleRefresh(wxThreadEvent& event);
    void handleFrameClose(wxCloseEvent& event);

    wxFrame* frame_ = nullptr;
    BusBindings bindings_;
};
