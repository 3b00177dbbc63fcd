// A device's USB/IP stream on its own: answers go out from the thread that
// has them while the kernel keeps up, and the writer finishes, whole and in
// order, what a kernel that stopped reading could not take, without ever
// making the sender wait.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "tests/usb/HubMessages.h"
#include "usb/UsbipStream.h"

using namespace usb_testing;

namespace {

// An answer whose header carries `seqnum` and whose data (from a hub
// message, as a reply's data are) is `data`.
UsbipOutput answer(uint32_t seqnum, const std::vector<uint8_t>& data) {
    UsbipHeader header;
    header.words[UsbipHeader::COMMAND] = USBIP_RET_SUBMIT;
    header.words[UsbipHeader::SEQNUM] = seqnum;
    header.words[UsbipHeader::LENGTH] = static_cast<uint32_t>(data.size());
    UsbipOutput out;
    out.header = header.encode();
    out.source = newProtocolMsg(MSG_BULK_INT_ACK, static_cast<uint32_t>(data.size()));
    setMsgBytes(out.source.get(), PROTOCOL_HEADER_SIZE, data.data(), data.size());
    out.dataRanges.push_back({PROTOCOL_HEADER_SIZE, data.size()});
    return out;
}

// Reads with a generous deadline: an answer that never comes fails the
// test instead of hanging it.
bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1)
            return false;
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads one answer as the kernel does: its seqnum and its data.
bool readAnswer(int fd, uint32_t* seqnum, std::vector<uint8_t>* data) {
    uint8_t raw[USBIP_HEADER_SIZE];
    if (!readAll(fd, raw, sizeof raw))
        return false;
    const UsbipHeader header = UsbipHeader::decode(raw);
    *seqnum = header.seqnum();
    data->resize(header.words[UsbipHeader::LENGTH]);
    return readAll(fd, data->data(), data->size());
}

class UsbipStreamTest : public ::testing::Test {
protected:
    UsbipStreamTest() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        kernel = ends[1];
        stream = std::make_unique<UsbipStream>(ends[0]);
    }
    ~UsbipStreamTest() override {
        stream.reset();
        ::close(kernel);
    }

    int kernel = -1;
    std::unique_ptr<UsbipStream> stream;
};

TEST_F(UsbipStreamTest, WithRoomInTheSocketTheSenderWritesTheAnswerItself) {
    // No writer thread at all: what arrives was written by send.
    ASSERT_TRUE(stream->send(answer(7, pattern(600))));
    ASSERT_TRUE(stream->send(answer(8, pattern(20, 2))));
    uint32_t seqnum = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(readAnswer(kernel, &seqnum, &data));
    EXPECT_EQ(seqnum, 7u);
    EXPECT_EQ(data, pattern(600));
    ASSERT_TRUE(readAnswer(kernel, &seqnum, &data));
    EXPECT_EQ(seqnum, 8u);
    EXPECT_EQ(data, pattern(20, 2));
}

TEST_F(UsbipStreamTest, WhatTheKernelCannotTakeYetTheWriterFinishesInOrder) {
    ASSERT_TRUE(stream->start());
    // Far more than the socket holds, in sizes that split answers anywhere;
    // every send returns while the kernel reads nothing.
    const uint32_t answers = 64;
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < answers; ++i) {
        sent.push_back(pattern(40000 + 777 * i, i));
        ASSERT_TRUE(stream->send(answer(100 + i, sent.back())));
    }
    for (uint32_t i = 0; i < answers; ++i) {
        uint32_t seqnum = 0;
        std::vector<uint8_t> data;
        ASSERT_TRUE(readAnswer(kernel, &seqnum, &data)) << i;
        ASSERT_EQ(seqnum, 100 + i);
        ASSERT_EQ(data, sent[i]) << i;
    }
}

