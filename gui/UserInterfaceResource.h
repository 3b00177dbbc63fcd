#pragma once
// The window layout built into the program ("UserInterface.xrc"), loaded into
// the toolkit's resource set so that frames, dialogs and menus can be made
// from it by name. The window loads it through here, and so do the tests of
// its dialogs. Main thread only.

// The layout's name among the built-in files.
inline constexpr const char* kUserInterfaceFile = "UserInterface.xrc";

// Registers the toolkit's resource and image handlers, translates the layout
// into the current language (`translateLanguageKeys`) and loads it through the
// in-memory file system, together with the images it names ("usb.png",
// "question-mark-48.png" as "memory:<name>"). Loading again after a success
// does nothing. False, with an error logged, when the layout cannot be loaded.
bool loadUserInterfaceResource();

// Removes the layout from the resource set and the in-memory file system, so
// that the next load translates it again (another language, tests).
void unloadUserInterfaceResource();
