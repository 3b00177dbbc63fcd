/*
 * Implements the hub's side of remote administration for tests. It provides Blowfish through the
 * client core's functions keyed by adminKey, the three-length record format and the XRC package.
 * SimHubAdmin keeps its options, log and requests under one mutex. answerRemoteExec deciphers a
 * request under the current password, records it and answers with the result set for its command.
 * takePasswordChange replaces the password, so later packages and answers use the new key.
 */
#include "tests/support/simhub/SimHubAdmin.h"

#include <cstring>

#include "core/Blowfish.h"

namespace simhub {

namespace {

// Little-endian: 0x01020304 becomes bytes 04 03 02 01.
void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Returns 64 bits so the sum of three lengths in parseAdminRecord cannot wrap: three lengths of
// 0xffffffff still exceed any real size.
uint64_t getU32(const std::string& bytes, size_t offset) {
    uint64_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

std::string payload(const ProtocolMsg* msg) {
    return std::string(reinterpret_cast<const char*>(msgBytes(msg)) + PROTOCOL_HEADER_SIZE,
                       msgPayloadLength(msg));
}

ProtocolMsgPtr withPayload(uint8_t type, const std::string& bytes) {
    ProtocolMsgPtr msg(newProtocolMsg(type, static_cast<uint32_t>(bytes.size())));
    setMsgBytes(msg.get(), PROTOCOL_HEADER_SIZE, bytes.data(), bytes.size());
    return msg;
}

// Output length equals input length; the key's whole byte length is passed.
std::string cipher(const std::string& key, const std::string& in, bool encipher) {
    std::string out(in.size(), '\0');
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const int keyLength = static_cast<int>(key.size());
    const int length = static_cast<int>(in.size());
    if (encipher)
        blowfishEncrypt(k, keyLength, i, o, length);
    else
        blowfishDecrypt(k, keyLength, i, o, length);
    return out;
}

}  // namespace

// Shorter passwords are zero-padded and longer ones kept whole: "abc" becomes "abc" plus five zero
// bytes.
std::string adminKey(const std::string& password) {
    std::string key = password;
    if (key.size() < 8)
        key.resize(8, '\0');
    return key;
}

std::string encipherAdmin(const std::string& key, const std::string& plain) {
    return cipher(key, plain, true);
}

std::string decipherAdmin(const std::string& key, const std::string& enciphered) {
    return cipher(key, enciphered, false);
}

// The script goes into CDATA unescaped, so it must not contain "]]>".
std::string adminDocument(const std::string& dialogObjects, const std::string& script) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n" +
           dialogObjects + "\n<object class=\"script\" name=\"script\"><![CDATA[" + script +
           "]]></object>\n</resource>\n";
}

// {"ls","cb",""} gives lengths 2, 2, 0 as 12 header bytes, then "lscb": 16 bytes in all.
std::string adminRecordBytes(const AdminRecord& record) {
    std::string out;
    putU32(out, static_cast<uint32_t>(record.first.size()));
    putU32(out, static_cast<uint32_t>(record.callback.size()));
    putU32(out, static_cast<uint32_t>(record.data.size()));
    return out + record.first + record.callback + record.data;
}

// Bytes past the three strings are accepted and ignored.
bool parseAdminRecord(const std::string& bytes, AdminRecord* out) {
    if (bytes.size() < 12)
        return false;
    const uint64_t a = getU32(bytes, 0);
    const uint64_t b = getU32(bytes, 4);
    const uint64_t c = getU32(bytes, 8);
    if (12 + a + b + c > bytes.size())
        return false;
    out->first = bytes.substr(12, a);
    out->callback = bytes.substr(12 + a, b);
    out->data = bytes.substr(12 + a + b, c);
    return true;
}

ProtocolMsgPtr buildStartServerAdmin(const std::string& enciphered) {
    return withPayload(MSG_START_SERVER_ADMIN, enciphered);
}

ProtocolMsgPtr buildRemoteExecResponse(const std::string& enciphered) {
    return withPayload(MSG_REMOTE_EXEC_RESPONSE, enciphered);
}

SimHubAdmin::SimHubAdmin(SimAdminOptions options) : options_(std::move(options)) {}

void SimHubAdmin::note(const std::string& line) {
    log_.push_back(line);
    if (options_.logSink)
        options_.logSink(line);
}

// A preset package is sent as given; otherwise the document is enciphered anew each call, so a
// changed password applies to the next package.
ProtocolMsgPtr SimHubAdmin::packageMessage() const {
    if (options_.package)
        return buildStartServerAdmin(*options_.package);
    return buildStartServerAdmin(encipherAdmin(adminKey(password()), options_.document));
}

std::vector<ProtocolMsgPtr> SimHubAdmin::answerRemoteExec(const ProtocolMsg* request) {
    std::vector<ProtocolMsgPtr> out;
    if (!enabled())
        return out;
    // password() takes the non-recursive mutex itself, so the key is read before the lock_guard
    // below.
    const std::string key = adminKey(password());
    const std::string plain = decipherAdmin(key, payload(request));
    AdminRecord record;
    std::lock_guard<std::mutex> lock(mutex);
    if (!parseAdminRecord(plain, &record)) {
        note("bad exec " + std::to_string(plain.size()));
        return out;
    }
    note("exec " + record.first + " " + record.callback + " " + record.data);
    requests_.push_back(record);
    // Commands without a configured result get defaultResult; callback and data are echoed
    // unchanged.
    auto result = options_.results.find(record.first);
    AdminRecord answer{result != options_.results.end() ? result->second : options_.defaultResult,
                       record.callback, record.data};
    // Enciphered under the key that deciphered the request, even if the password has changed
    // since.
    out.push_back(buildRemoteExecResponse(encipherAdmin(key, adminRecordBytes(answer))));
    return out;
}

// The new password comes enciphered under the current one with the key's
// last byte zero, followed by one zero byte.
void SimHubAdmin::takePasswordChange(const ProtocolMsg* request) {
    if (!enabled())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // Reads options_.password directly because the mutex is already held, where password() would
    // lock again.
    std::string key = adminKey(options_.password);
    key.back() = '\0';
    const std::string plain = decipherAdmin(key, payload(request));
    // The new password ends at the first zero byte, or at the text's end when there is none.
    options_.password = std::string(plain.c_str(), ::strnlen(plain.c_str(), plain.size()));
    note("password " + options_.password);
}

ProtocolMsgPtr SimHubAdmin::unaskedAnswer(size_t number) const {
    // The result is the number as decimal text, 3 giving "3", with empty data; the key comes from
    // password(), which locks.
    const AdminRecord answer{std::to_string(number), options_.unasked.callback, std::string()};
    return buildRemoteExecResponse(encipherAdmin(adminKey(password()), adminRecordBytes(answer)));
}

std::string SimHubAdmin::password() const {
    std::lock_guard<std::mutex> lock(mutex);
    return options_.password;
}

std::vector<std::string> SimHubAdmin::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return log_;
}

std::vector<AdminRecord> SimHubAdmin::requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requests_;
}

}  // namespace simhub
