#include "control/FifoRequestQueue.h"

#include <cstring>
#include <utility>

#include "control/FifoExchange.h"

namespace {

bool isTagged(const std::string& line) {
    if (line.empty() || line[0] != fifoexchange::TAG_MARK)
        return false;
    std::string tag;
    std::string request;
    fifoexchange::splitRequest(line, &tag, &request);
    return !tag.empty();
}

}  // namespace

FifoRequestQueue::FifoRequestQueue(std::size_t maxLine, std::size_t maxWaitingBytes,
                                   std::size_t maxWaitingLines)
    : maxLine_(maxLine), maxWaitingBytes_(maxWaitingBytes), maxWaitingLines_(maxWaitingLines) {}

void FifoRequestQueue::add(const char* data, std::size_t size) {
    while (size > 0) {
        const char* feed = static_cast<const char*>(std::memchr(data, '\n', size));
        const std::size_t upTo = feed ? static_cast<std::size_t>(feed - data) + 1 : size;
        if (skipping_) {
            // The rest of an over-long line, up to its line feed, is dropped.
            skipping_ = feed == nullptr;
        } else {
            const std::size_t room = maxLine_ - partial_.size();
            partial_.append(data, upTo < room ? upTo : room);
            if (upTo > room) {
                // Cut at maxLine_ bytes; what follows up to the line feed is dropped.
                skipping_ = feed == nullptr;
                completeLine(std::move(partial_));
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
        tagged_.push_back(std::move(line));
        return;
    }
    if (dropping_) {
        ++dropped_;
        return;
    }
    if (untagged_.size() + 1 > maxWaitingLines_ ||
        untaggedBytes_ + line.size() > maxWaitingBytes_) {
        // More than any reader takes one by one: a burst.
        dropBurst();
        ++dropped_;
        return;
    }
    untaggedBytes_ += line.size();
    untagged_.push_back(std::move(line));
}

bool FifoRequestQueue::next(std::string* line) {
    std::deque<std::string>& from = tagged_.empty() ? untagged_ : tagged_;
    if (from.empty())
        return false;
    *line = std::move(from.front());
    from.pop_front();
    if (&from == &untagged_)
        untaggedBytes_ -= line->size();
    return true;
}

bool FifoRequestQueue::waitsForQuiet() const {
    return dropping_ || !partial_.empty() || skipping_;
}

std::size_t FifoRequestQueue::writerQuiet() {
    if (!partial_.empty())
        completeLine(std::move(partial_));
    partial_.clear();
    skipping_ = false;
    const std::size_t dropped = dropping_ ? dropped_ : 0;
    dropping_ = false;
    dropped_ = 0;
    return dropped;
}

void FifoRequestQueue::dropBurst() {
    dropping_ = true;
    dropped_ += untagged_.size();
    untagged_.clear();
    untaggedBytes_ = 0;
}
