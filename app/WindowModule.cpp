/*
 * Finds the window module's entry and casts it to the factory type.
 */
#include "app/WindowModule.h"

#include "app/ModuleFile.h"

WindowApplicationFactory loadWindowModule() {
    return reinterpret_cast<WindowApplicationFactory>(
        loadModuleEntry(VNX_WINDOW_MODULE, kWindowEntryName, "window module"));
}
