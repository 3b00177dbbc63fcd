#pragma once
// The cipher of the hub administration dialogs: Blowfish in 64-bit cipher
// feedback mode, keyed with the administrator password. Every call starts a
// fresh stream from the same fixed initialisation vector, the one the hubs
// use, so callers neither pass nor see it. The output has the length of the
// input; `input` and `output` may be the same buffer.
//
// False, with `output` untouched, when there is no key (a key length below 1)
// or the length is negative; a length of 0 does nothing and succeeds.

bool blowfishEncrypt(const unsigned char* key, int keyLength, const unsigned char* input,
                     unsigned char* output, int length);
bool blowfishDecrypt(const unsigned char* key, int keyLength, const unsigned char* input,
                     unsigned char* output, int length);
