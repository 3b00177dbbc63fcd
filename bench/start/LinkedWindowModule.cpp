// The start as it was before the window became a module: the window's code
// linked into the executable with every toolkit library, so the process
// maps them all whatever its role. Built only for the start bench, beside
// the real executable, from the same main.
#include "app/WindowModule.h"

WindowApplicationFactory loadWindowModule() {
    return &vnxCreateWindowApplication;
}
