// Replies to the client's own transfer requests, read through real sockets
// while other hubs hold every byte of the shared message pool and of the
// pool of compressed bodies: each such reply takes the room its request set
// aside and is read at once. What the client did not ask for (a reply to no
// request of the link, one larger than its request asked, one whose
// endpoint was cancelled, a hub's record) waits for the shared room as
// before, and its reader says so. No link holds more of the replies pool
// than its bound, the compressed bodies of its replies included.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "core/HubMemory.h"
#include "hub/GrowableBuffer.h"
#include "hub/MessagePace.h"
#include "hub/ReplyRoom.h"
#include "hub/TransportHeader.h"
#include "tests/hub/HubTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitUntil.h"

using namespace hub_test;
using testing_support::FakeApplication;
using testing_support::TempDir;

namespace {

constexpr uint32_t kAddress = 5;
constexpr uint8_t kBulkIn = 0x82;
constexpr uint8_t kBulkOut = 0x01;
constexpr uint32_t kBulkFields = 13;   // of a bulk request, before its OUT data
constexpr uint32_t kBulkAckData = 37;  // where a bulk reply's data begin

ProtocolMsgPtr addressed(ProtocolMsgPtr msg, uint64_t tag) {
    setMsgTag(msg.get(), tag);
    setMsgAddress(msg.get(), kAddress);
    return msg;
}

ProtocolMsgPtr bulkRequest(uint64_t tag, uint8_t endpoint, uint32_t length) {
    const uint32_t out = (endpoint & 0x80) != 0 ? 0 : length;
    ProtocolMsgPtr msg =
        makeMsg(MSG_BULK_INT_REQUEST, PROTOCOL_HEADER_SIZE + kBulkFields + out, true);
    setMsgU32(msg.get(), 33, endpoint);
    setMsgU32(msg.get(), 42, length);
    return addressed(std::move(msg), tag);
}

ProtocolMsgPtr controlInRequest(uint64_t tag, uint16_t length) {
    ProtocolMsgPtr msg = makeMsg(MSG_CONTROL_REQUEST, PROTOCOL_HEADER_SIZE + 16, true);
    const uint8_t setup[8] = {0x80,
                              6,
                              0,
                              1,
                              0,
                              0,
                              static_cast<uint8_t>(length & 0xff),
                              static_cast<uint8_t>(length >> 8)};
    setMsgBytes(msg.get(), 41, setup, sizeof setup);
    return addressed(std::move(msg), tag);
}

ProtocolMsgPtr isoInRequest(uint64_t tag, uint32_t packets, uint32_t packetLength) {
    ProtocolMsgPtr msg = makeMsg(MSG_ISO_REQUEST, PROTOCOL_HEADER_SIZE + 17 + 12 * packets, true);
    setMsgU32(msg.get(), 33, 0x81);
    setMsgU32(msg.get(), 38, packets * packetLength);
    setMsgU32(msg.get(), 46, packets);
    for (uint32_t i = 0; i < packets; ++i)
        setMsgU32(msg.get(), 50 + 12 * i, packetLength);
    return addressed(std::move(msg), tag);
}

ProtocolMsgPtr cancelEndpoint(uint8_t endpoint) {
    ProtocolMsgPtr msg = makeMsg(MSG_CANCEL_ENDPOINT, PROTOCOL_HEADER_SIZE + 4, true);
    setMsgU32(msg.get(), 33, endpoint);
    return addressed(std::move(msg), 0);
}

// A message of `size` bytes that does not compress, or (halfCompressible)
// whose first half is zeros: its LZ4 body is then about half its size.
ProtocolMsgPtr reply(uint8_t type, uint64_t tag, uint32_t size, bool halfCompressible = false) {
    ProtocolMsgPtr msg = makeMsg(type, size, false, static_cast<uint32_t>(tag));
    if (halfCompressible)
        std::memset(msgBytes(msg.get()) + PROTOCOL_HEADER_SIZE, 0, size / 2);
    return addressed(std::move(msg), tag);
}

// Takes every byte of a pool that fits; what was taken.
size_t takeAll(hub_memory::Pool& pool) {
    size_t taken = 0;
    for (size_t piece = hub_memory::kSmallMessageBytes; piece > 0; piece /= 2) {
        while (pool.take(piece, [] { return true; }))
            taken += piece;
    }
    return taken;
}

class ReplyRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto pair = transportPair(&app);
        hub = std::move(pair.first);
        client = std::move(pair.second);
        hub->setConnection(&hubSide);
        client->setConnection(&clientSide);
    }

