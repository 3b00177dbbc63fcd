#pragma once
// The daemon's answers: it runs without a window, so a question is logged and
// answered yes, and a password request is answered at once with nothing.

#include "core/UserPrompter.h"

class DaemonUserPrompter : public UserPrompter {
public:
    int askQuestion(const wxString& text, long style) override;
    bool askPassword(const wxString& prompt, wxString* answer) override;
};
