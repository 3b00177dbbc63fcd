#pragma once
// The parts of the process that LocalApplication starts but that live in
// higher layers (the control channel, the window, the USB driver): the
// executable says how to make each, so the core depends on none of them.
// An empty entry means the part is not available (as in unit tests of the
// core); what LocalApplication then does is said at each entry.

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>

#include "core/Result.h"

class Application;
class ClientDriver;
class Controller;
class ControlServer;
class HubConnections;
class LocalApplication;

struct AppComponents {
    // One request to the running instance over the control channel: its
    // reply when one came, else why none came. Empty: no instance is ever
    // found.
    std::function<Result<wxString>(const wxString& request)> sendRequest;

    // The control channel's server (not started). Empty: the channel cannot
    // be started.
    std::function<std::unique_ptr<ControlServer>(Application* application, bool daemon)>
        makeIpcServer;

    // The window's controller, or null when the window cannot be built.
    // Empty: the window variant cannot start.
    std::function<std::unique_ptr<Controller>(const wxString& logTarget, Application* application,
                                              bool adminMode)>
        makeWindowController;

    // The connection manager, made after the controller and running at once
    // (finders, refresh, connections). clientDriverRef is the application's
    // driver slot, read by the connections at every hand-over. Empty: no hub
    // is ever connected, and the shut-down chain passes straight through the
    // manager's place.
    std::function<std::unique_ptr<HubConnections>(Application* application,
                                                  std::atomic<ClientDriver*>* clientDriverRef)>
        makeConnectionManager;

    // The client driver (not started). Empty: no driver can be made.
    std::function<std::unique_ptr<ClientDriver>(Application* application, bool daemon)>
        makeClientDriver;

    // The kernel driver check at start: whether to check, the check (which
    // loads the driver when it is missing) and the text shown when it fails.
    // Empty shouldPreloadDriver: no check.
    std::function<bool()> shouldPreloadDriver;
    std::function<bool(LocalApplication* application)> preloadDriver;
    std::function<wxString()> getPreloadErrorText;

    // Shows why the window variant cannot start, to a user who may have no
    // terminal (started from a desktop launcher); returns once it is read.
    // The text is printed as well. Empty: only printed.
    std::function<void(const wxString& text)> showStartFailure;
};
