#pragma once
// The parts of the process below the window, as LocalApplication makes
// them: the control channel, the hub connections and the USB driver. All
// that the daemon needs; the connections library holds them (a command
// needs only the control channel's client).

#include "core/AppComponents.h"

// Every part but the window's controller, which is left empty.
AppComponents consoleComponents();
