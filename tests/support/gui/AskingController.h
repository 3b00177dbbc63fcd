#pragma once
// The process's controller as far as the user's questions go, for tests that
// run a part of the window (an administration run) without the whole window
// as the process's controller: yes/no questions are the window's own box,
// and nobody gives a password.

#include <wx/defs.h>

#include "core/Controller.h"
#include "gui/AskYesNo.h"

namespace testing_support {

class AskingController : public Controller {
public:
    AskingController() : Controller(wxString(), nullptr, false) {}
    void start() override {}
    void stop() override {}
    int askQuestion(const wxString& text, long style) override {
        return askYesNo(text, style, nullptr) ? wxYES : wxNO;
    }
    bool askPassword(const wxString&, wxString*) override { return false; }
};

}  // namespace testing_support
