#pragma once
// Configuration keys: the safe component made of a hub's text, the bounds of
// a key and of a value, and the one resolution of a key's path that every
// key goes through before the configuration file sees it.
//
// Configuration keys built from hub-supplied text (serial numbers, names,
// interface names, device serials) must never reach another group: a hub
// named "../General/EncryptAll" would otherwise read or write that key.

#include <wx/string.h>

#include <cstddef>
#include <vector>

#include "core/Result.h"

// The longest key, in characters. The longest keys of this system are the
// hook keys and the local names, built from a hub's texts (at most 128 bytes
// each on the wire, an escaped character taking three): a few hundred
// characters. The file's own path handling costs time and memory that grow
// with the square of a key's parts, so a key is bounded before anything
// reads it.
constexpr std::size_t kMaxConfigKeyLength = 1024;

// The longest value a write takes, in characters: room for a hook command,
// the known-hub list of some thousand hubs ("192.168.100.200:18574" and its
// comma are 22 characters) or the saved passwords of some thousand devices.
// Every write rewrites the whole file.
constexpr std::size_t kMaxConfigValueLength = 65536;

// Turns a hub-supplied text into one safe key component: "/" becomes "%2F",
// "%" becomes "%25", a leading "." becomes "%2E" (so "." and ".." can never
// climb groups), and control characters become "%XX". Ordinary names come
// back byte-identical, so existing settings keep their keys.
wxString configKeyComponent(const wxString& hubText);

// Whether a key may be written to the configuration file. A key is written
// as it stands, so a line feed or carriage return in it would split its line
// and lose the entry (and the ones its text then shapes) at the next load;
// no key of this system holds any control character, so all are refused.
bool isStorableConfigKey(const wxString& key);

// Whether a key may be used at all: no longer than kMaxConfigKeyLength and
// storable. The failure says which, in a few words.
Status checkConfigKey(const wxString& key);
// Whether a value may be written: no longer than kMaxConfigValueLength.
Status checkConfigValue(const wxString& value);

// A key's path as the configuration file places it, resolved in one pass
// over the key: in the group path before the last "/", empty parts and "."
// are dropped and each ".." removes the part before it (one above the root
// is ignored); the last part is the entry's own name, taken as it stands
// even when it is "." or "..".
struct ConfigKeyPath {
    std::vector<wxString> groups;  // no part empty, "." or ".."
    wxString entry;
    // The key did not start with "/": it is below the current group.
    bool relative = false;
    // A relative key whose ".." go above its start, to a group that only
    // the current one decides.
    bool climbsAboveStart = false;

    // The absolute key the file is given: "/" and the groups and the entry
    // joined by "/" (a relative key's groups taken from the root).
    wxString absoluteKey() const;
};

ConfigKeyPath resolveConfigKey(const wxString& key);
