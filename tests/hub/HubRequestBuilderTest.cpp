// The requests to the hub, byte for byte, and the requests that are refused
// instead of being sent changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hub/HubRequestBuilder.h"
#include "tests/hub/FakeHubContext.h"
#include "tests/hub/HubTestSupport.h"

namespace {

using hub_test::msgText;

// A header with only type, address and payload length set (each given as its
// little-endian bytes), then the payload.
std::string expected(uint8_t type, const std::string& address4, const std::string& length4,
                     const std::string& payload = std::string()) {
    // The header is 33 zero bytes. The type goes at byte 0, the 4 address bytes at 25..28 and the
    // 4 length bytes at 29..32, with the payload appended after the header.
    std::string out(33, '\0');
    out[0] = static_cast<char>(type);
    out.replace(25, 4, address4);
    out.replace(29, 4, length4);
    return out + payload;
}

// Each int becomes one char in the order given, so the caller writes the bytes least significant
// first.
std::string le(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// The remote-exec and admin-password block has a zero byte in its middle, so the payload must be
// copied by length and not cut at the first NUL. Device passwords always send a 32-character hex
// digest with no terminator, even when the password is empty.
TEST(HubRequestBuilder, EveryRequestHasExactlyItsLayout) {
    const std::string zero4 = le({0, 0, 0, 0});
    const uint8_t block[3] = {0xde, 0x00, 0xad};
    const struct {
        const char* what;
        std::function<ProtocolMsgPtr()> build;
        std::string bytes;
    } cases[] = {
        {"device bind", [] { return makeDeviceBindMsg(0x01020304); },
         expected(28, le({4, 3, 2, 1}), zero4)},
        {"device unbind", [] { return makeDeviceUnbindMsg(0xfffffffe); },
         expected(38, le({0xfe, 0xff, 0xff, 0xff}), zero4)},
        {"group bind", [] { return makeGroupBindMsg(255); },
         expected(79, le({255, 0, 0, 0}), zero4)},
        {"group bind 0", [] { return makeGroupBindMsg(0); }, expected(79, zero4, zero4)},
        {"group unbind", [] { return makeGroupUnbindMsg(17); },
         expected(81, le({17, 0, 0, 0}), zero4)},
        {"power on", [] { return makePowerPortMsg(3, 1); },
         expected(51, le({3, 0, 0, 0}), le({4, 0, 0, 0}), le({1, 0, 0, 0}))},
        {"power off", [] { return makePowerPortMsg(0x0102, 0); },
         expected(51, le({2, 1, 0, 0}), le({4, 0, 0, 0}), zero4)},
        {"remote exec", [&] { return makeRemoteExecMsg(block, 3); },
         expected(59, zero4, le({3, 0, 0, 0}), le({0xde, 0x00, 0xad}))},
        {"remote exec, empty", [] { return makeRemoteExecMsg(nullptr, 0); },
         expected(59, zero4, zero4)},
        {"admin password", [&] { return makeSetAdminPasswordMsg(block, 3); },
         expected(71, zero4, le({3, 0, 0, 0}), le({0xde, 0x00, 0xad}))},
        {"ignore device", [] { return makeIgnoreDeviceMsg(0x1234, 0xabcd); },
         expected(63, zero4, le({4, 0, 0, 0}), le({0x34, 0x12, 0xcd, 0xab}))},
        {"empty password", [] { return makeDevicePasswordMsg(5, wxString()); },
         expected(68, le({5, 0, 0, 0}), le({32, 0, 0, 0}), "d41d8cd98f00b204e9800998ecf8427e")},
        {"password", [] { return makeDevicePasswordMsg(0x0a0b0c0d, "secret"); },
         expected(68, le({0x0d, 0x0c, 0x0b, 0x0a}), le({32, 0, 0, 0}),
                  "5ebe2294ecd0e0f08eab7690d2a6ee69")},
        // Hashed over the UTF-8 bytes, whatever the local encoding.
        {"password beyond ASCII",
         [] { return makeDevicePasswordMsg(1, wxString::FromUTF8("p\xc3\xa4ss\xe2\x82\xac")); },
         expected(68, le({1, 0, 0, 0}), le({32, 0, 0, 0}), "feb46b92b025d3cdf4fc600936157183")},
    };
    // msgText holds the whole message, header and payload together, so an extra or a missing byte
    // fails the comparison as surely as a wrong one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProtocolMsgPtr msg = c.build();
        ASSERT_TRUE(msg);
        EXPECT_EQ(msgText(msg.get()), c.bytes);
    }
}

// The hub takes group numbers up to 255. 256, 260 and 0x1ff keep their low byte once cut to 8
// bits, which would be 0, 4 and 255. The builder must return no message at all, so that a request
// is never sent for a different group.
TEST(HubRequestBuilder, GroupsAboveTheHubsRangeAreRefusedNotTruncated) {
    for (uint32_t group : {256u, 260u, 0x1ffu, 0xffffffffu}) {
        EXPECT_FALSE(makeGroupBindMsg(group)) << group;
        EXPECT_FALSE(makeGroupUnbindMsg(group)) << group;
    }
}

// A block of exactly MAX_OPAQUE_BLOCK bytes fills a message to MAX_MESSAGE_SIZE, and its last byte
// is the frame's last. One byte more is refused for both opaque requests, and so is the largest
// 32-bit length.
TEST(HubRequestBuilder, AnOpaqueBlockLargerThanAFrameCarriesIsRefused) {
    std::vector<uint8_t> block(MAX_OPAQUE_BLOCK + 1, 0x5a);
    ProtocolMsgPtr largest = makeRemoteExecMsg(block.data(), MAX_OPAQUE_BLOCK);
    ASSERT_TRUE(largest);
    EXPECT_EQ(msgSize(largest.get()), uint64_t{MAX_MESSAGE_SIZE});
    EXPECT_EQ(msgU8(largest.get(), MAX_MESSAGE_SIZE - 1), 0x5a);
    largest.reset();
    EXPECT_FALSE(makeRemoteExecMsg(block.data(), MAX_OPAQUE_BLOCK + 1));
    EXPECT_FALSE(makeSetAdminPasswordMsg(block.data(), MAX_OPAQUE_BLOCK + 1));
    EXPECT_FALSE(makeRemoteExecMsg(block.data(), 0xffffffffu));
}

TEST(HubRequestBuilder, IgnoreDeviceNeedsHubVersion243OrLater) {
    const struct {
        uint8_t major, minor, revision;
        bool supported;
    } cases[] = {{2, 4, 2, false}, {2, 4, 3, true},  {2, 5, 0, true},  {3, 0, 0, true},
                 {1, 9, 9, false}, {2, 3, 9, false}, {0, 0, 0, false}, {2, 4, 255, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(hubSupportsIgnoreDevice(c.major, c.minor, c.revision), c.supported)
            << int(c.major) << "." << int(c.minor) << "." << int(c.revision);
    }
}

}  // namespace
