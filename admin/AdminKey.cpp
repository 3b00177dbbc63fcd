/*
 * Builds cipher keys from a password's UTF-8 bytes in a buffer that the destructor wipes. The
 * temporary UTF-8 copy is wiped as soon as its bytes are copied in.
 */
#include "admin/AdminKey.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

const std::size_t kMinimumKeyLength = 8;

}  // namespace

AdminKey::AdminKey(const wxString& password) {
    const wxScopedCharBuffer utf8 = password.utf8_str();
    // The buffer is at least 8 bytes long. A 3-byte password gives its 3 bytes followed by 5
    // zeros, and a 12-byte password gives exactly its 12 bytes.
    bytes_.assign(std::max(kMinimumKeyLength, utf8.length()), 0);
    std::memcpy(bytes_.data(), utf8.data(), utf8.length());
    wipeBytes(const_cast<char*>(utf8.data()), utf8.length());
}

AdminKey AdminKey::administratorKey(const wxString& password) {
    return AdminKey(password);
}

AdminKey AdminKey::passwordChangeKey(const wxString& password) {
    AdminKey key(password);
    key.bytes_.back() = 0;
    return key;
}

AdminKey::AdminKey(AdminKey&& other) noexcept : bytes_(std::move(other.bytes_)) {
    // Leaves the moved-from key empty, so its destructor has nothing to wipe.
    other.bytes_.clear();
}

AdminKey::~AdminKey() {
    wipeBytes(bytes_.data(), bytes_.size());
}

void wipeBytes(void* bytes, std::size_t length) {
    if (bytes && length > 0)
        OPENSSL_cleanse(bytes, length);
}

void wipeText(wxString& text) {
#if wxUSE_UNICODE_WCHAR
    // The text's own storage: wc_str() hands out the buffer itself here.
    wipeBytes(const_cast<wchar_t*>(text.wc_str()), text.length() * sizeof(wchar_t));
#endif
    text.clear();
}
