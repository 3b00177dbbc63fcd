#include "core/Language.h"

// Placeholder until the language table lands: every lookup yields the key.
wxString getResource(const wxString&) { return wxString(); }
void setLanguage(const wxString&) {}
wxString getLanguageString(const wxString& key) { return key; }
wxString translateLanguageKeys(const wxString& text) { return text; }
