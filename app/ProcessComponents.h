#pragma once
// The composition of the process: how LocalApplication makes the parts that
// live above the core (the control channel, the window, the USB driver).

#include "core/AppComponents.h"

AppComponents processComponents();
