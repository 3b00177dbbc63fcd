#pragma once
// Ctrl+A in a dialog selects the whole text of the focused text field, and of
// that field only. The display keeps one selection: selecting the text of
// several fields at once leaves the focused one without a selection, and the
// next key typed would land in front of its text instead of replacing it.
//
// Main thread only.

class wxKeyEvent;

// For a dialog's key hook: true when the key is Ctrl+A in a text field and
// that field's text is now selected (the key is then consumed); false for
// any other key, or when no text field has the focus.
bool selectAllOfFocusedField(const wxKeyEvent& event);
