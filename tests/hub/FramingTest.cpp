// The frame format on the wire, read and written through real sockets: what
// sendMsg puts on the stream is checked byte by byte with a raw reader, and
// what readMsg accepts is fed to it as raw frames.

#include <gtest/gtest.h>
#include <lz4.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>

#include "core/HubMemory.h"
#include "hub/GrowableBuffer.h"
#include "hub/MessagePace.h"
#include "hub/TransportHeader.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitUntil.h"

using namespace hub_test;
using testing_support::FakeApplication;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

class Framing : public ::testing::Test {
protected:
    void SetUp() override {
        auto pair = transportPair(&app);
        sender = std::move(pair.first);
        receiver = std::move(pair.second);
        sender->setConnection(&owner);
        receiver->setConnection(&owner);
    }

    // The frame sendMsg wrote, as a raw reader sees it.
    std::pair<TransportHeader, std::string> rawFrame() {
        const std::string head = readExactly(receiver->ioDescriptor(), TransportHeader::SIZE);
        const TransportHeader header =
            TransportHeader::read(reinterpret_cast<const uint8_t*>(head.data()));
        return {header, readExactly(receiver->ioDescriptor(), header.bodySize())};
    }

    TempDir dir;
    FakeApplication app{dir.path()};
    FakeOwner owner;
    std::unique_ptr<TestTransport> sender;
    std::unique_ptr<TestTransport> receiver;
};

TEST_F(Framing, SendsRawOrLz4ByTheLimitAndTheGain) {
    struct Case {
        const char* what;
        uint32_t size;
        bool compressible;
        bool expectCompressed;
    };
    const Case cases[] = {
        {"at the limit", 384, true, false},
        {"one over the limit", 385, true, true},
        {"incompressible", 4096, false, false},
        {"64 KiB, compressible", 65536, true, true},
        {"64 KiB, incompressible", 65536, false, false},
        {"largest allowed, compressible", MAX_MESSAGE_SIZE, true, true},
        {"largest allowed, incompressible", MAX_MESSAGE_SIZE, false, false},
    };
    ASSERT_EQ(sender->getCompressionLimit(), 384u);
    GrowableBuffer frame;
    for (const Case& c : cases) {
        ProtocolMsgPtr msg = makeMsg(MSG_BULK_INT_ACK, c.size, c.compressible, c.size);
        const std::string original = msgText(msg.get());
        bool sent = false;
        // The socket buffer is far smaller than the largest frames: write on
        // a thread while this one reads.
        std::thread writer([&] { sent = sender->sendMsg(std::move(msg), frame); });
        const auto [header, body] = rawFrame();
        writer.join();
        ASSERT_TRUE(sent) << c.what;
        EXPECT_EQ(header.uncompressedSize, c.size) << c.what;
        if (!c.expectCompressed) {
            EXPECT_EQ(header.compressedSize, 0u) << c.what;
            EXPECT_TRUE(body == original) << c.what;
            continue;
        }
        ASSERT_GT(header.compressedSize, 0u) << c.what;
        EXPECT_LT(header.compressedSize, c.size) << c.what;
        std::string decoded(c.size, '\0');
        EXPECT_EQ(LZ4_decompress_safe(body.data(), &decoded[0], static_cast<int>(body.size()),
                                      static_cast<int>(c.size)),
                  static_cast<int>(c.size))
            << c.what;
        EXPECT_TRUE(decoded == original) << c.what;
    }
}

TEST_F(Framing, MessageOverTheLargestIsRefusedWithoutWritingAnything) {
    LogCapture log;
    // Only the header exists; the claimed payload must never be touched.
    ProtocolMsgPtr msg(newProtocolMsg(MSG_BULK_INT_REQUEST, 0));
    setMsgU32(msg.get(), MSG_OFFSET_PAYLOAD_LENGTH, MAX_MESSAGE_SIZE - 32);
    GrowableBuffer frame;
    EXPECT_FALSE(sender->sendMsg(std::move(msg), frame));
    EXPECT_TRUE(owner.errorMark);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Msg too big (9437185 bytes) to send!"));
    EXPECT_FALSE(readable(receiver->ioDescriptor()));
}

