/*
 * Splits the bytes read from the request FIFO into lines and keeps them in two queues, tagged and
 * untagged, each with a running byte count that next() lowers as lines leave. add() cuts the lines
 * and hands each to completeLine(), which routes it by its tag and enforces the untagged bound.
 * addTagged() enforces the tagged bound by dropping the oldest lines. The burst counts build up
 * until writerQuiet() reports and clears them, and next() serves nothing while taggedDropped_ is
 * not zero.
 */
#include "control/FifoRequestQueue.h"

#include <cstring>
#include <utility>

#include "control/FifoExchange.h"

namespace {

// A line counts as tagged only when splitRequest finds a valid tag; a line that merely starts with
// the mark goes to the untagged queue.
bool isTagged(const std::string& line) {
    if (line.empty() || line[0] != fifoexchange::TAG_MARK)
        return false;
    std::string tag;
    std::string request;
    fifoexchange::splitRequest(line, &tag, &request);
    return !tag.empty();
}

}  // namespace

FifoRequestQueue::FifoRequestQueue(std::size_t maxLine, Bound untagged, Bound tagged)
    : maxLine_(maxLine), untaggedBound_(untagged), taggedBound_(tagged) {}

void FifoRequestQueue::add(const char* data, std::size_t size) {
    while (size > 0) {
        const char* feed = static_cast<const char*>(std::memchr(data, '\n', size));
        const std::size_t upTo = feed ? static_cast<std::size_t>(feed - data) + 1 : size;
        if (skipping_) {
            // The rest of an over-long line, up to its line feed, is dropped.
            skipping_ = feed == nullptr;
        } else {
            // partial_ never holds more than maxLine_ bytes, so room does not go below zero. With
            // maxLine_ 4 and one read of "abcdef\n", upTo is 7 and room is 4: "abcd" is completed
            // without its line feed, and because the feed lies in this chunk nothing is skipped
            // afterwards.
            const std::size_t room = maxLine_ - partial_.size();
            partial_.append(data, upTo < room ? upTo : room);
            if (upTo > room) {
                // Cut at maxLine_ bytes; what follows up to the line feed is dropped.
                skipping_ = feed == nullptr;
                completeLine(std::move(partial_));
                // A moved-from string is valid but unspecified, so it is cleared before the next
                // line collects in it.
                partial_.clear();
            } else if (feed) {
                completeLine(std::move(partial_));
                partial_.clear();
            }
        }
        data += upTo;
        size -= upTo;
    }
}

void FifoRequestQueue::completeLine(std::string line) {
    if (isTagged(line)) {
        addTagged(std::move(line));
        return;
    }
    if (dropping_) {
        ++dropped_;
        return;
    }
    if (untagged_.size() + 1 > untaggedBound_.lines ||
        untaggedBytes_ + line.size() > untaggedBound_.bytes) {
        // More than any reader takes one by one: a burst.
        dropBurst();
        ++dropped_;
        return;
    }
    untaggedBytes_ += line.size();
    untagged_.push_back(std::move(line));
}

void FifoRequestQueue::addTagged(std::string line) {
    taggedBytes_ += line.size();
    tagged_.push_back(std::move(line));
    // The line just added can itself be dropped when it alone exceeds the byte bound; the loop
    // also stops once the queue is empty.
    while (!tagged_.empty() &&
           (tagged_.size() > taggedBound_.lines || taggedBytes_ > taggedBound_.bytes)) {
        taggedBytes_ -= tagged_.front().size();
        tagged_.pop_front();
        ++taggedDropped_;
    }
}

bool FifoRequestQueue::next(std::string* line) {
    if (taggedDropped_ > 0)
        return false;
    std::deque<std::string>& from = tagged_.empty() ? untagged_ : tagged_;
    if (from.empty())
        return false;
    *line = std::move(from.front());
    from.pop_front();
    std::size_t& bytes = &from == &untagged_ ? untaggedBytes_ : taggedBytes_;
    bytes -= line->size();
    return true;
}

bool FifoRequestQueue::waitsForQuiet() const {
    return dropping_ || taggedDropped_ > 0 || !partial_.empty() || skipping_;
}

FifoRequestQueue::Dropped FifoRequestQueue::writerQuiet() {
    if (!partial_.empty())
        completeLine(std::move(partial_));
    partial_.clear();
    skipping_ = false;
    // The counts are read after the pending line has been completed and before the flags are
    // reset, so a last line that the burst drops is counted in this report.
    const Dropped dropped = {dropping_ ? dropped_ : 0, taggedDropped_};
    dropping_ = false;
    dropped_ = 0;
    taggedDropped_ = 0;
    return dropped;
}

void FifoRequestQueue::dropBurst() {
    dropping_ = true;
    dropped_ += untagged_.size();
    untagged_.clear();
    untaggedBytes_ = 0;
}
