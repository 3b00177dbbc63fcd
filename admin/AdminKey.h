#pragma once
// Keys made from the administrator password of an administration run. Each
// lives for one cipher call: its bytes are wiped when it goes, and so is
// every intermediate copy of the password's bytes made here.
//
// The administrator key is the password's UTF-8 bytes, zero-padded to at
// least 8 bytes; it deciphers the package and enciphers and deciphers the
// run's requests and answers. The password-change key is the same buffer
// with its last byte set to zero (for a password of 8 bytes or more it
// differs from the administrator key in that byte).

#include <wx/string.h>

#include <cstddef>
#include <vector>

class AdminKey {
public:
    static AdminKey administratorKey(const wxString& password);
    static AdminKey passwordChangeKey(const wxString& password);

    ~AdminKey();
    AdminKey(AdminKey&& other) noexcept;
    AdminKey(const AdminKey&) = delete;
    AdminKey& operator=(const AdminKey&) = delete;
    AdminKey& operator=(AdminKey&&) = delete;

    const unsigned char* data() const { return bytes_.data(); }
    int length() const { return static_cast<int>(bytes_.size()); }

private:
    explicit AdminKey(const wxString& password);

    std::vector<unsigned char> bytes_;
};

// Overwrites a byte buffer that held a secret.
void wipeBytes(void* bytes, std::size_t length);
// Overwrites the characters of a text that held a secret, then empties it.
void wipeText(wxString& text);