TEST_F(Framing, ReadsRawAndCompressedFrames) {
    ProtocolMsgPtr small = makeMsg(MSG_DEVICE_INFO, 260, false, 3);
    ProtocolMsgPtr big = makeMsg(MSG_DEVICE_INFO, 5000, true, 4);
    const std::string smallText = msgText(small.get());
    const std::string bigText = msgText(big.get());
    writeAllTo(sender->ioDescriptor(),
               frameBytes(0, 260, smallText) +
                   frameBytes(static_cast<uint32_t>(lz4(bigText).size()), 5000, lz4(bigText)));
    ProtocolMsgPtr first(receiver->readMsg());
    ProtocolMsgPtr second(receiver->readMsg());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(msgText(first.get()), smallText);
    EXPECT_EQ(msgText(second.get()), bigText);
}

TEST_F(Framing, RefusesBrokenFrames) {
    ProtocolMsgPtr hundred = makeMsg(MSG_CONTROL_ACK, 100, true);
    const std::string hundredText = msgText(hundred.get());
    ProtocolMsgPtr mismatched = makeMsg(MSG_CONTROL_ACK, 53, true);
    setMsgU32(mismatched.get(), MSG_OFFSET_PAYLOAD_LENGTH, 10);
    const std::string mismatchedText(reinterpret_cast<const char*>(msgBytes(mismatched.get())), 53);
    // A huge payloadLength must not wrap the length check.
    ProtocolMsgPtr wrapping = makeMsg(MSG_CONTROL_ACK, 53, true);
    setMsgU32(wrapping.get(), MSG_OFFSET_PAYLOAD_LENGTH, 0xFFFFFFFFu);
    const std::string wrappingText(reinterpret_cast<const char*>(msgBytes(wrapping.get())), 53);

    struct Case {
        const char* what;
        std::string stream;
        const char* logged;
    };
    const Case cases[] = {
        {"bad LZ4", frameBytes(40, 1000, std::string(40, '\xff')), "Message decompression error"},
        {"short decompression",
         frameBytes(static_cast<uint32_t>(lz4(hundredText).size()), 200, lz4(hundredText)),
         "Message decompression error (200:"},
        {"length mismatch", frameBytes(0, 53, mismatchedText),
         "Bad protocol message length (got 53, expected 43)"},
        {"payloadLength near 2^32", frameBytes(0, 53, wrappingText),
         "Bad protocol message length (got 53, expected 4294967328)"},
        {"short frame", frameBytes(0, 10, std::string(10, 'x')),
         "Bad protocol message length (got 10, expected at least 33)"},
        {"compressed size over the limit", frameBytes(MAX_MESSAGE_SIZE + 1, 100, "TAIL"),
         "Data stream corruption, compressedSize=9437185, uncompressedSize=100"},
        {"message size over the limit", frameBytes(0, MAX_MESSAGE_SIZE + 1, "TAIL"),
         "Data stream corruption, compressedSize=0, uncompressedSize=9437185"},
    };
    for (const Case& c : cases) {
        auto pair = transportPair(&app);
        LogCapture log;
        writeAllTo(pair.first->ioDescriptor(), c.stream);
        EXPECT_EQ(pair.second->readMsg(), nullptr) << c.what;
        EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << c.what << "\n" << log.text();
    }
}

