#pragma once
// The built-in files and the language table.

#include <wx/string.h>

// The built-in file of that name: "language.txt" decoded from UTF-8, every
// other file one character per byte (ISO-8859-1), so converting back gives the
// exact bytes. An unknown name gives an empty text.
wxString getResource(const wxString& name);

// Makes a section of the language table ("EN-US", "FR-FR", ...) current.
void setLanguage(const wxString& section);

// The text of a key in the current section; falls back to EN-US, then to the
// key itself. A backslash followed by n becomes a line break.
wxString getLanguageString(const wxString& key);

// The text (an XML document: the window layout) with every whole key of the
// current section replaced by its text, trimmed and XML-escaped. Backslash-n
// stays as written; the layout loader reads it itself.
wxString translateLanguageKeys(const wxString& text);
