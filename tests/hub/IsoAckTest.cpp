// Isochronous acknowledgements: the hub's compact form re-laid for the
// client driver (every hub number checked), and the early answer to an OUT
// request, alone and through a connection's writer.

#include <gtest/gtest.h>

#include <vector>

#include "hub/EarlyIsoAck.h"
#include "hub/GrowableBuffer.h"
#include "hub/IsoAckCompact.h"
#include "tests/hub/ConnectionFixture.h"

using namespace hub_test;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// One entry of the compact acknowledgement, written as three 32-bit fields per entry, 12 bytes
// apart, with the first entry at offset 45.
struct Packet {
    uint32_t requested;
    uint32_t received;
    uint32_t status;
};

// A compact acknowledgement with these entries, `data` bytes after them and
// `total` at offset 33; extra bytes of payload may make it inconsistent.
ProtocolMsgPtr compactAck(const std::vector<Packet>& packets, uint32_t data, int32_t total,
                          int64_t payloadAdjust = 0) {
    // The payload is 12 bytes of head fields (offsets 33 to 44), then 12 per entry, then the
    // packed data. For example, three entries and 202 data bytes give 12 + 36 + 202 = 250.
    // `payloadAdjust` moves this away from what the entries imply.
    const int64_t payload = 12 + 12 * static_cast<int64_t>(packets.size()) + data + payloadAdjust;
    ProtocolMsgPtr msg(newProtocolMsg(MSG_ISO_ACK_COMPACT, static_cast<uint32_t>(payload)));
    setMsgTag(msg.get(), 0x1122334455667788ull);
    setMsgAddress(msg.get(), 0xabcd);
    // The total is cast to unsigned, so a negative total such as -32 is stored as its
    // two's-complement bits; the cases use that as a status.
    setMsgU32(msg.get(), 33, static_cast<uint32_t>(total));
    setMsgU32(msg.get(), 37, 2);       // error count
    setMsgU32(msg.get(), 41, 0x5151);  // start frame
    for (size_t i = 0; i < packets.size(); ++i) {
        setMsgU32(msg.get(), 45 + 12 * i, packets[i].requested);
        setMsgU32(msg.get(), 49 + 12 * i, packets[i].received);
        setMsgU32(msg.get(), 53 + 12 * i, packets[i].status);
    }
    // Data follows the last entry. The msgHas check stops the loop where a negative adjustment cut
    // the payload short. The i * 7 pattern means misplaced bytes would not compare equal.
    const size_t dataAt = 45 + 12 * packets.size();
    for (uint32_t i = 0; i < data && msgHas(msg.get(), dataAt + i, 1); ++i)
        setMsgU8(msg.get(), dataAt + i, static_cast<uint8_t>(i * 7));
    return msg;
}

TEST(IsoAckCompact, WellFormedAcknowledgementsKeepTheirPackedData) {
    struct Case {
        const char* what;
        ProtocolMsgPtr msg;
    };
    Case cases[] = {
        {"three packets, one empty and one short",
         compactAck({{192, 192, 0}, {0, 0, 0}, {64, 10, 0}}, 202, 202)},
        {"the head alone", compactAck({}, 0, 0)},
        {"a status and no data", compactAck({{64, 0, 0xffffffe0}}, 0, -32)},
        {"nothing received", compactAck({{64, 0, 0}, {64, 0, 0}}, 0, 0)},
    };
    for (Case& c : cases) {
        // A well-formed relay must return the input byte for byte, except the type byte at offset
        // 0, which becomes MSG_ISO_ACK.
        std::string expected = msgText(c.msg.get());
        expected[0] = static_cast<char>(MSG_ISO_ACK);
        // The flag starts opposite to the expected result, so the check passes only if
        // relayIsoAckCompact writes it.
        bool wellFormed = false;
        ProtocolMsgPtr out = relayIsoAckCompact(std::move(c.msg), &wellFormed);
        EXPECT_TRUE(wellFormed) << c.what;
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(msgText(out.get()), expected) << c.what;
    }
}

