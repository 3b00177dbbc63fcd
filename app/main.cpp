// Process entry of vnxmanager: one executable that is the window manager,
// the console daemon (-n) and the command-line controller of a running
// instance (-t, or trailing command words).
#include <malloc.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/ConnectionsLibrary.h"
#include "app/ConsoleApplication.h"
#include "app/WindowModule.h"
#include "control/IPCClient.h"
#include "core/BestOutput.h"
#include "core/ConsoleCommandLine.h"
#include "core/PlatformInfo.h"
#include "core/ProcessExitCode.h"
#include "core/ThreadBudget.h"
#include "core/records/LargeBlock.h"

namespace {

// Read only by createApplication.
bool consoleFlag = false;
bool serviceFlag = false;
// The window module's entry; loaded only when the command line needs the
// window.
WindowApplicationFactory windowFactory = nullptr;
// The connections library's entry; loaded for every console run that may
// start an instance (the daemon), never for a control command or the help.
ConsoleComponentsEntry consoleParts = nullptr;

// A control command only sends its request: the start that uses the other
// parts never runs in its process.
AppComponents commandComponents() {
    AppComponents components;
    components.sendRequest = [](const wxString& request) { return sendIPCRequest(request); };
    return components;
}

}  // namespace

// The toolkit's application factory. Only a command line that needs the
// window gets the window class, so no console run needs a display.
wxAppConsole* createApplication() {
    if (consoleFlag) {
        auto* app = new ConsoleApplication;
        if (consoleParts)
            consoleParts(&app->components);
        else
            app->components = commandComponents();
        return app;
    }
    return windowFactory(serviceFlag);
}

static wxAppInitializer vnxApplicationInitializer(&createApplication);

int main(int argc, char** argv) {
    // Blocks of kLargeBlockBytes and more are mapped for themselves and go
    // back to the system when they are freed. Left to itself, the C library
    // raises this threshold once such a block is freed and serves later ones
    // from its heaps, which keep what is freed: forty hubs sending messages
    // of megabytes left the daemon hundreds of megabytes larger.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    // Under a limit on the address space, the heaps the C library makes for
    // threads that allocate at once get no more than their share of it: 200
    // hubs' threads had them take 4 GiB, and a 4 GiB limit ended the window.
    rlimit addressSpace{RLIM_INFINITY, RLIM_INFINITY};
    getrlimit(RLIMIT_AS, &addressSpace);
    if (const int arenas =
            ThreadBudget::heapArenasFor(addressSpace, std::thread::hardware_concurrency());
        arenas > 0) {
        mallopt(M_ARENA_MAX, arenas);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    detectPlatform();
    consoleFlag = isConsoleCommandLine(argc, argv);
    serviceFlag = isServiceGuiCommandLine(argc, argv);
    // Before the toolkit starts, so its GUI part is there when it does.
    if (!consoleFlag) {
        windowFactory = loadWindowModule();
        if (!windowFactory)
            return EXIT_CODE_FAILED;
    } else if (!isControlCommandLine(argc, argv)) {
        consoleParts = loadConnectionsLibrary();
        if (!consoleParts)
            return EXIT_CODE_FAILED;
    }
    wxMessageOutput::Set(new BestOutput);
    wxEntry(argc, argv);
    if (!toolkitStarted())
        return EXIT_CODE_FAILED;
    return processExitCode();
}
