#include "control/ConfigCommands.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Application.h"
#include "core/CertFiles.h"
#include "core/ConfigKey.h"
#include "core/Result.h"

namespace {

using Request = IPCServer::Request;

const char* const kReplyBadKey = "ERROR: Invalid configuration key";
const char* const kReplyOutOfRange = "ERROR: Value out of range";

// The parts of a key path as the configuration store resolves it: the
// group path before the last "/" loses its empty parts and "." and each ".."
// removes the part before it (one above the root is ignored), while the last
// part is the entry's own name, taken literally even when it is "." or "..".
// `unknown` is set when a relative key climbs above its start, whose place the
// channel cannot see.
struct KeyPath {
    std::vector<wxString> parts;
    bool unknown = false;
};

KeyPath resolve(const wxString& key) {
    KeyPath path;
    const bool relative = !key.StartsWith("/");
    const size_t lastSlash = key.rfind('/');
    const wxString groups = lastSlash == wxString::npos ? wxString() : key.Left(lastSlash);
    size_t start = 0;
    while (start <= groups.length()) {
        size_t slash = groups.find('/', start);
        if (slash == wxString::npos)
            slash = groups.length();
        const wxString part = groups.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!path.parts.empty())
                path.parts.pop_back();
            else if (relative)
                path.unknown = true;
            continue;
        }
        path.parts.push_back(part);
    }
    path.parts.push_back(lastSlash == wxString::npos ? key : key.substr(lastSlash + 1));
    return path;
}

// Names are compared without case and surrounding blanks: stricter than the
// store, so that a name it may read as another is never let through.
bool sameName(const wxString& part, const char* name) {
    wxString trimmed = part;
    return trimmed.Trim(true).Trim(false).IsSameAs(name, false);
}

bool fullAccess(const Request& r) {
    return (r.access & IPCServer::ACCESS_FULL) == IPCServer::ACCESS_FULL;
}

bool boolText(const wxString& text) {
    return text == "1" || text.IsSameAs("TRUE", false);
}

// A decimal number as strtol reads it, taken as a 32-bit signed value.
int numberText(const wxString& text) {
    return static_cast<int>(std::strtol(text.utf8_string().c_str(), nullptr, 10));
}