public:
    // The client sends a request; the hub side leaves it unread.
    void ask(ProtocolMsgPtr request) { ASSERT_TRUE(client->sendMsg(std::move(request), buffer)); }

protected:
    TempDir dir;
    FakeApplication app{dir.path()};
    FakeOwner hubSide;
    FakeOwner clientSide;
    std::unique_ptr<TestTransport> hub;
    std::unique_ptr<TestTransport> client;
    GrowableBuffer buffer;
    GrowableBuffer hubBuffer;
};

TEST_F(ReplyRoomTest, RepliesTheClientAskedForPassOtherHubsHeldRoom) {
    struct Case {
        const char* what;
        std::function<void(ReplyRoomTest&)> requests;
        std::function<ProtocolMsgPtr()> reply;
        bool waits;
    };
    const uint32_t kib128 = 128 * 1024;
    const Case cases[] = {
        {"a bulk IN reply of 128 KiB",
         [](ReplyRoomTest& t) { t.ask(bulkRequest(1, kBulkIn, kib128)); },
         [=] { return reply(MSG_BULK_INT_ACK, 1, kBulkAckData + kib128); }, false},
        {"a bulk IN reply of 1 MiB whose body is compressed",
         [](ReplyRoomTest& t) { t.ask(bulkRequest(2, kBulkIn, 1u << 20)); },
         [] { return reply(MSG_BULK_INT_ACK, 2, kBulkAckData + (1u << 20), true); }, false},
        {"a control IN reply", [](ReplyRoomTest& t) { t.ask(controlInRequest(3, 18)); },
         [] { return reply(MSG_CONTROL_ACK, 3, 49 + 18); }, false},
        {"an isochronous IN reply", [](ReplyRoomTest& t) { t.ask(isoInRequest(4, 8, 1024)); },
         [] { return reply(MSG_ISO_ACK, 4, 45 + 12 * 8 + 8 * 1024); }, false},
        {"the reply to a bulk OUT", [](ReplyRoomTest& t) { t.ask(bulkRequest(5, kBulkOut, 4096)); },
         [] { return reply(MSG_BULK_INT_ACK, 5, kBulkAckData); }, false},
        {"a reply larger than its request asked for",
         [](ReplyRoomTest& t) { t.ask(bulkRequest(6, kBulkIn, 512)); },
         [] { return reply(MSG_BULK_INT_ACK, 6, kBulkAckData + 1024); }, true},
        {"a reply no request of the link awaits", [](ReplyRoomTest&) {},
         [=] { return reply(MSG_BULK_INT_ACK, 77, kBulkAckData + kib128); }, true},
        {"a reply whose endpoint's transfers were cancelled",
         [](ReplyRoomTest& t) {
             t.ask(bulkRequest(8, kBulkIn, kib128));
             t.ask(cancelEndpoint(kBulkIn));
         },
         [=] { return reply(MSG_BULK_INT_ACK, 8, kBulkAckData + kib128); }, true},
        {"a record of the hub's", [](ReplyRoomTest&) {},
         [=] { return reply(MSG_DEVICE_INFO, 9, kib128); }, true},
    };
    hub_memory::Pool& messages = hub_memory::messages();
    hub_memory::Pool& bodies = hub_memory::bodies();
    const size_t repliesBefore = hub_memory::replies().held();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.requests(*this);
        ProtocolMsgPtr sent = c.reply();
        const std::string expected = msgText(sent.get());
        // Other hubs hold all there is.
        const size_t takenMessages = takeAll(messages);
        const size_t takenBodies = takeAll(bodies);
        std::thread writer([&] { EXPECT_TRUE(hub->sendMsg(std::move(sent), hubBuffer)); });
        ProtocolMsgPtr got;
        std::atomic<bool> read{false};
        std::thread reader([&] {
            got = client->readMsg();
            read = true;
        });
        if (c.waits) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return clientSide.holds == 1; }));
            EXPECT_FALSE(read);
        } else {
            EXPECT_TRUE(testing_support::waitUntil([&] { return read.load(); }));
            EXPECT_EQ(clientSide.holds, 0);
        }
        messages.giveBack(takenMessages);
        bodies.giveBack(takenBodies);
        reader.join();
        writer.join();
        ASSERT_TRUE(got);
        EXPECT_EQ(msgText(got.get()), expected);
        EXPECT_EQ(clientSide.holds, 0);
    }
    // What is still set aside (the cancel's own answer) goes with the link.
    client.reset();
    EXPECT_EQ(hub_memory::replies().held(), repliesBefore);
}

