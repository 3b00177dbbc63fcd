#pragma once
// How the core asks the user something: a yes/no question or a password.
// The window shows dialogs; the daemon has nobody to ask and answers at once,
// so no request ever waits for an answer that cannot come.

#include <wx/string.h>

class UserPrompter {
public:
    virtual ~UserPrompter() = default;

    // The toolkit's answer code: wxYES or wxNO. `style` is the toolkit's
    // message-box style (icon); the Yes and No buttons are added.
    virtual int askQuestion(const wxString& text, long style) = 0;

    // True with the text the user confirmed; false when nobody answered or
    // the user cancelled.
    virtual bool askPassword(const wxString& prompt, wxString* answer) = 0;
};
