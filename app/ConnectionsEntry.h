#pragma once
// The entry of the connections library (vnxmanager-connections.so): the
// parts of the process that reach hubs and the USB driver, with the
// libraries only they use (TLS, mDNS, compression). The daemon opens it at
// start and the window module is linked to it; a command never loads it.
// It takes core and the control channel from the executable, so each of
// their globals exists once in the process.

struct AppComponents;

// Fills `components` with every part below the window (consoleComponents()).
using ConsoleComponentsEntry = void (*)(AppComponents* components);

constexpr const char* kConsoleComponentsEntryName = "vnxConsoleComponents";

extern "C" void vnxConsoleComponents(AppComponents* components);
