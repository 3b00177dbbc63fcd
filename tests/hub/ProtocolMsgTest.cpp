/*
 * Checks the message helpers: a zero-filled 33-byte header with the type at byte 0, the tag at 17,
 * the address at 25 and the payload length at 29, all little-endian. Reads past the end yield
 * zero, and writes there change nothing. Text fields stop at a zero, the field's end or the
 * message's end. Copies are accepted only when the given size covers the whole message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hub/LittleEndian.h"
#include "hub/ProtocolMsg.h"

namespace {

TEST(ProtocolMsg, NewMessageIsZeroFilledWithTypeAndLengthOnly) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_PING, 0));
    ASSERT_TRUE(msg);
    EXPECT_EQ(msgSize(msg.get()), 33u);
    EXPECT_EQ(msgBytes(msg.get())[0], MSG_PING);
    for (size_t i = 1; i < 33; ++i)
        EXPECT_EQ(msgBytes(msg.get())[i], 0) << i;

    // MAX_MESSAGE_SIZE bounds header and payload together. A payload one byte larger fails, and so
    // does 0xFFFFFFFF, whose sum with 33 would overflow 32 bits.
    ProtocolMsgPtr largest(newProtocolMsg(MSG_CONTROL_ACK, MAX_MESSAGE_SIZE - 33));
    EXPECT_TRUE(largest);
    EXPECT_FALSE(newProtocolMsg(MSG_CONTROL_ACK, MAX_MESSAGE_SIZE - 32));
    EXPECT_FALSE(newProtocolMsg(MSG_CONTROL_ACK, 0xFFFFFFFFu));
}

TEST(ProtocolMsg, HeaderFieldsAreLittleEndianAtTheirOffsets) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_BULK_INT_REQUEST, 4));
    // A sequence number with its top bit set stays zero-extended.
    setMsgTag(msg.get(), 0x80000001u);
    setMsgAddress(msg.get(), 0x01020304u);
    const uint8_t* b = msgBytes(msg.get());
    // The tag is an 8-byte field; 0x80000001 fills the low four bytes, and the upper four stay
    // zero.
    EXPECT_EQ(std::memcmp(b + 17, "\x01\x00\x00\x80\x00\x00\x00\x00", 8), 0);
    EXPECT_EQ(std::memcmp(b + 25, "\x04\x03\x02\x01", 4), 0);
    EXPECT_EQ(std::memcmp(b + 29, "\x04\x00\x00\x00", 4), 0);
    EXPECT_EQ(msgTag(msg.get()), 0x80000001u);
    EXPECT_EQ(msgAddress(msg.get()), 0x01020304u);
}

TEST(ProtocolMsg, FieldsReadAndWriteAtEveryAlignment) {
    uint8_t buffer[32];
    // Offsets 0 to 7 cover every alignment of an 8-byte value. The 0xEE fill would show any stray
    // write.
    for (size_t offset = 0; offset < 8; ++offset) {
        std::memset(buffer, 0xEE, sizeof buffer);
        writeLE64(buffer + offset, 0x0102030405060708ull);
        EXPECT_EQ(buffer[offset], 0x08);
        EXPECT_EQ(buffer[offset + 7], 0x01);
        EXPECT_EQ(readLE64(buffer + offset), 0x0102030405060708ull);
        writeLE32(buffer + offset, 0xA1B2C3D4u);
        EXPECT_EQ(readLE32(buffer + offset), 0xA1B2C3D4u);
        writeLE16(buffer + offset, 0xBEEF);
        EXPECT_EQ(readLE16(buffer + offset), 0xBEEF);
    }
}

TEST(ProtocolMsg, ReadsPastTheEndYieldZeroAndWritesThereChangeNothing) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_POWER_PORT_ACK, 4));
    setMsgU32(msg.get(), 33, 0xFFFFFFFEu);
    EXPECT_EQ(msgI32(msg.get(), 33), -2);
    // The message ends at 37 (33 + 4), so a 4-byte read at 34 would need byte 37.
    EXPECT_EQ(msgU32(msg.get(), 34), 0u);  // would end one byte past the message
    EXPECT_EQ(msgU8(msg.get(), 37), 0u);
    // -4 as size_t is close to the largest value; offset plus size must not wrap back into the
    // message.
    EXPECT_EQ(msgU64(msg.get(), static_cast<size_t>(-4)), 0u);
    setMsgU32(msg.get(), 35, 0x11111111u);
    EXPECT_EQ(msgU32(msg.get(), 33), 0xFFFFFFFEu);
    EXPECT_TRUE(msgHas(msg.get(), 33, 4));
    EXPECT_FALSE(msgHas(msg.get(), 33, 5));
    // Offset plus size overflows here, and the answer must still be false.
    EXPECT_FALSE(msgHas(msg.get(), 0xFFFFFFFFu, 0xFFFFFFFFu));
}

TEST(ProtocolMsg, TextFieldStopsAtZeroFieldEndAndMessageEnd) {
    struct Case {
        const char* what;
        std::string bytes;  // payload bytes from offset 33
        size_t fieldSize;
        std::string expected;
    };
    const Case cases[] = {
        {"terminated", std::string("hub\0xyz", 7), 7, "hub"},
        {"fills its field", "abcdefgh", 4, "abcd"},
        {"runs off the message", "abc", 64, "abc"},
        {"empty", std::string("\0abc", 4), 4, ""},
    };
    for (const Case& c : cases) {
        ProtocolMsgPtr msg(
            newProtocolMsg(MSG_SERVER_NOTICE, static_cast<uint32_t>(c.bytes.size())));
        setMsgBytes(msg.get(), 33, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(msgTextField(msg.get(), 33, c.fieldSize), c.expected) << c.what;
    }
    ProtocolMsgPtr msg(newProtocolMsg(MSG_SERVER_NOTICE, 2));
    // The message is 35 bytes long, so offset 40 starts past its end.
    EXPECT_EQ(msgTextField(msg.get(), 40, 10), "");  // starts past the end
}

TEST(ProtocolMsg, Utf8FieldDecodesOrIsEmpty) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_DEVICE_INFO, 16));
    setMsgTextField(msg.get(), 33, 8, "Gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(msgUtf8Field(msg.get(), 33, 8), wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"));
    const char invalid[] = "ab\xff\xfe";
    setMsgBytes(msg.get(), 41, invalid, 4);
    // Invalid UTF-8 gives an empty string, not a partial decode.
    EXPECT_TRUE(msgUtf8Field(msg.get(), 41, 8).empty());
}

TEST(ProtocolMsg, WrittenTextIsCutToLeaveItsTerminator) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_LOGIN, 8));
    std::memset(msgBytes(msg.get()) + 33, 'z', 8);
    setMsgTextField(msg.get(), 33, 4, "abcdef");
    // A 4-byte field keeps three characters and its terminator; the 'z' after the field is
    // untouched.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msgBytes(msg.get()) + 33), 5),
              std::string("abc\0z", 5));
}

TEST(ProtocolMsg, CopyAcceptsOnlyWholeMessages) {
    ProtocolMsgPtr msg(newProtocolMsg(MSG_GROUP_INFO, 3));
    const uint8_t* bytes = msgBytes(msg.get());
    // 36 = 33 header bytes + 3 payload bytes; 35 is one byte short of what the payload length
    // says.
    ProtocolMsgPtr copy(copyProtocolMsg(bytes, 36));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(msgBytes(copy.get()), bytes, 36), 0);
    EXPECT_FALSE(copyProtocolMsg(bytes, 35));  // shorter than payloadLength says
    EXPECT_FALSE(copyProtocolMsg(bytes, 20));  // shorter than a header
}

}  // namespace
