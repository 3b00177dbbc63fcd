#pragma once
// The entry of the window module: the one function the executable looks up
// after it has opened the module, by the name kWindowEntryName. The module
// holds the window, the service front-end and the hub administration; it
// takes every part below them from the executable (core, control channel)
// and from the connections library it is linked to (hub connections, USB
// driver), so each of those exists once in the process.

class wxAppConsole;

// The toolkit's application object of the window, or of the service
// front-end (--service-gui) when serviceGui is set. Called by the toolkit's
// application factory, inside wxEntry.
using WindowApplicationFactory = wxAppConsole* (*)(bool serviceGui);

constexpr const char* kWindowEntryName = "vnxCreateWindowApplication";

extern "C" wxAppConsole* vnxCreateWindowApplication(bool serviceGui);
