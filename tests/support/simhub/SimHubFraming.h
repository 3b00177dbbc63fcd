#pragma once
// The hub's side of the frame format, written apart from the client's
// Transport so that a fault in one is not mirrored by the other.

#include <cstdint>
#include <string>
#include <vector>

#include "hub/ProtocolMsg.h"

namespace simhub {

// One frame: the 8-byte header and the message, LZ4-compressed when it is
// longer than compressAbove and the block comes out smaller.
std::string frameMessage(const ProtocolMsg* msg, uint32_t compressAbove);
// A frame with the given header values followed by body exactly as given.
std::string rawFrame(uint32_t compressedSize, uint32_t uncompressedSize, const std::string& body);

// Splits a byte stream into messages. The stream's bytes are read straight
// into the parser (room, then filled), and a raw frame's message is handed
// out where it lies, so a transfer's data is not copied on the way.
class SimFrameParser {
public:
    enum class Step { NeedMore, Message, Bad };

    // Room for up to `size` more bytes behind what is held; fill some of it
    // and hand the count to filled. Moves what is held, so it invalidates the
    // last message handed out.
    char* room(size_t size);
    void filled(size_t size);
    // Message: *out is the next message, valid until room is asked for
    // again. Bad: *why tells what was wrong; the stream is unusable from
    // there on.
    Step next(const ProtocolMsg** out, std::string* why);

private:
    std::vector<char> buffer;
    size_t begin = 0;         // the first byte not yet handed out
    size_t end = 0;           // behind the last byte held
    ProtocolMsgPtr inflated;  // the last compressed frame's message
};

}  // namespace simhub
