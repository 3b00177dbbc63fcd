/*
 * Frames protocol messages for the hub's stream. Each frame is an 8-byte header, compressed then
 * uncompressed size in little-endian order, followed by the message, LZ4-compressed when that
 * makes it smaller. rawFrame lets tests write any header. SimFrameParser gathers received bytes
 * through room and filled, and next splits them one message at a time.
 */
#include "tests/support/simhub/SimHubFraming.h"

#include <lz4.h>

#include <cstdlib>
#include <cstring>

namespace simhub {

namespace {

void putLE32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getLE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

std::string rawFrame(uint32_t compressedSize, uint32_t uncompressedSize, const std::string& body) {
    std::string frame;
    putLE32(&frame, compressedSize);
    putLE32(&frame, uncompressedSize);
    return frame + body;
}

std::string frameMessage(const ProtocolMsg* msg, uint32_t compressAbove) {
    const auto size = static_cast<uint32_t>(msgSize(msg));
    const char* bytes = reinterpret_cast<const char*>(msgBytes(msg));
    // Compression is kept only when strictly smaller; otherwise the compressed size 0 marks a
    // plain body.
    if (size > compressAbove) {
        std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))), '\0');
        const int c = LZ4_compress_default(bytes, &block[0], static_cast<int>(size),
                                           static_cast<int>(block.size()));
        if (c > 0 && static_cast<uint32_t>(c) < size) {
            block.resize(static_cast<size_t>(c));
            return rawFrame(static_cast<uint32_t>(c), size, block);
        }
    }
    // Built in place: the hub's answers carry bulk data, copied once here.
    std::string frame;
    frame.reserve(8 + size_t{size});
    putLE32(&frame, 0);
    putLE32(&frame, size);
    frame.append(bytes, size);
    return frame;
}

// Callers write up to size bytes at the result, then report the count through filled; the pointer
// dies at the next room call.
char* SimFrameParser::room(size_t size) {
    // What was handed out is gone: the rest moves to the front when that
    // makes the room, else the buffer grows.
    if (begin > 0 && buffer.size() - end < size) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    // Example: size 100, begin 60, end 90, request 40 leaves 10 free, so the 30 unread bytes move
    // to the front and 70 are free without resizing.
    if (buffer.size() - end < size)
        buffer.resize(end + size);
    return buffer.data() + end;
}

void SimFrameParser::filled(size_t size) {
    end += size;
}

// The message points into buffer or inflated, valid only until the next room or next call.
SimFrameParser::Step SimFrameParser::next(const ProtocolMsg** out, std::string* why) {
    const size_t available = end - begin;
    if (available < 8)
        return Step::NeedMore;
    const char* head = buffer.data() + begin;
    const uint32_t compressed = getLE32(head);
    const uint32_t uncompressed = getLE32(head + 4);
    // Sizes are checked before waiting for the body, so a corrupt header fails at once instead of
    // waiting for bytes that may never come.
    if (compressed > MAX_MESSAGE_SIZE || uncompressed > MAX_MESSAGE_SIZE ||
        uncompressed < PROTOCOL_HEADER_SIZE) {
        *why = "bad frame sizes " + std::to_string(compressed) + "/" + std::to_string(uncompressed);
        return Step::Bad;
    }
    // 64 bits keep 8 + body from wrapping.
    const uint64_t body = compressed != 0 ? compressed : uncompressed;
    if (available < 8 + body)
        return Step::NeedMore;

    const ProtocolMsg* msg = reinterpret_cast<const ProtocolMsg*>(head + 8);
    if (compressed != 0) {
        inflated = adoptProtocolMsg(std::malloc(uncompressed));
        char* target = reinterpret_cast<char*>(msgBytes(inflated.get()));
        const int produced = LZ4_decompress_safe(head + 8, target, static_cast<int>(compressed),
                                                 static_cast<int>(uncompressed));
        // Anything but exactly uncompressed bytes, including an LZ4 error, fails the frame.
        if (produced != static_cast<int>(uncompressed)) {
            *why = "bad LZ4 body";
            return Step::Bad;
        }
        msg = inflated.get();
    }
    // The message's own header must give the same total size as the frame.
    if (msgSize(msg) != uncompressed) {
        *why = "frame size disagrees with payloadLength";
        return Step::Bad;
    }
    begin += 8 + static_cast<size_t>(body);
    // Resetting when all is consumed lets room skip the move.
    if (begin == end)
        begin = end = 0;
    *out = msg;
    return Step::Message;
}

}  // namespace simhub
