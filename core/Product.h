#pragma once
// The program's own name and version, as the user, the hubs and the control
// channel see them. The version comes from the build (CMakeLists.txt).

#include "core/ProductVersion.h"

constexpr const char* PROGRAM_TITLE = "Varnexa Manager";
constexpr const char* CLIENT_VERSION = VNX_PRODUCT_VERSION;