TEST(IsoAckCompact, MalformedAcknowledgementBecomesAnErrorWithoutData) {
    struct Case {
        const char* what;
        ProtocolMsgPtr msg;
    };
    // Some of the arithmetic: "payload shorter than the head" leaves 4 payload bytes. "Entries not
    // whole" has a payload of 39, leaving 17 bytes between the head and the 10 data bytes, which
    // is not a multiple of 12. "Received lengths that wrap" sum two received lengths of 2^31 to
    // 2^32, which is 0 in 32 bits and so matches the total of 0; it must still count as malformed.
    Case cases[] = {
        {"payload shorter than the head", compactAck({}, 0, 0, -8)},
        {"total beyond the payload", compactAck({{64, 64, 0}}, 64, 1000)},
        {"total at its largest", compactAck({{64, 64, 0}}, 64, 0x7fffffff)},
        {"entries not whole", compactAck({{64, 10, 0}}, 10, 10, 5)},
        {"received above requested", compactAck({{64, 65, 0}}, 65, 65)},
        {"received short of the total", compactAck({{64, 10, 0}}, 20, 20)},
        {"received beyond the total", compactAck({{64, 30, 0}, {64, 30, 0}}, 40, 40)},
        {"received lengths that wrap 32 bits",
         compactAck({{0x80000000u, 0x80000000u, 0}, {0x80000000u, 0x80000000u, 0}}, 0, 0)},
        {"a status with received lengths", compactAck({{64, 64, 0}}, 0, -5)},
    };
    for (Case& c : cases) {
        // Starts true, so only relayIsoAckCompact clearing it passes.
        bool wellFormed = true;
        ProtocolMsgPtr out = relayIsoAckCompact(std::move(c.msg), &wellFormed);
        EXPECT_FALSE(wellFormed) << c.what;
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(msgType(out.get()), MSG_ISO_ACK) << c.what;
        // The error keeps only the 12-byte head, with the malformed status where the total was; no
        // entries and no data.
        EXPECT_EQ(msgPayloadLength(out.get()), 12u) << c.what;
        EXPECT_EQ(msgI32(out.get(), 33), ISO_ACK_MALFORMED_STATUS) << c.what;
        // The driver finds its request by these.
        EXPECT_EQ(msgTag(out.get()), 0x1122334455667788ull) << c.what;
        EXPECT_EQ(msgAddress(out.get()), 0xabcdu) << c.what;
    }
}

// An isochronous request with packets of these lengths; `count` overrides
// the count field.
ProtocolMsgPtr isoRequest(uint8_t type, bool in, const std::vector<uint32_t>& lengths,
                          int64_t count = -1) {
    // The payload is 17 bytes of fields (33 to 49) plus 12 per packet. Each packet's length sits
    // at 50 + 12i. The distinct patterns at 5, 9 and 13 make it visible whether they are carried
    // into the answer.
    ProtocolMsgPtr msg(newProtocolMsg(type, static_cast<uint32_t>(17 + 12 * lengths.size())));
    setMsgU32(msg.get(), 5, 0x01010101);
    setMsgU32(msg.get(), 9, 0x02020202);
    setMsgU32(msg.get(), 13, 0x03030303);
    setMsgTag(msg.get(), 42);
    setMsgAddress(msg.get(), 9);
    // The USB direction bit 0x80 marks an IN endpoint.
    setMsgU32(msg.get(), 33, in ? 0x81 : 0x01);
    // A negative `count` writes the real number of lengths; any other value lets a case claim more
    // packets than the payload holds.
    setMsgU32(msg.get(), 46, static_cast<uint32_t>(count < 0 ? lengths.size() : count));
    for (size_t i = 0; i < lengths.size(); ++i)
        setMsgU32(msg.get(), 50 + 12 * i, lengths[i]);
    return msg;
}

TEST(EarlyIsoAck, OutRequestIsAnsweredAsIfEveryPacketWentOut) {
    ProtocolMsgPtr request = isoRequest(MSG_ISO_REQUEST, false, {192, 0, 64});
    ProtocolMsgPtr ack(buildEarlyIsoAck(request.get()));
    ASSERT_TRUE(ack);
    // The acknowledgement, byte by byte.
    std::string expected(81, '\0');
    // Writes little-endian, like the message's own fields.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected[at + i] = static_cast<char>(v >> (8 * i));
    };
    expected[0] = 40;
    // The early answer carries these request fields, the tag and the address over unchanged.
    put32(5, 0x01010101);
    put32(9, 0x02020202);
    put32(13, 0x03030303);
    expected[17] = 42;  // tag
    put32(25, 9);       // address
    // Payload length 48 = 12 head bytes + 3 entries x 12, with no data for an OUT transfer; 33 +
    // 48 = 81 bytes in all.
    put32(29, 48);
    // Total 256 = 192 + 0 + 64, the sum of the requested lengths.
    put32(33, 256);
    const uint32_t lengths[] = {192, 0, 64};
    // Each entry repeats its request length as both requested and received; the status stays zero.
    for (int i = 0; i < 3; ++i) {
        put32(45 + 12 * i, lengths[i]);
        put32(49 + 12 * i, lengths[i]);
    }
    EXPECT_EQ(msgText(ack.get()), expected);
}

