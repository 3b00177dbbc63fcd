#pragma once
// The replies of the control channel that more than one command gives, in
// one place. The two spellings of the address error are both the system's
// own: each command keeps the one it has always answered with. A reply that
// only one command gives stays with that command.

namespace replies {
constexpr const char* OK = "OK";
// A bare failure (the certificate commands).
constexpr const char* BARE_ERROR = "ERROR";
// A use or release whose acknowledgement did not come in time.
constexpr const char* FAILED = "FAILED";
constexpr const char* UNKNOWN_REQUEST = "ERROR: Unknown IPC request";
constexpr const char* INVALID_ADDRESS = "ERROR: Invalid address";
constexpr const char* INVALID_ADDRESS_LOWER = "ERROR: invalid address";
constexpr const char* NO_ACCESS = "ERROR: Invalid access for action";
}  // namespace replies
