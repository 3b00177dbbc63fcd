#pragma once
// Telling one exchange on the FIFO pair from the next. The pair carries no
// client identity: a reply goes to whoever holds the reply FIFO open when
// the server writes it, so the reply of a client that was killed while it
// waited (or of a script that wrote a request and never read) would reach
// the next client instead. Our client therefore marks its request line with
// a tag of its own, and the server sends the reply to a tagged request in a
// frame that names the tag and the reply's length:
//
//   request: 0x02 <tag> 0x02 <request line>
//   reply:   0x02 <tag> ':' <decimal length> 0x02 <reply bytes> 0x01
//
// The client takes only the frame with its own tag and discards whatever
// precedes it. A request without a tag (a script's) is served as before,
// with the plain reply and its 0x01.

#include <cstddef>
#include <string>

namespace fifoexchange {

constexpr char TAG_MARK = '\x02';
// A tag is 8 to 32 characters of [0-9a-f].
constexpr size_t MIN_TAG = 8;
constexpr size_t MAX_TAG = 32;

// A fresh tag: random, so that no other exchange can carry it.
std::string newTag();

// The request line with the tag in front.
std::string tagRequest(const std::string& tag, const std::string& request);

// Splits a request line into its tag and the request; a line without a
// valid tag comes back whole with an empty tag.
void splitRequest(const std::string& line, std::string* tag, std::string* request);

// The framed reply to a tagged request (its 0x01 included).
std::string frameReply(const std::string& tag, const std::string& reply);

enum class Scan {
    NotYet,    // the frame has not come whole yet
    Complete,  // the reply is there
    TooLong,   // the frame announces more than the limit
    Broken,    // the frame is malformed
};

struct Found {
    Scan scan = Scan::NotYet;
    // Leading bytes that are someone else's and may be dropped.
    size_t consumed = 0;
    // Whether our frame has begun (NotYet): an end of the stream then cuts it.
    bool started = false;
    std::string reply;  // when Complete
};

// Looks for the frame of `tag` in the bytes received so far.
Found findReply(const std::string& bytes, const std::string& tag, size_t maxReply);

}  // namespace fifoexchange