TEST_F(UsbipStreamTest, AnAnswerPlacedFirstGoesOutFirstThoughItsSenderWritesItLater) {
    ASSERT_TRUE(stream->start());
    UsbipStream::Placed first = stream->place(answer(1, pattern(100)));
    ASSERT_TRUE(first.accepted);
    ASSERT_TRUE(first.toWrite);  // nothing ahead of it: its sender writes it
    // Placed and sent while the first is still to be written: behind it.
    UsbipStream::Placed second = stream->place(answer(2, pattern(50, 3)));
    EXPECT_TRUE(second.accepted);
    EXPECT_FALSE(second.toWrite);
    ASSERT_TRUE(stream->send(answer(3, pattern(10, 5))));
    ASSERT_TRUE(stream->writePlaced(std::move(*first.toWrite)));
    uint32_t seqnum = 0;
    std::vector<uint8_t> data;
    for (const auto& [expected, bytes] : std::vector<std::pair<uint32_t, std::vector<uint8_t>>>{
             {1, pattern(100)}, {2, pattern(50, 3)}, {3, pattern(10, 5)}}) {
        ASSERT_TRUE(readAnswer(kernel, &seqnum, &data));
        EXPECT_EQ(seqnum, expected);
        EXPECT_EQ(data, bytes);
    }
    stream->shutdown();
    EXPECT_FALSE(stream->place(answer(4, pattern(1))).accepted);
}

TEST_F(UsbipStreamTest, AfterAFailedWriteTheStreamIsShutAndRefusesAnswers) {
    ::close(kernel);
    kernel = -1;
    EXPECT_FALSE(stream->send(answer(1, pattern(64))));
    EXPECT_TRUE(stream->isShutDown());
    EXPECT_FALSE(stream->send(answer(2, pattern(64))));
}