// A message nobody would take (an administration package while a run is
// open) is read off the link and dropped: never decompressed, and nothing
// of it is held; the message behind it arrives whole.
TEST_F(Framing, AMessageNobodyTakesIsPassedOverUnread) {
    owner.refusedType = MSG_START_SERVER_ADMIN;
    ProtocolMsgPtr next = makeMsg(MSG_DEVICE_INFO, 5000, true, 9);
    const std::string nextText = msgText(next.get());
    const std::string nextFrame =
        frameBytes(static_cast<uint32_t>(lz4(nextText).size()), 5000, lz4(nextText));
    struct Case {
        const char* what;
        uint32_t size;
        bool compressed;
    };
    const Case cases[] = {
        {"8 MiB, compressed", 8u << 20, true},
        {"300 KiB, raw", 300u << 10, false},
        {"the header alone, raw", PROTOCOL_HEADER_SIZE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProtocolMsgPtr package = makeMsg(MSG_START_SERVER_ADMIN, c.size, true, 1);
        const std::string text = msgText(package.get());
        const std::string stream =
            (c.compressed ? frameBytes(static_cast<uint32_t>(lz4(text).size()), c.size, lz4(text))
                          : frameBytes(0, c.size, text)) +
            nextFrame;
        const int receivedBefore = owner.received;
        // The pool is the process's: what was held before this read is no part of it.
        hub_memory::Pool& pool = hub_memory::messages();
        pool.restartPeak();
        const size_t heldBefore = pool.held();
        std::thread writer([&] { writeAllTo(sender->ioDescriptor(), stream); });
        ProtocolMsgPtr read = receiver->readMsg();
        writer.join();
        ASSERT_TRUE(read);
        EXPECT_EQ(msgText(read.get()), nextText);
        // Told that bytes came, and none of it held meanwhile.
        EXPECT_GT(owner.received, receivedBefore);
        EXPECT_LT(pool.peakHeld() - heldBefore, size_t{1} << 20);
    }
}

// A message that comes slowly tells the owner of its bytes as they come,
// before it is whole: a hub whose large message takes long on a slow link is
// not silent meanwhile. Told only of whole messages, the owner heard nothing
// until the last byte.
TEST_F(Framing, EveryReadThatBringsBytesTellsTheOwner) {
    owner.refusedType = MSG_START_SERVER_ADMIN;
    ProtocolMsgPtr next = makeMsg(MSG_DEVICE_INFO, 100, true, 9);
    const std::string nextText = msgText(next.get());
    struct Case {
        const char* what;
        uint8_t type;
        bool compressed;
    };
    const Case cases[] = {
        {"raw", MSG_BULK_INT_ACK, false},
        {"compressed", MSG_BULK_INT_ACK, true},
        {"passed over", MSG_START_SERVER_ADMIN, false},
    };
    constexpr uint32_t kSize = 256 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes that do not compress: the compressed body is as large as the
        // message, many reads long.
        ProtocolMsgPtr msg = makeMsg(c.type, kSize, false, 3);
        const std::string text = msgText(msg.get());
        const std::string frame =
            c.compressed ? frameBytes(static_cast<uint32_t>(lz4(text).size()), kSize, lz4(text))
                         : frameBytes(0, kSize, text);
        // A message passed over is followed by one that is read.
        const std::string after =
            c.type == MSG_START_SERVER_ADMIN ? frameBytes(0, 100, nextText) : std::string();
        ProtocolMsgPtr read;
        std::thread reader([&] { read = readMsgWithin(*receiver); });
        // The frame in quarters: the owner hears of each as it is read, the
        // middle of the body too, while the reader waits for the rest.
        const size_t quarter = frame.size() / 4;
        for (size_t at = 0; at < 3 * quarter; at += quarter) {
            EXPECT_TRUE(
                testing_support::waitUntil([&] { return !readable(receiver->ioDescriptor()); }));
            const int before = owner.received;
            writeAllTo(sender->ioDescriptor(), frame.substr(at, quarter));
            EXPECT_TRUE(testing_support::waitUntil([&] { return owner.received > before; }))
                << "quarter " << at / quarter + 1;
        }
        writeAllTo(sender->ioDescriptor(), frame.substr(3 * quarter) + after);
        reader.join();
        ASSERT_TRUE(read);
        EXPECT_EQ(msgText(read.get()), c.type == MSG_START_SERVER_ADMIN ? nextText : text);
    }
}

// What a message read from a hub holds goes back to the shared bound with
// it; a reader waits while the bound is taken, and tells its owner so.
TEST_F(Framing, AMessageHoldsItsRoomInTheSharedBoundUntilItGoes) {
    hub_memory::Pool& pool = hub_memory::messages();
    const size_t before = pool.held();
    ProtocolMsgPtr big = makeMsg(MSG_DEVICE_INFO, 4u << 20, true, 2);
    const std::string bigText = msgText(big.get());
    writeAllTo(sender->ioDescriptor(),
               frameBytes(static_cast<uint32_t>(lz4(bigText).size()), 4u << 20, lz4(bigText)));
    ProtocolMsgPtr read = receiver->readMsg();
    ASSERT_TRUE(read);
    EXPECT_EQ(pool.held(), before + (4u << 20));
    read.reset();
    EXPECT_EQ(pool.held(), before);

    // The large share taken by others: the reader waits, held, until it is
    // given back.
    const size_t taken = hub_memory::kLargeShareBytes - pool.held();
    ASSERT_TRUE(pool.take(taken, nullptr));
    ProtocolMsgPtr next = makeMsg(MSG_DEVICE_INFO, 1u << 20, true, 3);
    const std::string nextText = msgText(next.get());
    writeAllTo(sender->ioDescriptor(),
               frameBytes(static_cast<uint32_t>(lz4(nextText).size()), 1u << 20, lz4(nextText)));
    ProtocolMsgPtr got;
    std::thread reader([&] { got = receiver->readMsg(); });
    EXPECT_TRUE(testing_support::waitUntil([&] { return owner.holds == 1; }));
    EXPECT_FALSE(got);
    pool.giveBack(taken);
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(msgText(got.get()), nextText);
    EXPECT_EQ(owner.holds, 0);
    got.reset();

    // A reader waiting for room ends when its connection stops.
    ASSERT_TRUE(pool.take(hub_memory::kLargeShareBytes - pool.held(), nullptr));
    const size_t stillTaken = pool.held() - before;
    writeAllTo(sender->ioDescriptor(),
               frameBytes(static_cast<uint32_t>(lz4(nextText).size()), 1u << 20, lz4(nextText)));
    std::thread stopped([&] { got = receiver->readMsg(); });
    EXPECT_TRUE(testing_support::waitUntil([&] { return owner.holds == 1; }));
    owner.stopping = true;
    pool.wakeWaiters();
    stopped.join();
    EXPECT_FALSE(got);
    pool.giveBack(stillTaken);
    EXPECT_EQ(pool.held(), before);
}

