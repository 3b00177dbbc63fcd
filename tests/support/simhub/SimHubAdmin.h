#pragma once
// The hub's side of remote administration: the enciphered administration
// package, the answers to remote executions and the change of the
// administrator password, all under the hub's administrator password. The
// hub's own implementation of the cipher's keying, kept apart from the
// client's so that each checks the other.
//
// The package is an XRC document whose object "script" holds the script;
// a request and an answer are the record of three little-endian 32-bit
// lengths followed by their three byte strings (command or result, the
// script function to call, data).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hub/ProtocolMsg.h"
#include "tests/support/simhub/SimHubOptions.h"

namespace simhub {

// The administrator key: the password's bytes, zero-padded to 8 bytes.
std::string adminKey(const std::string& password);
// Blowfish CFB-64 from the client core's fixed vector, as the client reads it.
std::string encipherAdmin(const std::string& key, const std::string& plain);
std::string decipherAdmin(const std::string& key, const std::string& enciphered);

// An XRC document with the dialog objects given (the "mainDialog" among
// them) and the script as the text of an object named "script".
std::string adminDocument(const std::string& dialogObjects, const std::string& script);

struct AdminRecord {
    std::string first;  // the command, or the result
    std::string callback;
    std::string data;
};
std::string adminRecordBytes(const AdminRecord& record);
// False when the lengths do not fit the bytes.
bool parseAdminRecord(const std::string& bytes, AdminRecord* out);

ProtocolMsgPtr buildStartServerAdmin(const std::string& enciphered);
ProtocolMsgPtr buildRemoteExecResponse(const std::string& enciphered);

// Thread-safe: the sessions' threads answer, the test reads the log.
class SimHubAdmin {
public:
    explicit SimHubAdmin(SimAdminOptions options);

    bool enabled() const { return !options_.document.empty() || options_.package.has_value(); }
    // MSG_START_SERVER_ADMIN with the package under the current password.
    ProtocolMsgPtr packageMessage() const;
    // MSG_REMOTE_EXEC: the answer (with the request's callback name and
    // data), or nothing when it does not decipher into a record.
    std::vector<ProtocolMsgPtr> answerRemoteExec(const ProtocolMsg* request);
    // MSG_SET_ADMIN_PASSWORD: the hub takes the new password.
    void takePasswordChange(const ProtocolMsg* request);
    // MSG_REMOTE_EXEC_RESPONSE nobody asked for: the result `number`, the
    // callback of SimAdminOptions::unasked, under the current password.
    ProtocolMsgPtr unaskedAnswer(size_t number) const;

    std::string password() const;
    // What arrived, deciphered, one line each: "exec <command> <callback>
    // <data>", "bad exec <size>", "password <new password>".
    std::vector<std::string> log() const;
    std::vector<AdminRecord> requests() const;

private:
    void note(const std::string& line);  // with the mutex held

    SimAdminOptions options_;
    mutable std::mutex mutex;
    std::vector<std::string> log_;
    std::vector<AdminRecord> requests_;
};

}  // namespace simhub
