#pragma once
// The console variants (daemon, control command): the toolkit's console
// application and its console main loop; no display is needed.

#include <wx/app.h>

#include "app/ApplicationShell.h"

class ConsoleApplication : public ApplicationShell<wxAppConsole> {};