// The bound of one link holds what its requests set aside and the
// compressed bodies of replies being read together.
TEST(ReplyRoom, ALinksCompressedBodiesHoldRoomOnlyWithinItsBound) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kBound = ReplyRoom::kLinkBytes;
    struct Case {
        const char* what;
        uint64_t setAside;  // by one request, its reply's fields included
        uint64_t body;      // compressed
        uint64_t size;      // of the message once decompressed
        bool taken;
    };
    const Case cases[] = {
        {"beside a request that leaves room", kBound / 2, 256 * kKiB, 512 * kKiB, true},
        {"filling the bound to the byte", kBound - 256 * kKiB, 256 * kKiB, 512 * kKiB, true},
        {"one byte past the bound", kBound - 256 * kKiB + 1, 256 * kKiB, 512 * kKiB, false},
        {"beside requests that set all of the bound aside", kBound, 256 * kKiB, 512 * kKiB, false},
        {"of a message larger than any request asked for", kBound / 2, 256 * kKiB, kBound / 2 + 1,
         false},
    };
    hub_memory::Pool& pool = hub_memory::replies();
    const size_t before = pool.held();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyRoom room;
        ProtocolMsgPtr request = bulkRequest(
            1, kBulkIn, static_cast<uint32_t>(c.setAside - ReplyRoom::kReplyFieldsBytes));
        room.asked(request.get());
        ASSERT_EQ(room.askedBytes(), c.setAside);
        const bool taken = room.takeBodyRoom(c.body, c.size);
        EXPECT_EQ(taken, c.taken);
        const uint64_t held = c.setAside + (taken ? c.body : 0);
        EXPECT_EQ(room.heldBytes(), held);
        EXPECT_EQ(pool.held() - before, held);
        EXPECT_LE(pool.held() - before, kBound);
        if (taken) {
            // While the body is held, a request finds only what is left.
            ProtocolMsgPtr more = bulkRequest(2, kBulkIn, 0);
            room.asked(more.get());
            EXPECT_EQ(room.awaited(), kBound - held >= ReplyRoom::kReplyFieldsBytes ? 2u : 1u);
            EXPECT_LE(room.heldBytes(), kBound);
            room.giveBackBodyRoom(c.body);
        }
        room.release();
        EXPECT_EQ(room.heldBytes(), 0u);
        EXPECT_EQ(pool.held(), before);
    }
}

// Through a real link: a hub that answers while the link's requests have
// set all of its bound aside has the compressed body of its reply held
// outside the link's room, and the reply still comes whole.
TEST_F(ReplyRoomTest, ACompressedReplyBodyHoldsNoRoomPastTheLinksBound) {
    hub_memory::Pool& replies = hub_memory::replies();
    hub_memory::Pool& bodies = hub_memory::bodies();
    const size_t repliesBefore = replies.held();
    const size_t bodiesBefore = bodies.held();
    constexpr uint32_t kData = 512 * 1024;
    ask(bulkRequest(1, kBulkIn,
                    static_cast<uint32_t>(ReplyRoom::kLinkBytes - ReplyRoom::kReplyFieldsBytes)));
    ASSERT_EQ(replies.held() - repliesBefore, ReplyRoom::kLinkBytes);

    ProtocolMsgPtr sent = reply(MSG_BULK_INT_ACK, 1, kBulkAckData + kData, true);
    const std::string text = msgText(sent.get());
    const std::string body = lz4(text);
    ASSERT_GT(body.size(), size_t{128 * 1024});  // larger than a link's kept buffer
    const std::string frame =
        frameBytes(static_cast<uint32_t>(body.size()), static_cast<uint32_t>(text.size()), body);
    ProtocolMsgPtr got;
    std::thread reader([&] { got = client->readMsg(); });
    // The hub stops half-way through the body: the reader holds the room of
    // what came, and of the part under way, among other hubs' bodies.
    const size_t half = frame.size() / 2;
    writeAllTo(hub->ioDescriptor(), frame.substr(0, half));
    const size_t came = half - TransportHeader::SIZE;
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return replies.held() - repliesBefore > ReplyRoom::kLinkBytes ||
               bodies.held() - bodiesBefore >= came;
    }));
    EXPECT_LE(replies.held() - repliesBefore, ReplyRoom::kLinkBytes);
    EXPECT_LT(bodies.held() - bodiesBefore, came + MessagePace::kPartBytes);
    writeAllTo(hub->ioDescriptor(), frame.substr(half));
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(msgText(got.get()), text);
    EXPECT_EQ(clientSide.holds, 0);
    got.reset();
    EXPECT_EQ(bodies.held(), bodiesBefore);
    EXPECT_EQ(replies.held(), repliesBefore);
}

}  // namespace
