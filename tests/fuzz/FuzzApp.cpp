/*
 * Sets up the process-wide toolkit console application. On first use it also makes a
 * LocalApplication whose HOME is a fresh temporary folder. At exit, the model is stopped, the bus
 * emptied, the application deleted and the folder removed, in that order.
 */
#include "tests/fuzz/FuzzApp.h"

#include <sys/stat.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>

#include "core/ClientDriverSlot.h"
#include "core/LocalApplication.h"

namespace fuzzing {

namespace {

// A driver slot that always claims a driver is present, with no devices attached.
struct NoDriver : ClientDriverSlot {
    bool ensureClientDriver() override { return true; }
    unsigned getAttachedDeviceCount() override { return 0; }
};

std::string sandboxPath;
std::string homePath;
std::unique_ptr<LocalApplication> app;
NoDriver driver;

// At exit: the model stopped and the private HOME removed.
void endModelApplication() {
    app->stopModel();
    pumpBus();
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(sandboxPath, ignored);
}

}  // namespace

void startConsoleApp(int* argc, char*** argv) {
    wxApp::SetInstance(new wxAppConsole);
    // The toolkit sees the program's name only: the rest belongs to the
    // fuzzing engine or the replay.
    static char* programOnly[] = {(*argv)[0], nullptr};
    int one = 1;
    // Any failure to start the toolkit ends the process.
    if (!wxEntryStart(one, programOnly) || !wxTheApp->CallOnInit())
        std::abort();
    wxLog::EnableLogging(false);
}

void pumpBus() {
    // At most 100 rounds, so events that keep posting more events cannot loop forever.
    for (int i = 0; i < 100 && wxTheApp->HasPendingEvents(); ++i)
        wxTheApp->ProcessPendingEvents();
}

LocalApplication& modelApplication(std::string* sandbox, std::string* home) {
    if (!app) {
        // mkdtemp replaces the XXXXXX in place with a unique suffix.
        char pattern[] = "/tmp/vnx-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        sandboxPath = pattern;
        homePath = sandboxPath + "/home";
        if (mkdir(homePath.c_str(), 0700) != 0)
            std::abort();
        setenv("HOME", homePath.c_str(), 1);
        app = std::make_unique<LocalApplication>(wxTheApp);
        app->configPath = wxString::FromUTF8(homePath + "/vnx.ini");
        app->initializeAndLoadConfig();
        // The model gets the fake driver and a manual clock before its events are bound, and the
        // bus is then emptied of whatever binding posted.
        app->clientModel().seams().driver = &driver;
        app->clientModel().delays().useManualClock();
        app->bindModelEvents();
        pumpBus();
        std::atexit(endModelApplication);
    }
    *sandbox = sandboxPath;
    *home = homePath;
    return *app;
}

}  // namespace fuzzing
