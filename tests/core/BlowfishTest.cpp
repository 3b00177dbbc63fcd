/*
 * Checks blowfishEncrypt and blowfishDecrypt, which take a key pointer and length, input and
 * output buffers and a byte count, and return false when refusing their arguments. The tests
 * compare results with fixed ciphertexts. They also show that each call starts a fresh stream, so
 * equal inputs give equal outputs, and that in-place use works. Further tests check that only the
 * given length is written, and that a zero-length key, a null key or a negative length is refused
 * with the output untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Blowfish.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The output is sized to the input, since the cipher output has the input's length. A false return
// fails the test, but the buffer is still returned for comparison.
Bytes encrypt(const Bytes& key, const Bytes& input) {
    Bytes out(input.size());
    EXPECT_TRUE(
        blowfishEncrypt(key.data(), int(key.size()), input.data(), out.data(), int(input.size())));
    return out;
}

Bytes decrypt(const Bytes& key, const Bytes& input) {
    Bytes out(input.size());
    EXPECT_TRUE(
        blowfishDecrypt(key.data(), int(key.size()), input.data(), out.data(), int(input.size())));
    return out;
}

// Expected bytes made independently with
//   openssl enc -bf-cfb -K <key hex> -iv 3a915c07e428b66f -provider legacy -provider default
// (openssl keys Blowfish with 16 bytes; an 8-byte key repeated twice keys the
// same schedule as the 8 bytes alone).
TEST(Blowfish, MatchesAnIndependentImplementation) {
    // Each plaintext is 18 bytes, two full 8-byte blocks plus 2, so the match also covers the
    // stream's partial tail.
    const struct {
        std::string key;
        std::string plain;
        Bytes cipher;
    } cases[] = {
        {"VarnexaAdminPass",
         "Varnexa hub admin!",
         {0x20, 0xeb, 0x5d, 0x86, 0x6c, 0x1f, 0xc5, 0x33, 0x59, 0x1b, 0x68, 0x4e, 0x52, 0x91, 0x6f,
          0xbf, 0xe0, 0xe6}},
        // An administrator password zero-padded to 8 bytes.
        {std::string("secret\0\0", 8),
         "Varnexa hub admin!",
         {0x50, 0x86, 0x3b, 0xb6, 0xd9, 0x1e, 0x50, 0x3c, 0x5a, 0x6b, 0x1f, 0x37, 0xf4, 0x35, 0x47,
          0x54, 0xc7, 0x6d}},
    };
    // Each case is checked both ways: encrypting gives the expected bytes, and decrypting those
    // bytes gives the plaintext back.
    for (const auto& c : cases) {
        EXPECT_EQ(encrypt(bytes(c.key), bytes(c.plain)), c.cipher) << c.key;
        EXPECT_EQ(decrypt(bytes(c.key), c.cipher), bytes(c.plain)) << c.key;
    }
}

TEST(Blowfish, EveryCallStartsAFreshStream) {
    const Bytes key = bytes("another key");
    Bytes input;
    for (int i = 0; i < 100; ++i)
        input.push_back(static_cast<unsigned char>(i * 7));

    const Bytes first = encrypt(key, input);
    EXPECT_NE(first, input);
    // Encrypting again with the same key gives the same bytes, so no state carries over from the
    // previous call.
    EXPECT_EQ(encrypt(key, input), first);
    EXPECT_EQ(decrypt(key, first), input);
    // A different key must not decrypt the ciphertext.
    EXPECT_NE(decrypt(bytes("wrong key"), first), input);

    // In place, as the administration dialog may call it.
    Bytes buffer = input;
    // Input and output point to the same buffer here.
    ASSERT_TRUE(blowfishEncrypt(key.data(), int(key.size()), buffer.data(), buffer.data(),
                                int(buffer.size())));
    EXPECT_EQ(buffer, first);
    ASSERT_TRUE(blowfishDecrypt(key.data(), int(key.size()), buffer.data(), buffer.data(),
                                int(buffer.size())));
    EXPECT_EQ(buffer, input);
}

TEST(Blowfish, WritesExactlyTheGivenLength) {
    const Bytes key = bytes("VarnexaAdminPass");
    const Bytes input = bytes("Varnexa hub admin!");
    // The 0xAA filler marks bytes that must stay untouched. Only the first 5 of 8 change, and they
    // must equal the first 5 bytes of a full encryption.
    Bytes out(8, 0xAA);
    ASSERT_TRUE(blowfishEncrypt(key.data(), int(key.size()), input.data(), out.data(), 5));
    const Bytes whole = encrypt(key, input);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), Bytes(whole.begin(), whole.begin() + 5));
    EXPECT_EQ(Bytes(out.begin() + 5, out.end()), Bytes(3, 0xAA));
}

TEST(Blowfish, RefusesMissingKeysAndNegativeLengths) {
    const Bytes key = bytes("key");
    const Bytes input = bytes("12345678");
    Bytes out(8, 0xAA);
    // Each refused call returns false and leaves out as filled. A zero length is accepted and
    // writes nothing.
    EXPECT_FALSE(blowfishEncrypt(key.data(), 0, input.data(), out.data(), 8));
    EXPECT_FALSE(blowfishDecrypt(nullptr, 3, input.data(), out.data(), 8));
    EXPECT_FALSE(blowfishEncrypt(key.data(), 3, input.data(), out.data(), -1));
    EXPECT_EQ(out, Bytes(8, 0xAA));
    EXPECT_TRUE(blowfishEncrypt(key.data(), 3, input.data(), out.data(), 0));
    EXPECT_EQ(out, Bytes(8, 0xAA));
}

}  // namespace
