#pragma once
// Writes a whole byte string to a file descriptor, going on after short
// writes and interrupted calls.

#include <string>

// False when a write fails (errno tells why) or writes nothing.
bool writeAll(int fd, const std::string& bytes);
