#pragma once
// The daemon's parts that reach hubs and the USB driver live in the
// connections library (ConnectionsEntry.h), so that a command, which only
// talks to a running instance, never maps OpenSSL, avahi and lz4 and never
// spends its start relocating them.

#include "app/ConnectionsEntry.h"

// Opens the library and returns its entry; on failure writes which file
// could not be loaded and why to standard error and returns null. The
// library is kept open to the end of the process.
ConsoleComponentsEntry loadConnectionsLibrary();
