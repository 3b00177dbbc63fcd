#pragma once
// Channel peers made of plain system calls, for what the client never does:
// exact byte counts, requests that break the rules, scripts writing the FIFO.

#include <string>

#include "control/UniqueFd.h"

namespace control_testing {

struct RawReply {
    bool connected = false;
    std::string bytes;  // everything received until the server closed
};

// A blocking connection to the socket (invalid when it fails).
UniqueFd connectRawSocket(const std::string& path);

// Connects, sends the bytes as they are and reads until the end of the stream.
RawReply rawSocketExchange(const std::string& path, const std::string& bytes);

// What a shell script does: write the request FIFO and close it, then open
// the reply FIFO and read up to and including the 0x01 (at most 20 s).
std::string scriptFifoExchange(const std::string& requestPath, const std::string& responsePath,
                               const std::string& bytes);

}  // namespace control_testing
