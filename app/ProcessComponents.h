#pragma once
// The composition of the process: how LocalApplication makes the parts that
// live above the core (the control channel, the window, the USB driver).
// This is the window's side; consoleComponents() holds the rest.

#include "core/AppComponents.h"

// Every part, the window's controller included.
AppComponents processComponents();
