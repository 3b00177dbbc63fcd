// The keys made from the administrator password.
#include <gtest/gtest.h>

#include <string>

#include "admin/AdminKey.h"

namespace {

// Exactly length() bytes are copied from data(), so embedded and padding zero bytes take part in
// the comparison.
std::string bytesOf(const AdminKey& key) {
    return std::string(reinterpret_cast<const char*>(key.data()), key.length());
}

TEST(AdminKeyTest, KeysArePasswordBytesPaddedToEight) {
    struct Case {
        wxString password;
        std::string administratorKey;
        std::string passwordChangeKey;
    };
    // The administrator key is the password's UTF-8 bytes, padded with zeros to at least eight.
    // The password-change key is the same bytes with the last one set to zero. For "12345678" the
    // keys are "12345678" and "1234567\0". For the 15-byte "longer password" there is no padding,
    // and the last byte of the change key becomes zero. Lengths count bytes, not characters: five
    // "ä" make ten bytes.
    const Case cases[] = {
        {"", std::string(8, '\0'), std::string(8, '\0')},
        {"abc", std::string("abc\0\0\0\0\0", 8), std::string("abc\0\0\0\0\0", 8)},
        {"12345678", "12345678", std::string("1234567\0", 8)},
        {"longer password", "longer password", std::string("longer passwor\0", 15)},
        // Three characters, five UTF-8 bytes.
        {wxString::FromUTF8("p\xc3\xa4\xc3\x9f"), std::string("p\xc3\xa4\xc3\x9f\0\0\0", 8),
         std::string("p\xc3\xa4\xc3\x9f\0\0\0", 8)},
        {wxString::FromUTF8("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"),
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
         std::string("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\0", 10)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytesOf(AdminKey::administratorKey(c.password)), c.administratorKey)
            << c.password;
        EXPECT_EQ(bytesOf(AdminKey::passwordChangeKey(c.password)), c.passwordChangeKey)
            << c.password;
    }
}

TEST(AdminKeyTest, AWipedTextIsEmpty) {
    wxString secret = "hunter22";
    wipeText(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace
