#pragma once
// Replies shared by the command families of the control channel. The two
// spellings of the address error are both the system's own: each command
// keeps the one it has always answered with.

namespace replies {
constexpr const char* OK = "OK";
constexpr const char* INVALID_ADDRESS = "ERROR: Invalid address";
constexpr const char* INVALID_ADDRESS_LOWER = "ERROR: invalid address";
constexpr const char* NO_ACCESS = "ERROR: Invalid access for action";
}  // namespace replies
