#pragma once
// The window's code is not part of the executable: a command and the daemon
// never map the desktop toolkit's GUI libraries, which would cost them most
// of their start-up time and memory. The window and the service front-end
// open the window module (WindowEntry.h) before the toolkit starts.

#include "app/WindowEntry.h"

// Opens the module and returns its entry; on failure writes which file could
// not be loaded and why to standard error and returns null. The module is
// kept open to the end of the process.
WindowApplicationFactory loadWindowModule();
