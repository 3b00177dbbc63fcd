#pragma once
// Hub-supplied text (names, products, serial numbers) may hold any character.
// Before such text reaches a log line, a listing, the client state or the
// window it is made printable, so a hub cannot forge log lines, send escape
// sequences to a terminal, or make a name read backwards ("evil" shown as
// "live") with the characters that reorder text.

#include <wx/string.h>

// Every control character (C0, DEL and C1) and every bidirectional
// formatting character (the marks U+200E and U+200F, the embeddings and
// overrides U+202A to U+202E, the isolates U+2066 to U+2069) becomes "?";
// all else is kept.
wxString replaceControlCharacters(const wxString& text);

// Whether replaceControlCharacters would change the text.
bool hasCharactersToReplace(const wxString& text);

// Whether the text holds a control character (C0, DEL or C1). The
// bidirectional formatting characters break no line and are not counted.
bool hasControlCharacters(const wxString& text);
