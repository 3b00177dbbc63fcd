#pragma once
// The program's own name and version, as the user, the hubs and the control
// channel see them.

constexpr const char* PROGRAM_TITLE = "Varnexa Manager";
constexpr const char* CLIENT_VERSION = "3.1.20.1";