// The receive thread's reads, with and without a command due (a due one is
// polled for before the thread sleeps): whole commands however the kernel
// writes them, and the same ends of the stream.
TEST_F(UsbipStreamTest, ReadsWholeCommandsAndSeesTheStreamEndWhetherOrNotOneIsDue) {
    struct Case {
        const char* name;
        std::function<bool()> commandDue;
    };
    const Case cases[] = {{"no question", {}},
                          {"nothing due", [] { return false; }},
                          {"a command due", [] { return true; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        UsbipStream ours(ends[0]);
        const int theirs = ends[1];
        const std::vector<uint8_t> command = pattern(48 + 4096, 3);

        // Written in pieces, some while the read waits.
        std::vector<uint8_t> got(command.size());
        auto reading = std::async(std::launch::async, [&] {
            int error = 0;
            return ours.readExactly(got.data(), got.size(), &error, c.commandDue);
        });
        for (size_t at = 0; at < command.size(); at += 1000) {
            const size_t n = std::min<size_t>(1000, command.size() - at);
            ASSERT_EQ(::write(theirs, command.data() + at, n), static_cast<ssize_t>(n));
        }
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(reading.get(), UsbipStream::ReadResult::Complete);
        EXPECT_EQ(got, command);

        // The kernel lets go half-way through a command, then for good.
        ASSERT_EQ(::write(theirs, command.data(), 10), 10);
        ::shutdown(theirs, SHUT_WR);
        int error = 0;
        EXPECT_EQ(ours.readExactly(got.data(), 48, &error, c.commandDue),
                  UsbipStream::ReadResult::Partial);
        EXPECT_EQ(ours.readExactly(got.data(), 48, &error, c.commandDue),
                  UsbipStream::ReadResult::Ended);
        ::close(theirs);
    }
}

TEST_F(UsbipStreamTest, APeekLeavesTheCommandUntilItIsTaken) {
    const std::vector<uint8_t> command = pattern(48, 5);
    std::vector<uint8_t> got(48);
    int error = 0;
    // Fewer bytes there than a header: the peek says so and takes nothing.
    ASSERT_EQ(::write(kernel, command.data(), 20), 20);
    EXPECT_EQ(stream->peekExactly(got.data(), got.size(), &error), UsbipStream::ReadResult::Short);
    ASSERT_EQ(::write(kernel, command.data() + 20, 28), 28);
    // A whole header: seen, and still there until discarded.
    EXPECT_EQ(stream->peekExactly(got.data(), got.size(), &error),
              UsbipStream::ReadResult::Complete);
    EXPECT_EQ(got, command);
    std::fill(got.begin(), got.end(), 0);
    EXPECT_EQ(stream->peekExactly(got.data(), got.size(), &error),
              UsbipStream::ReadResult::Complete);
    EXPECT_EQ(got, command);
    ASSERT_TRUE(stream->discard(got.size()));
    // Taken: the next peek waits for the next command.
    const std::vector<uint8_t> next = pattern(48, 6);
    auto peeking = std::async(std::launch::async, [&] {
        return stream->peekExactly(got.data(), got.size(), &error, [] { return false; });
    });
    ASSERT_EQ(::write(kernel, next.data(), next.size()), 48);
    ASSERT_EQ(peeking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(peeking.get(), UsbipStream::ReadResult::Complete);
    EXPECT_EQ(got, next);
    // The stream's end.
    ASSERT_TRUE(stream->discard(got.size()));
    ::shutdown(kernel, SHUT_WR);
    EXPECT_EQ(stream->peekExactly(got.data(), got.size(), &error), UsbipStream::ReadResult::Ended);
}

TEST_F(UsbipStreamTest, APeekedHeaderIsTakenWithTheDataBehindIt) {
    const std::vector<uint8_t> command = pattern(48, 7);
    const std::vector<uint8_t> data = pattern(70000, 8);
    const std::vector<uint8_t> next = pattern(48, 9);
    std::vector<uint8_t> got(48);
    int error = 0;
    ASSERT_EQ(::write(kernel, command.data(), command.size()), 48);
    ASSERT_EQ(stream->peekExactly(got.data(), got.size(), &error),
              UsbipStream::ReadResult::Complete);
    // The data come in pieces after the header, the next command behind them.
    std::vector<uint8_t> read(data.size());
    auto reading = std::async(std::launch::async, [&] {
        return stream->readExactlyAfter(48, read.data(), read.size(), &error);
    });
    for (size_t at = 0; at < data.size(); at += 30000) {
        const size_t piece = std::min<size_t>(30000, data.size() - at);
        ASSERT_EQ(::write(kernel, data.data() + at, piece), static_cast<ssize_t>(piece));
    }
    ASSERT_EQ(::write(kernel, next.data(), next.size()), 48);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reading.get(), UsbipStream::ReadResult::Complete);
    EXPECT_TRUE(read == data);
    EXPECT_EQ(stream->readExactly(got.data(), got.size(), &error),
              UsbipStream::ReadResult::Complete);
    EXPECT_EQ(got, next);
    // A stream that ends inside the header or the data.
    struct Case {
        size_t written;
        UsbipStream::ReadResult result;
    };
    const Case ends[] = {{0, UsbipStream::ReadResult::Ended},
                         {20, UsbipStream::ReadResult::Ended},
                         {48, UsbipStream::ReadResult::Ended},
                         {60, UsbipStream::ReadResult::Partial}};
    for (const Case& c : ends) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        UsbipStream ours(pair[0]);
        const std::vector<uint8_t> bytes = pattern(c.written, 10);
        ASSERT_EQ(::write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(c.written));
        ::shutdown(pair[1], SHUT_WR);
        EXPECT_EQ(ours.readExactlyAfter(48, read.data(), 100, &error), c.result) << c.written;
        ::close(pair[1]);
    }
}

TEST_F(UsbipStreamTest, ShutdownEndsAReadThatWaitsForADueCommand) {
    std::vector<uint8_t> got(48);
    auto reading = std::async(std::launch::async, [&] {
        int error = 0;
        return stream->readExactly(got.data(), got.size(), &error, [] { return true; });
    });
    stream->shutdown();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(reading.get(), UsbipStream::ReadResult::Complete);
}

}  // namespace
