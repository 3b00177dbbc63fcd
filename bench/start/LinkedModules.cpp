// The start as it was before the window and the connections became
// libraries of their own: their code linked into the executable with every
// toolkit library, OpenSSL, avahi and lz4, so the process maps them all
// whatever its role. Built only for the start bench, beside the real
// executable, from the same main.
#include "app/ConnectionsLibrary.h"
#include "app/WindowModule.h"

WindowApplicationFactory loadWindowModule() {
    return &vnxCreateWindowApplication;
}

ConsoleComponentsEntry loadConnectionsLibrary() {
    return &vnxConsoleComponents;
}
