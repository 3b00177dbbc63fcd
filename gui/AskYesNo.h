#pragma once
// The one yes/no question of the window: the core's questions (quit while
// devices are in use, debug mode, ignore a device), the window's own (hide a
// hub in use) and an administration script's all reach the user here.
//
// Every question starts on No, whoever asks: the keyboard starts on the No
// button, which is also the default, so a Return typed at once keeps things
// as they are; a yes takes a choice of its own (the Yes button, Alt+Y).
// Only the Yes button answers yes. No, Escape, the title bar's close button
// and a box the shut-down ends all answer no. (The toolkit's box takes
// Escape and the close button for its affirmative button when it has no
// Cancel button: for these questions that would be Yes.) The buttons speak
// the window's language, whatever the process's locale.
//
// The box is the toolkit's generic one (MessageBoxDialog.h), so the window's
// tracker of modal dialogs can end it at shut-down; a long text scrolls in
// a field within it. Main thread only; it runs a modal loop.

#include <wx/string.h>

class wxWindow;

// `style`: the icon; the Yes and No buttons and the default (No) are the
// box's own. The caption is the program's title. Without a parent the box
// stands over the application's top window.
bool askYesNo(const wxString& text, long style, wxWindow* parent);
