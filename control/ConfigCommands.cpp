#include "control/ConfigCommands.h"

#include <wx/log.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "control/CommandReplies.h"
#include "control/IPCServer.h"
#include "core/Application.h"
#include "core/CertFiles.h"
#include "core/ConfigKey.h"
#include "core/ControlCharacters.h"
#include "core/Result.h"
#include "core/TextCut.h"

namespace {

using Request = IPCServer::Request;

const char* const kReplyOutOfRange = "ERROR: Value out of range";
// How much of a refused key or name a log line shows, in characters.
constexpr size_t kLoggedTextLength = 80;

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

// A refusal of outside input: its reply, and one short log line that shows
// no more of the text than a person reads.
Failure refused(const Request& r, const wxString& why, const wxString& text) {
    wxLogWarning("%s refused (%s): %s", r.word, why,
                 replaceControlCharacters(cutText(text, kLoggedTextLength)));
    return Failure("ERROR: " + why);
}

// A key the command may use at all: bounded and storable (checkConfigKey),
// checked before anything resolves or reads it. Otherwise the failure is the
// command's reply.
Status checkKey(const Request& r) {
    if (const Status usable = checkConfigKey(r.args[0]); !usable)
        return refused(r, usable.error(), r.args[0]);
    return Status();
}

// A key the command may write: usable, and not protected for this access
// level. Otherwise the failure is the command's reply.
Status checkWritable(const Request& r) {
    if (const Status usable = checkKey(r); !usable)
        return usable;
    if (ConfigCommands::isProtectedWrite(r.args[0]) && !fullAccess(r))
        return Failure(replies::NO_ACCESS);
    return Status();
}

// A key the command may read: usable, and not protected for this access level.
Status checkReadable(const Request& r) {
    if (const Status usable = checkKey(r); !usable)
        return usable;
    if (ConfigCommands::isProtectedRead(r.args[0]) && !fullAccess(r))
        return Failure(replies::NO_ACCESS);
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
        const wxString value = valueAfterFirstArgument(r);
        if (const Status storable = checkConfigValue(value); !storable)
            return refused(r, storable.error(), r.args[0]).why;
        app->configWriteString(r.args[0], value);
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
        if (const Status readable = checkReadable(r); !readable)
            return readable.error();
        return app->configReadString(r.args[0], r.args[1]);
    });
    const auto readLong = [app](const Request& r) -> wxString {
        if (const Status readable = checkReadable(r); !readable)
            return readable.error();
        return wxString::Format("%ld", app->configReadLong(r.args[0], numberText(r.args[1])));
    };
    server.addCommand("CONFIG_READ_LONG", readLong);
    server.addCommand("CONFIG_READ_INT", readLong);
    server.addCommand("CONFIG_READ_BOOL", [app](const Request& r) -> wxString {
        if (const Status readable = checkReadable(r); !readable)
            return readable.error();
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
        const wxString contents = valueAfterFirstArgument(r);
        if (contents.length() > kMaxCertFileLength) {
            return refused(r,
                           wxString::Format("Certificate longer than %lu characters",
                                            static_cast<unsigned long>(kMaxCertFileLength)),
                           r.args[0])
                .why;
        }
        return app->certAdd(r.args[0], contents) ? replies::OK : replies::BARE_ERROR;
    });
    server.addCommand("CERT_REMOVE", [app](const Request& r) -> wxString {
        if (!isPinnedCertName(r.args[0]))
            return replies::BARE_ERROR;
        return app->certRemove(r.args[0]) ? replies::OK : replies::BARE_ERROR;
    });
}

}  // namespace

bool ConfigCommands::isProtectedWrite(const wxString& key) {
    const ConfigKeyPath path = resolveConfigKey(key);
    return path.climbsAboveStart || (!path.groups.empty() && sameName(path.groups[0], "Events"));
}

bool ConfigCommands::isProtectedRead(const wxString& key) {
    const ConfigKeyPath path = resolveConfigKey(key);
    return path.climbsAboveStart ||
           (path.groups.size() == 1 && sameName(path.groups[0], "General") &&
            sameName(path.entry, "PresavedPasswords"));
}

void ConfigCommands::addTo(IPCServer& server) {
    if (!server.app())
        return;
    addConfigCommands(server);
    addConnectionTextCommands(server);
    addCertCommands(server);
}