// A hub that announces a large message and sends little of it holds room
// for what came and the part under way, never for what it announced, and
// that part is due from its room's taking (the keep-alive drops a hub that
// lets it wait, hub/MessagePace.h); when the link ends all of it goes back.
// Taken at the header, room for all 8 MiB was held while a byte came now
// and then, and six such hubs held every large message back.
TEST_F(Framing, AMessageBegunHoldsRoomOnlyForWhatCameAndThePartUnderWay) {
    constexpr uint32_t kAnnounced = 8u << 20;
    ProtocolMsgPtr head = makeMsg(MSG_SERVER_MESSAGE, kAnnounced, true);
    const std::string headText(reinterpret_cast<const char*>(msgBytes(head.get())),
                               PROTOCOL_HEADER_SIZE);
    struct Case {
        const char* what;
        std::string begun;  // what the hub sends of the frame
        hub_memory::Pool& pool;
    };
    const Case cases[] = {
        {"a message", frameBytes(0, kAnnounced, headText + std::string(100, 'x')),
         hub_memory::messages()},
        {"a compressed body", frameBytes(kAnnounced, kAnnounced, std::string(100, 'x')),
         hub_memory::bodies()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pair = transportPair(&app);
        FakeOwner own;
        pair.second->setConnection(&own);
        const size_t before = c.pool.held();
        // The part's room is taken before it is read: nothing is due before.
        const auto due = [&] { return pair.second->pace().overdue(INT64_MAX, 1).has_value(); };
        EXPECT_FALSE(due());
        ProtocolMsgPtr got;
        std::thread reader([&] { got = pair.second->readMsg(); });
        writeAllTo(pair.first->ioDescriptor(), c.begun);
        EXPECT_TRUE(testing_support::waitUntil([&] { return due() && own.received > 0; }));
        EXPECT_GT(c.pool.held(), before);
        EXPECT_LE(c.pool.held() - before, size_t{MessagePace::kPartBytes});
        const std::optional<MessagePace::Overdue> overdue =
            pair.second->pace().overdue(INT64_MAX, 1);
        ASSERT_TRUE(overdue);
        EXPECT_EQ(overdue->bytes, kAnnounced);
        // What came of it, as far as the reader has read (a plain link reads
        // whole pieces of up to a TLS record's size).
        EXPECT_LE(overdue->received, c.begun.size() - TransportHeader::SIZE);
        // The hub's link ends: the room goes back, nothing is due.
        pair.first->close();
        reader.join();
        EXPECT_FALSE(got);
        EXPECT_EQ(c.pool.held(), before);
        EXPECT_FALSE(due());
    }
}

TEST_F(Framing, OversizedHeaderIsRefusedWithoutReadingTheBody) {
    LogCapture log;
    writeAllTo(sender->ioDescriptor(), frameBytes(0, MAX_MESSAGE_SIZE + 1, "TAIL"));
    EXPECT_EQ(receiver->readMsg(), nullptr);
    EXPECT_EQ(readExactly(receiver->ioDescriptor(), 4), "TAIL");
}

TEST_F(Framing, OrderlyEndOfStreamIsSilent) {
    struct Case {
        const char* what;
        std::string before;
    };
    const Case cases[] = {
        {"between frames", ""},
        {"inside a header", "\x05\x00"},
        {"inside a body", frameBytes(0, 100, std::string(40, 'x'))},
    };
    for (const Case& c : cases) {
        auto pair = transportPair(&app);
        LogCapture log;
        writeAllTo(pair.first->ioDescriptor(), c.before);
        pair.first->close();
        EXPECT_EQ(pair.second->readMsg(), nullptr) << c.what;
        EXPECT_TRUE(log.records().empty()) << c.what << "\n" << log.text();
    }
}

TEST_F(Framing, RandomRoundTripsUpToOneMebibyte) {
    const uint32_t seed = 20240611;
    std::mt19937 random(seed);
    std::vector<ProtocolMsgPtr> messages;
    std::vector<std::string> texts;
    for (int i = 0; i < 120; ++i) {
        // Sizes spread over every magnitude from a bare header to 1 MiB.
        const double exponent = std::uniform_real_distribution<double>(5.05, 20.0)(random);
        const auto size = static_cast<uint32_t>(std::pow(2.0, exponent));
        messages.push_back(makeMsg(static_cast<uint8_t>(random()), size, random() % 2 == 0,
                                   static_cast<uint32_t>(random())));
        texts.push_back(msgText(messages.back().get()));
    }
    std::thread writer([&] {
        GrowableBuffer frame;
        for (ProtocolMsgPtr& msg : messages)
            sender->sendMsg(std::move(msg), frame);
    });
    for (size_t i = 0; i < texts.size(); ++i) {
        ProtocolMsgPtr got(receiver->readMsg());
        ASSERT_TRUE(got) << "message " << i << " seed " << seed;
        ASSERT_TRUE(msgText(got.get()) == texts[i]) << "message " << i << " seed " << seed;
    }
    writer.join();
}

TEST_F(Framing, StopMarkEndsReadingWithoutAnotherRead) {
    writeAllTo(sender->ioDescriptor(), "12345678");
    owner.stopping = true;
    char buffer[8];
    EXPECT_EQ(receiver->readAll(buffer, sizeof buffer), 0);
    EXPECT_EQ(readExactly(receiver->ioDescriptor(), 8), "12345678");
}

TEST_F(Framing, FailedWriteIsReportedOnlyByTheSideThatFailsFirst) {
    receiver->releaseResources();  // the peer is gone
    GrowableBuffer frame;
    {
        LogCapture log;
        EXPECT_FALSE(sender->sendMsg(makeMsg(MSG_PING, 33, true), frame));
        EXPECT_TRUE(log.contains(wxLOG_Message, "Connection 7 disconnected gracefully"))
            << log.text();
    }
    {
        LogCapture log;
        owner.readerDone = true;
        EXPECT_FALSE(sender->sendMsg(makeMsg(MSG_PING, 33, true), frame));
        EXPECT_TRUE(log.records().empty()) << log.text();
    }
}

// A link whose gathered writes move only a few bytes at a time, so that a
// frame's header and message go out in many pieces and parts split anywhere.
class DribblingTransport : public TestTransport {
public:
    using TestTransport::TestTransport;
    int sendParts(const iovec* parts, int count) override {
        iovec trimmed[2];
        size_t left = 5;
        int n = 0;
        for (int i = 0; i < count && left > 0; ++i, ++n) {
            trimmed[i] = parts[i];
            trimmed[i].iov_len = std::min(left, parts[i].iov_len);
            left -= trimmed[i].iov_len;
        }
        ++calls;
        return TestTransport::sendParts(trimmed, n);
    }
    int calls = 0;
};

TEST_F(Framing, RawFrameWrittenInPiecesArrivesWhole) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    DribblingTransport dribbling(fds[0], &app, "left", 1, false);
    TestTransport reader(fds[1], &app, "right", 1, false);
    GrowableBuffer frame;
    for (const uint32_t size : {33u, 34u, 300u, 4096u}) {
        ProtocolMsgPtr msg = makeMsg(MSG_BULK_INT_ACK, size, false, size);
        const std::string original = msgText(msg.get());
        dribbling.calls = 0;
        bool sent = false;
        // Many tiny writes fill the socket's buffer long before their bytes
        // do: read on this thread meanwhile.
        std::thread writer([&] { sent = dribbling.sendMsg(std::move(msg), frame); });
        const std::string head = readExactly(fds[1], TransportHeader::SIZE);
        const TransportHeader header =
            TransportHeader::read(reinterpret_cast<const uint8_t*>(head.data()));
        EXPECT_EQ(header.compressedSize, 0u) << size;
        EXPECT_EQ(header.uncompressedSize, size) << size;
        EXPECT_TRUE(readExactly(fds[1], size) == original) << size;
        writer.join();
        ASSERT_TRUE(sent) << size;
        EXPECT_EQ(dribbling.calls, static_cast<int>((TransportHeader::SIZE + size + 4) / 5))
            << size;
    }
    dribbling.releaseResources();
    reader.releaseResources();
}

}  // namespace
