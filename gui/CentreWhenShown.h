#pragma once
// Keeps a window of the program centred on the window it belongs to each
// time it comes on screen. Centring before the window is shown is not
// enough: the toolkit asks for the position without telling the desktop's
// window manager that it is wanted, and the manager may then place the new
// window where it likes (its top left corner, say). Once the window is on
// screen it is centred again, which every window manager honours, and again
// whenever its size changes or the manager moves it while placing and
// framing it; a window the user has moved or resized stays where and as
// they left it until it is hidden, whatever the program changes in it. The
// user's changes are told from the program's own: a place or a size the
// program did not ask for, beyond the manager's frame, is the user's.
//
// Main thread only; the binding lasts as long as the window.

class wxTopLevelWindow;

void centreWhenShown(wxTopLevelWindow* window);

// Whether the user has moved or resized the window, kept centred by
// centreWhenShown, since it came on screen: then the program neither moves
// nor resizes it.
bool placedByUser(wxTopLevelWindow* window);

// Centres the window on the window it belongs to now, where both are on the
// screen (not where the toolkit last believed them to be); on the screen
// when it belongs to none.
void centreOnItsParent(wxTopLevelWindow* window);
