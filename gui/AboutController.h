#pragma once
// The About dialog: the program title and the client version. Built on the
// stack by the window's EVT_SHOW_ABOUT handler; the dialog runs modally
// inside the constructor. Main thread only.

#include <wx/dialog.h>
#include <wx/object.h>

struct WindowLookup;

class AboutController : public wxObject {
public:
    // Shows "aboutDialog" modally with `parent`; returns when it is closed.
    explicit AboutController(wxWindow* parent);
    ~AboutController() override;

    AboutController(const AboutController&) = delete;
    AboutController& operator=(const AboutController&) = delete;

    // What the dialog finds in the layout and the size it gives it.
    static WindowLookup layoutLookup();

private:
    wxDialog dialog;
};
