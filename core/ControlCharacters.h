#pragma once
// Hub-supplied text (names, products, serial numbers) may hold any character.
// Before such text reaches a log line it is made printable, so a hub cannot
// forge log lines or send escape sequences to a terminal.

#include <wx/string.h>

// Every control character (C0, DEL and C1) becomes "?"; all else is kept.
wxString replaceControlCharacters(const wxString& text);

// Whether the text holds a control character (C0, DEL or C1).
bool hasControlCharacters(const wxString& text);