TEST(EarlyIsoAck, OnlyOutRequestsWhosePacketsFitAreAnswered) {
    struct Case {
        const char* what;
        ProtocolMsgPtr request;
    };
    Case cases[] = {
        {"IN request", isoRequest(MSG_ISO_REQUEST, true, {64})},
        {"newer request type", isoRequest(MSG_ISO_REQUEST_V2, false, {64})},
        {"not isochronous", isoRequest(MSG_BULK_INT_REQUEST, false, {64})},
        {"one packet more than it holds", isoRequest(MSG_ISO_REQUEST, false, {64, 64}, 3)},
        {"a count that wraps 32 bits",
         isoRequest(MSG_ISO_REQUEST, false, {64}, 0x15555556)},  // 12 x count wraps to 8
    };
    // Only an OUT MSG_ISO_REQUEST whose count of entries fits in its payload gets an answer; the
    // second-to-last case claims 3 entries but holds 2.
    for (Case& c : cases)
        EXPECT_EQ(buildEarlyIsoAck(c.request.get()), nullptr) << c.what;
}

class EarlyIsoAckThroughTheWriter : public ConnectionFixture {
protected:
    void connect(bool optimize) {
        // A 600-second keep-alive period keeps later pings out of the hub side's reads.
        // OptimizeIsoOut is what turns early answers on.
        app.configWriteInt("/Transport/KeepAlivePeriod", 600, false);
        app.configWriteBool("/General/OptimizeIsoOut", optimize);
        auto pair = transportPair(&app);
        hubSide = std::move(pair.second);
        connection = &adopt(std::move(pair.first), 1);
        // The login, then the first ping.
        ASSERT_TRUE(readMsgWithin(*hubSide));
        ASSERT_TRUE(readMsgWithin(*hubSide));
    }
    // Queues the request and checks that the hub got it.
    void sendRequest(ProtocolMsgPtr request) {
        const std::string bytes = msgText(request.get());
        connection->queueMsg(std::move(request));
        // Reading the request on the hub side before returning keeps the two requests in order
        // through the writer.
        ProtocolMsgPtr got = readMsgWithin(*hubSide);
        ASSERT_TRUE(got);
        EXPECT_EQ(msgText(got.get()), bytes);
    }

    std::unique_ptr<TestTransport> hubSide;
    Connection* connection = nullptr;
};

TEST_F(EarlyIsoAckThroughTheWriter, OnlyTheOutRequestIsAnsweredEarly) {
    connect(true);
    ProtocolMsgPtr in = isoRequest(MSG_ISO_REQUEST, true, {64});
    setMsgTag(in.get(), 1);
    ProtocolMsgPtr out = isoRequest(MSG_ISO_REQUEST, false, {64, 32});
    setMsgTag(out.get(), 2);
    sendRequest(std::move(in));
    sendRequest(std::move(out));
    // Answers leave in request order: had the IN request been answered,
    // its answer would be the first.
    ASSERT_TRUE(driver.waitFor(1));
    const auto handed = driver.handed();
    const auto* ack = reinterpret_cast<const ProtocolMsg*>(handed[0].bytes.data());
    EXPECT_EQ(msgType(ack), MSG_ISO_ACK);
    EXPECT_EQ(msgTag(ack), 2u);
    // 96 = 64 + 32, the OUT request's two packet lengths.
    EXPECT_EQ(msgU32(ack, 33), 96u);
    // Id 1 is the one given to adopt in connect.
    EXPECT_EQ(handed[0].connectionId, 1);
}

TEST_F(EarlyIsoAckThroughTheWriter, NothingIsAnsweredEarlyByDefault) {
    connect(false);
    sendRequest(isoRequest(MSG_ISO_REQUEST, false, {64}));
    // Gives the writer time to answer, if it did; with the option off, nothing may reach the
    // driver.
    pumpFor(200ms);
    EXPECT_TRUE(driver.handed().empty());
}

}  // namespace
