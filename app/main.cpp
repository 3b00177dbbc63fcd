// Process entry of vnxmanager: one executable that is the window manager,
// the console daemon (-n) and the command-line controller of a running
// instance (-t, or trailing command words).
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <ctime>

#include "app/ConsoleApplication.h"
#include "app/GUIApplication.h"
#include "app/ProcessComponents.h"
#include "app/ServiceGUIApplication.h"
#include "core/BestOutput.h"
#include "core/ConsoleCommandLine.h"
#include "core/PlatformInfo.h"
#include "core/ProcessExitCode.h"

namespace {

// Read only by createApplication.
bool consoleFlag = false;
bool serviceFlag = false;

template <class Shell>
Shell* makeShell() {
    auto* app = new Shell;
    app->components = processComponents();
    return app;
}

}  // namespace

// The toolkit's application factory. Only a command line that needs the
// window gets the window class, so no console run needs a display.
wxAppConsole* createApplication() {
    if (consoleFlag)
        return makeShell<ConsoleApplication>();
    if (serviceFlag)
        return new ServiceGUIApplication;
    GUIApplication* window = makeShell<GUIApplication>();
    window->components.showStartFailure = &GUIApplication::showStartFailure;
    return window;
}

static wxAppInitializer vnxApplicationInitializer(&createApplication);

int main(int argc, char** argv) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    detectPlatform();
    consoleFlag = isConsoleCommandLine(argc, argv);
    serviceFlag = isServiceGuiCommandLine(argc, argv);
    wxMessageOutput::Set(new BestOutput);
    wxEntry(argc, argv);
    if (!toolkitStarted())
        return EXIT_CODE_FAILED;
    return processExitCode();
}
