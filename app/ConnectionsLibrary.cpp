/*
 * Returns the connections library's exported entry, or null when loading fails.
 */
#include "app/ConnectionsLibrary.h"

#include "app/ModuleFile.h"

ConsoleComponentsEntry loadConnectionsLibrary() {
    return reinterpret_cast<ConsoleComponentsEntry>(loadModuleEntry(
        VNX_CONNECTIONS_LIBRARY, kConsoleComponentsEntryName, "connections library"));
}
