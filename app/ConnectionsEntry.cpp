/*
 * Exports the library's entry, which fills the caller's components with consoleComponents().
 */
#include "app/ConnectionsEntry.h"

#include "app/ConsoleComponents.h"

extern "C" __attribute__((visibility("default"))) void vnxConsoleComponents(
    AppComponents* components) {
    *components = consoleComponents();
}
