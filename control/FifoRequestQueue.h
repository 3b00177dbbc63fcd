#pragma once
// The request lines read from the request FIFO and not served yet.
//
// The FIFO carries no client identity, and every untagged reply waits a
// while for its reader (PosixIPCServer). A writer that puts many lines into
// the FIFO at once and never reads the replies would so hold the channel for
// hours, our own client's requests queued behind it. So:
// - the FIFO is read ahead of serving, into this queue, and a tagged request
//   (our client's, FifoExchange.h) is served before any untagged one;
// - untagged lines wait here bounded in bytes and in number; a line beyond
//   either bound starts a burst;
// - a burst also starts when the reply to an untagged request is not read
//   (dropBurst). In a burst every untagged line waiting is dropped, and so is
//   every one that comes until the writer has gone quiet. Tagged requests are
//   served throughout.
//
// Tagged lines are bounded too, in bytes and in number: anyone can write a
// tag. Our client sends one request at a time, so only a flood overflows
// them; then the oldest give way, since the newest line is the one a live
// client waits for (a flood's writer or a killed client waits for none).
// While a flood of tagged lines is being dropped nothing is served: the
// flood is read to its end at once rather than answered line by line, and
// once its writer is quiet the newest lines, a client's request among them,
// are served.
//
// Lines are cut as the channel always cut them: at a line feed (which stays
// with the line), at maxLine bytes (the rest of that line is dropped), or,
// for a line without a line feed, when the writer goes quiet. One thread
// only.

#include <cstddef>
#include <deque>
#include <string>

class FifoRequestQueue {
public:
    // How many lines wait, and how many bytes they hold, at most.
    struct Bound {
        std::size_t bytes = 0;
        std::size_t lines = 0;
    };
    // Lines dropped in the bursts going on.
    struct Dropped {
        std::size_t untagged = 0;
        std::size_t tagged = 0;
    };

    // `tagged` must hold one line of maxLine bytes.
    FifoRequestQueue(std::size_t maxLine, Bound untagged, Bound tagged);

    // Bytes read from the FIFO.
    void add(const char* data, std::size_t size);

    // The next request line to serve, tagged ones first; false when none, and
    // while tagged lines are being dropped.
    bool next(std::string* line);

    // Whether the server should note when the writer goes quiet: a line
    // without its line feed is pending, or a burst is being dropped.
    bool waitsForQuiet() const;

    // Nothing has come for a while: a pending line without its line feed is
    // complete, and the bursts end. Returns the lines they dropped.
    Dropped writerQuiet();

    // The reply to an untagged request was not read: the lines its writer
    // left are dropped, and those that follow until the writer is quiet.
    void dropBurst();

    // Whether a burst of untagged lines is being dropped now.
    bool dropping() const { return dropping_; }
    // Lines dropped in the bursts so far.
    Dropped dropped() const { return {dropped_, taggedDropped_}; }

private:
    void completeLine(std::string line);
    void addTagged(std::string line);

    const std::size_t maxLine_;
    const Bound untaggedBound_;
    const Bound taggedBound_;

    std::string partial_;    // the line being read, at most maxLine_ bytes
    bool skipping_ = false;  // inside the rest of an over-long line
    std::deque<std::string> tagged_;
    std::size_t taggedBytes_ = 0;
    std::deque<std::string> untagged_;
    std::size_t untaggedBytes_ = 0;
    bool dropping_ = false;
    std::size_t dropped_ = 0;
    std::size_t taggedDropped_ = 0;  // not 0: tagged lines are being dropped
};
