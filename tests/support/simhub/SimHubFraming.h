#pragma once
// The hub's side of the frame format, written apart from the client's
// Transport so that a fault in one is not mirrored by the other.

#include <cstdint>
#include <string>

#include "hub/ProtocolMsg.h"

namespace simhub {

// One frame: the 8-byte header and the message, LZ4-compressed when it is
// longer than compressAbove and the block comes out smaller.
std::string frameMessage(const ProtocolMsg* msg, uint32_t compressAbove);
// A frame with the given header values followed by body exactly as given.
std::string rawFrame(uint32_t compressedSize, uint32_t uncompressedSize, const std::string& body);

// Splits a byte stream into messages.
class SimFrameParser {
public:
    enum class Result { NeedMore, Message, Bad };

    void append(const char* data, size_t size);
    // Message: *out holds the next message. Bad: *why tells what was wrong;
    // the stream is unusable from there on.
    Result next(ProtocolMsgPtr* out, std::string* why);

private:
    std::string buffer;
    size_t offset = 0;
};

}  // namespace simhub
