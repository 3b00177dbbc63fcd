// The queue of request lines read from the FIFO: lines cut as the channel
// cuts them, our client's tagged requests first, bursts of plain lines
// dropped whole until their writer is quiet, and floods of tagged lines
// dropped down to their newest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/FifoExchange.h"
#include "control/FifoRequestQueue.h"

namespace {

constexpr size_t kLine = 16;
constexpr size_t kBytes = 64;
constexpr size_t kLines = 4;
constexpr FifoRequestQueue::Bound kPlain = {kBytes, kLines};
// Room for three tagged lines of 26 bytes (kTagged's size).
constexpr FifoRequestQueue::Bound kTaggedBound = {80, 3};

std::vector<std::string> drain(FifoRequestQueue& queue) {
    std::vector<std::string> out;
    std::string line;
    while (queue.next(&line))
        out.push_back(line);
    return out;
}

void add(FifoRequestQueue& queue, const std::string& bytes) {
    queue.add(bytes.data(), bytes.size());
}

const std::string kTag = "0123456789abcdef";
const std::string kTagged = fifoexchange::tagRequest(kTag, "VERSION") + "\n";

TEST(FifoRequestQueue, LinesAreCutAtLineFeedsAtTheLimitAndWhenTheWriterIsQuiet) {
    struct Case {
        std::vector<std::string> pieces;  // as the reads return them
        std::vector<std::string> lines;   // served, once the writer is quiet
    };
    const Case cases[] = {
        {{"LIST\nVERSION\n"}, {"LIST\n", "VERSION\n"}},
        {{"LI", "ST", "\nVER", "SION"}, {"LIST\n", "VERSION"}},
        // Cut at 16 bytes; the rest of that line is dropped, the next is whole.
        {{"0123456789abcdefXYZ\nNEXT\n"}, {"0123456789abcdef", "NEXT\n"}},
        {{"0123456789abcdef", "XY", "Z\nNEXT"}, {"0123456789abcdef", "NEXT"}},
        // Exactly the limit with its line feed.
        {{"0123456789abcde\n"}, {"0123456789abcde\n"}},
        {{"\n\n"}, {"\n", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        FifoRequestQueue queue(kLine, kPlain, kTaggedBound);
        for (const std::string& piece : c.pieces)
            add(queue, piece);
        EXPECT_EQ(queue.writerQuiet().untagged, 0u);
        EXPECT_EQ(drain(queue), c.lines);
        EXPECT_FALSE(queue.waitsForQuiet());
    }
}

TEST(FifoRequestQueue, TaggedRequestsGoAheadOfWaitingPlainOnes) {
    FifoRequestQueue queue(1024, kPlain, kTaggedBound);
    add(queue, "A\nB\n" + kTagged + "C\n");
    EXPECT_EQ(drain(queue), (std::vector<std::string>{kTagged, "A\n", "B\n", "C\n"}));
    // A line that only looks tagged is a plain one.
    add(queue, "A\n\x02xyz\x02VERSION\n");
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"A\n", "\x02xyz\x02VERSION\n"}));
}

TEST(FifoRequestQueue, ABurstIsDroppedUntilItsWriterIsQuietAndTaggedOnesAreStillServed) {
    struct Case {
        const char* name;
        std::string burst;
        bool unreadReply;  // the burst starts because a reply was left unread
        size_t dropped;
    };
    const Case cases[] = {
        // Within the bounds: the burst starts with the first reply left unread.
        {"unread", "1\n2\n3\n", true, 2},
        // Over the bounds in lines or in bytes: at once, with what waited.
        {"lines", "1\n2\n3\n4\n5\n", false, 5},
        {"bytes", std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FifoRequestQueue queue(1024, kPlain, kTaggedBound);
        add(queue, c.burst);
        std::string line;
        if (c.unreadReply) {
            ASSERT_TRUE(queue.next(&line));
            EXPECT_EQ(line, "1\n");
            queue.dropBurst();
        }
        EXPECT_TRUE(queue.dropping());
        EXPECT_TRUE(queue.waitsForQuiet());
        // The writer goes on; our client's request comes in between.
        add(queue, "6\n" + kTagged + "7");
        EXPECT_EQ(drain(queue), std::vector<std::string>{kTagged});
        EXPECT_EQ(queue.writerQuiet().untagged, c.dropped + 2);
        EXPECT_FALSE(queue.dropping());
        // Afterwards plain requests are served again.
        add(queue, "LIST\n");
        EXPECT_EQ(drain(queue), std::vector<std::string>{"LIST\n"});
        EXPECT_EQ(queue.writerQuiet().untagged, 0u);
    }
}

std::string tagged(char n, size_t requestBytes = 7) {
    return fifoexchange::tagRequest(std::string(16, n), std::string(requestBytes, 'R')) + "\n";
}

// Anyone can tag a line. A flood of them was queued whole (200,000 lines
// grew the daemon by 16 MB) and served one by one ahead of our client.
TEST(FifoRequestQueue, TaggedLinesBeyondTheBoundsGiveWayOldestFirstAndWaitForQuiet) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        size_t dropped;
        std::vector<std::string> served;  // once the writer is quiet
    };
    const Case cases[] = {
        {"within the bounds", {tagged('1'), tagged('2')}, 0, {tagged('1'), tagged('2')}},
        {"lines",
         {tagged('1'), tagged('2'), tagged('3'), tagged('4'), tagged('5')},
         2,
         {tagged('3'), tagged('4'), tagged('5')}},
        // 26 + 26 + 60 bytes: the two oldest give way to the long one.
        {"bytes", {tagged('1'), tagged('2'), tagged('3', 41)}, 2, {tagged('3', 41)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FifoRequestQueue queue(1024, kPlain, kTaggedBound);
        std::string all = "PLAIN\n";
        for (const std::string& line : c.lines)
            all += line;
        add(queue, all);
        std::vector<std::string> served = c.served;
        served.push_back("PLAIN\n");
        if (c.dropped == 0) {
            // Served at once, tagged first.
            EXPECT_FALSE(queue.waitsForQuiet());
            EXPECT_EQ(drain(queue), served);
            continue;
        }
        // While the flood's writer goes on, nothing is served.
        EXPECT_TRUE(queue.waitsForQuiet());
        EXPECT_EQ(drain(queue), std::vector<std::string>{});
        const FifoRequestQueue::Dropped dropped = queue.writerQuiet();
        EXPECT_EQ(dropped.tagged, c.dropped);
        EXPECT_EQ(dropped.untagged, 0u);
        EXPECT_EQ(drain(queue), served);
        // A client's request afterwards is served at once.
        add(queue, tagged('9'));
        EXPECT_EQ(drain(queue), std::vector<std::string>{tagged('9')});
        EXPECT_EQ(queue.writerQuiet().tagged, 0u);
    }
}

}  // namespace
