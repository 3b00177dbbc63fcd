#pragma once
// The parts of the process below the window, as LocalApplication makes
// them: the control channel, the hub connections and the USB driver. All
// that a command and the daemon need; the executable holds them.

#include "core/AppComponents.h"

// Every part but the window's controller, which is left empty.
AppComponents consoleComponents();
