// The low-level Blowfish calls are deprecated in OpenSSL 3.0 but still
// exported; the hubs' format needs exactly them, so only this file opts in.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/Blowfish.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>

namespace {

// Shared with the hubs: changing it breaks every administration package.
constexpr unsigned char BLOWFISH_IV[8] = {0x3A, 0x91, 0x5C, 0x07, 0xE4, 0x28, 0xB6, 0x6F};

bool blowfishRun(const unsigned char* key, int keyLength, const unsigned char* input,
                 unsigned char* output, int length, int direction) {
    if (key == nullptr || keyLength < 1 || length < 0)
        return false;
    if (length == 0)
        return true;
    if (input == nullptr || output == nullptr)
        return false;
    BF_KEY schedule;
    BF_set_key(&schedule, keyLength, key);
    unsigned char iv[sizeof BLOWFISH_IV];
    std::memcpy(iv, BLOWFISH_IV, sizeof iv);
    int offset = 0;
    BF_cfb64_encrypt(input, output, length, &schedule, iv, &offset, direction);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    return true;
}

}  // namespace

bool blowfishEncrypt(const unsigned char* key, int keyLength, const unsigned char* input,
                     unsigned char* output, int length) {
    return blowfishRun(key, keyLength, input, output, length, BF_ENCRYPT);
}

bool blowfishDecrypt(const unsigned char* key, int keyLength, const unsigned char* input,
                     unsigned char* output, int length) {
    return blowfishRun(key, keyLength, input, output, length, BF_DECRYPT);
}
