#pragma once
// The configuration, connection-text and certificate commands: the remote
// form of the Application operations ("CONFIG_WRITE_STRING",
// "CONFIG_WRITE_BOOL", "CONFIG_WRITE_INT", "CONFIG_READ_STRING",
// "CONFIG_READ_LONG", "CONFIG_READ_INT", "CONFIG_READ_BOOL", "CONFIG_RESET",
// "GET_CONNECTION_IP_AS_STRING", "GET_SSL_PEER_INFO_STRING", "CERT_LIST",
// "CERT_ADD", "CERT_REMOVE").
//
// A key is checked before anything else looks at it: longer than
// kMaxConfigKeyLength or holding a control character, it is refused with an
// error reply that says so ("ERROR: Configuration key longer than 1024
// characters", "ERROR: Invalid configuration key") and one short log line;
// so is a value longer than kMaxConfigValueLength, and a certificate longer
// than kMaxCertFileLength. Nothing is written then.
//
// Two kinds of keys need full access (the instance's own user or root):
// writes below "/Events/", whose values the client runs as shell commands,
// and reads of the saved device passwords. A key is judged exactly where the
// configuration store will put it (resolveConfigKey): "." and ".." in its
// group path are resolved, its last part is the entry's name as it stands
// ("/Events/." is the entry "." of "/Events"); a relative key that climbs
// with ".." is treated as reaching anywhere.
// Certificate commands act only on the pinned hub certificates in
// "vnxcerts" below the configuration folder.

#include <wx/string.h>

class IPCServer;

class ConfigCommands {
public:
    static void addTo(IPCServer& server);

    // Whether a key needs full access to be written, or to be read.
    static bool isProtectedWrite(const wxString& key);
    static bool isProtectedRead(const wxString& key);
};
