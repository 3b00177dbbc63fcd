/*
 * Frames requests and replies over a FIFO so each reply can be matched to its request by a random
 * tag. newTag makes 32 lowercase hex characters. tagRequest wraps the tag in TAG_MARK ahead of the
 * request, and splitRequest takes it back off. frameReply adds the tag, the reply's byte length
 * and an end marker. findReply scans accumulated reads for the framed reply of one tag. A request
 * line whose tag does not check out is passed on whole with an empty tag.
 */
#include "control/FifoExchange.h"

#include <sys/random.h>

#include <random>

#include "control/IpcMarkers.h"

namespace fifoexchange {

namespace {

bool isTagCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string newTag() {
    unsigned char bytes[16];
    // If getrandom fails or returns fewer bytes, random_device fills the bytes instead.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    static const char digits[] = "0123456789abcdef";
    std::string tag;
    // Each byte gives two digits, high nibble first, so 0x3c becomes "3c".
    for (unsigned char b : bytes) {
        tag += digits[b >> 4];
        tag += digits[b & 15];
    }
    return tag;
}

std::string tagRequest(const std::string& tag, const std::string& request) {
    return TAG_MARK + tag + TAG_MARK + request;
}

void splitRequest(const std::string& line, std::string* tag, std::string* request) {
    tag->clear();
    if (line.size() > 1 && line[0] == TAG_MARK) {
        const size_t end = line.find(TAG_MARK, 1);
        // Without a closing mark the length is 0, and the range check below decides the outcome.
        const size_t length = end == std::string::npos ? 0 : end - 1;
        bool valid = length >= MIN_TAG && length <= MAX_TAG;
        // Only 0-9 and a-f pass, so an uppercase tag makes the whole line the request.
        for (size_t i = 1; valid && i <= length; ++i)
            valid = isTagCharacter(line[i]);
        if (valid) {
            *tag = line.substr(1, length);
            *request = line.substr(end + 1);
            return;
        }
    }
    *request = line;
}

std::string frameReply(const std::string& tag, const std::string& reply) {
    return TAG_MARK + tag + ":" + std::to_string(reply.size()) + TAG_MARK + reply +
           ipcmarkers::FIFO_REPLY_END;
}

Found findReply(const std::string& bytes, const std::string& tag, size_t maxReply) {
    Found found;
    const std::string head = TAG_MARK + tag + ":";
    const size_t at = bytes.find(head);
    if (at == std::string::npos) {
        // A head cut in two by the reads may still be completed.
        found.consumed = bytes.size() >= head.size() ? bytes.size() - (head.size() - 1) : 0;
        return found;
    }
    found.consumed = at;
    found.started = true;
    size_t p = at + head.size();
    size_t length = 0;
    size_t digits = 0;
    for (; p < bytes.size() && bytes[p] >= '0' && bytes[p] <= '9'; ++p, ++digits) {
        length = length * 10 + static_cast<size_t>(bytes[p] - '0');
        // The limit is checked after each digit, so a huge length never overflows. With maxReply
        // 1000, "1001" is TooLong at its fourth digit.
        if (length > maxReply) {
            found.scan = Scan::TooLong;
            return found;
        }
    }
    // The digits run to the end of the bytes read, so the scan is left unfinished and more bytes
    // are awaited.
    if (p == bytes.size())
        return found;
    if (digits == 0 || bytes[p] != TAG_MARK) {
        found.scan = Scan::Broken;
        return found;
    }
    ++p;
    // There must be length bytes of reply plus the end marker before the frame is judged.
    if (bytes.size() - p < length + 1)
        return found;
    // The end marker must come right after exactly length bytes; otherwise the frame is Broken.
    if (bytes[p + length] != ipcmarkers::FIFO_REPLY_END) {
        found.scan = Scan::Broken;
        return found;
    }
    found.reply = bytes.substr(p, length);
    found.scan = Scan::Complete;
    return found;
}

}  // namespace fifoexchange