// A number text for a value that is stored: read as numberText does, but a
// number that does not fit the stored 32-bit type is refused instead of
// being cut to another value (4294967297 would otherwise be stored as 1).
bool storedNumberText(const wxString& text, int* out) {
    errno = 0;
    const long long value = std::strtoll(text.utf8_string().c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// A key the command may write: not protected for this access level, and
// one the file can hold. Otherwise the failure is the command's reply.
Status checkWritable(const Request& r) {
    if (ConfigCommands::isProtectedWrite(r.args[0]) && !fullAccess(r))
        return Failure(replies::NO_ACCESS);
    if (!isStorableConfigKey(r.args[0]))
        return Failure(kReplyBadKey);
    return Status();
}

// Everything after the command word and its first argument: a value that
// may hold commas of its own (a text setting, a certificate's contents),
// which the usual cut into arguments would end at its first comma and so
// store half of it.
wxString valueAfterFirstArgument(const Request& r) {
    const size_t word = r.text.find(',');
    const size_t first = word == wxString::npos ? wxString::npos : r.text.find(',', word + 1);
    return first == wxString::npos ? wxString() : IPCServer::trimText(r.text.substr(first + 1));
}

// "vnxcerts/<plain name>".
bool isPinnedCertName(const wxString& name) {
    const wxString prefix = wxString(kHubCertFolder) + "/";
    return name.StartsWith(prefix) && isPlainCertName(name) && name.length() > prefix.length();
}

void addConfigCommands(IPCServer& server) {
    Application* app = server.app();
    server.addCommand("CONFIG_WRITE_STRING", [app](const Request& r) -> wxString {
        if (const Status writable = checkWritable(r); !writable)
            return writable.error();
        app->configWriteString(r.args[0], valueAfterFirstArgument(r));
        return replies::OK;
    });
    server.addCommand("CONFIG_WRITE_BOOL", [app](const Request& r) -> wxString {
        if (const Status writable = checkWritable(r); !writable)
            return writable.error();
        app->configWriteBool(r.args[0], boolText(r.args[1]));
        return replies::OK;
    });
    server.addCommand("CONFIG_WRITE_INT", [app](const Request& r) -> wxString {
        if (const Status writable = checkWritable(r); !writable)
            return writable.error();
        int value = 0;
        if (!storedNumberText(r.args[1], &value))
            return kReplyOutOfRange;
        app->configWriteInt(r.args[0], value, boolText(r.args[2]));
        return replies::OK;
    });
    server.addCommand("CONFIG_READ_STRING", [app](const Request& r) -> wxString {
        if (ConfigCommands::isProtectedRead(r.args[0]) && !fullAccess(r))
            return replies::NO_ACCESS;
        return app->configReadString(r.args[0], r.args[1]);
    });
    const auto readLong = [app](const Request& r) -> wxString {
        if (ConfigCommands::isProtectedRead(r.args[0]) && !fullAccess(r))
            return replies::NO_ACCESS;
        return wxString::Format("%ld", app->configReadLong(r.args[0], numberText(r.args[1])));
    };
    server.addCommand("CONFIG_READ_LONG", readLong);
    server.addCommand("CONFIG_READ_INT", readLong);
    server.addCommand("CONFIG_READ_BOOL", [app](const Request& r) -> wxString {
        if (ConfigCommands::isProtectedRead(r.args[0]) && !fullAccess(r))
            return replies::NO_ACCESS;
        return app->configReadBool(r.args[0], boolText(r.args[1])) ? "TRUE" : "FALSE";
    });
    server.addCommand("CONFIG_RESET", [app](const Request&) -> wxString {
        app->configReset();
        return replies::OK;
    });
}

void addConnectionTextCommands(IPCServer& server) {
    Application* app = server.app();
    server.addCommand("GET_CONNECTION_IP_AS_STRING", [app](const Request& r) {
        return app->getConnectionIpAsString(static_cast<uint16_t>(numberText(r.args[0])));
    });
    server.addCommand("GET_SSL_PEER_INFO_STRING", [app](const Request& r) {
        return app->getSslPeerInfoString(static_cast<uint16_t>(numberText(r.args[0])));
    });
}

void addCertCommands(IPCServer& server) {
    Application* app = server.app();
    server.addCommand("CERT_LIST", [app](const Request& r) -> wxString {
        if (r.args[0] != kHubCertFolder)
            return replies::BARE_ERROR;
        return app->certList(r.args[0]);
    });
    server.addCommand("CERT_ADD", [app](const Request& r) -> wxString {
        if (!isPinnedCertName(r.args[0]))
            return replies::BARE_ERROR;
        return app->certAdd(r.args[0], valueAfterFirstArgument(r)) ? replies::OK
                                                                   : replies::BARE_ERROR;
    });
    server.addCommand("CERT_REMOVE", [app](const Request& r) -> wxString {
        if (!isPinnedCertName(r.args[0]))
            return replies::BARE_ERROR;
        return app->certRemove(r.args[0]) ? replies::OK : replies::BARE_ERROR;
    });
}

}  // namespace

bool ConfigCommands::isProtectedWrite(const wxString& key) {
    const KeyPath path = resolve(key);
    return path.unknown || (path.parts.size() >= 2 && sameName(path.parts[0], "Events"));
}

bool ConfigCommands::isProtectedRead(const wxString& key) {
    const KeyPath path = resolve(key);
    return path.unknown || (path.parts.size() == 2 && sameName(path.parts[0], "General") &&
                            sameName(path.parts[1], "PresavedPasswords"));
}

void ConfigCommands::addTo(IPCServer& server) {
    if (!server.app())
        return;
    addConfigCommands(server);
    addConnectionTextCommands(server);
    addCertCommands(server);
}
