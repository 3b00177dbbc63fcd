#pragma once
// Language-table texts that the window uses as printf formats. A translation
// whose placeholders differ from the English text's would make the formatting
// read arguments that were never passed, so each such text is checked once,
// where it is read, and replaced by its English form when it does not fit.

#include <wx/string.h>

// The conversions of a printf format, in order, one letter each: "d" for an
// integer (d, i), "u" for an unsigned integer (u, x, X, o), "s" for a text,
// "f" for a floating-point number (f, e, g and their capitals), "c" for a
// character. "%%" is no conversion. False (and `out` unspecified) when the
// text holds a conversion of any other kind, a length modifier, a positional
// or "*" argument, or a lone "%" at its end.
bool formatConversions(const wxString& format, wxString* out);

// The language text of `key` when its conversions are exactly `conversions`
// (as formatConversions writes them); otherwise `fallback`, with a warning in
// the log naming the key.
wxString checkedLanguageFormat(const wxString& key, const wxString& conversions,
                               const wxString& fallback);

// The language text of a button label (the layout's form: "_" marks the
// mnemonic, "__" is an underscore) in the toolkit's form for a label set in
// code ("&" marks the mnemonic, "&&" is an ampersand).
wxString buttonLabel(const wxString& key);
