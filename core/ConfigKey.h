#pragma once
// Configuration keys built from hub-supplied text (serial numbers, names,
// interface names, device serials) must never reach another group: a hub
// named "../General/EncryptAll" would otherwise read or write that key.

#include <wx/string.h>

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
