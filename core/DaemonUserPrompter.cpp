/*
 * Answers prompts with no terminal or window: each question is logged and gets wxYES, and each
 * password request is logged and gets false.
 */
#include "core/DaemonUserPrompter.h"

#include <wx/defs.h>
#include <wx/log.h>

int DaemonUserPrompter::askQuestion(const wxString& text, long) {
    wxLogMessage("%s -> defaulting to YES because Manager is running as a service", text);
    return wxYES;
}

bool DaemonUserPrompter::askPassword(const wxString& prompt, wxString*) {
    wxLogMessage("%s -> no password given because Manager is running as a service", prompt);
    return false;
}
