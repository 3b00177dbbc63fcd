// Requests of the administration script to its hub, the hub's answers and
// the change of the administrator password.
//
// A request and an answer are the same record, enciphered whole under the
// administrator key: three little-endian 32-bit lengths A, B, C, then A
// bytes of command (or result), B bytes naming the script function that
// takes the answer, C bytes of data. Nothing waits for an answer; answers
// are matched to nothing but the function name they carry.

#include <wx/app.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "admin/AdminKey.h"
#include "admin/ScriptStrings.h"
#include "admin/ServerAdminController.h"
#include "admin/script/Engine.h"
#include "admin/script/Function.h"
#include "core/AdminGate.h"
#include "core/Blowfish.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/LogHubLine.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/RemoteExecResponse.h"
#include "hub/HubRequestBuilder.h"

namespace {

const std::size_t kRecordHeaderSize = 12;
// A request goes to the hub as one message: a larger one could never be
// sent.
const std::uint64_t kLargestRequest = MAX_OPAQUE_BLOCK;
// A script's function names are short; a longer name in an answer is no
// name of the script, and costs time to look at.
const std::uint64_t kLargestCallbackName = 256;
const std::uint64_t kLargestRecord = std::numeric_limits<int32_t>::max();

void putLength(std::vector<unsigned char>& record, std::size_t offset, std::size_t length) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<unsigned char>(length >> (8 * i));
}

std::uint64_t getLength(const std::vector<unsigned char>& record, std::size_t offset) {
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint64_t>(record[offset + i]) << (8 * i);
    return length;
}

std::string field(const std::vector<unsigned char>& record, std::uint64_t offset,
                  std::uint64_t length) {
    return std::string(reinterpret_cast<const char*>(record.data()) + offset, length);
}

// `plain` enciphered under `key`, for the hub connection `connectionId`.
EncryptedRequest enciphered(const std::vector<unsigned char>& plain, const AdminKey& key,
                            uint32_t connectionId) {
    EncryptedRequest request;
    std::vector<unsigned char> bytes(plain.size());
    blowfishEncrypt(key.data(), key.length(), plain.data(), bytes.data(),
                    static_cast<int>(plain.size()));
    request.setData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    request.connectionId = connectionId;
    return request;
}

// Whether the value is a function the script defined itself (def, fun),
// and nothing else: no function of the library (eval, for one) and none of
// the client's (SetAdminPassword, RemoteExec), also not beside the
// script's own under one name.
bool definedByScript(const vnx::script::Value& value) {
    using vnx::script::Function;
    if (!value || !value.is<vnx::script::FunctionPtr>())
        return false;
    const vnx::script::FunctionPtr& function = value.get<vnx::script::FunctionPtr>();
    if (function->kind() == Function::Kind::Script)
        return true;
    if (function->kind() != Function::Kind::Overloads)
        return false;
    const std::vector<vnx::script::FunctionPtr> members = function->contained();
    return !members.empty() &&
           std::all_of(members.begin(), members.end(), [](const vnx::script::FunctionPtr& member) {
               return member->kind() == Function::Kind::Script;
           });
}

}  // namespace

void ServerAdminController::RemoteExec(const std::string& command, const std::string& callback,
                                       const std::string& data) {
    // The hub has gone; the dialog says so.
    if (hubGone)
        return;
    const std::uint64_t size =
        std::uint64_t{kRecordHeaderSize} + command.size() + callback.size() + data.size();
    if (size > kLargestRequest)
        throw std::length_error("RemoteExec request too large");
    std::vector<unsigned char> record(static_cast<std::size_t>(size));
    putLength(record, 0, command.size());
    putLength(record, 4, callback.size());
    putLength(record, 8, data.size());
    unsigned char* out = record.data() + kRecordHeaderSize;
    for (const std::string* part : {&command, &callback, &data}) {
        std::memcpy(out, part->data(), part->size());
        out += part->size();
    }
    outbox.queueRequest(
        EVT_REMOTE_EXEC_REQUEST,
        enciphered(record, AdminKey::administratorKey(adminPassword), connectionId));
}

void ServerAdminController::RemoteExec(const std::string& command, const std::string& callback) {
    RemoteExec(command, callback, std::string());
}

void ServerAdminController::RemoteExec(const std::string& command) {
    RemoteExec(command, std::string(), std::string());
}

// The hub learns the new password under a key made from the current one;
// the client takes the new one at once and checks no confirmation.
void ServerAdminController::SetAdminPassword(const std::string& newPassword) {
    if (hubGone)
        return;
    if (newPassword.size() >= kLargestRequest)
        throw std::length_error("SetAdminPassword password too long");
    const std::size_t length = ::strnlen(newPassword.c_str(), newPassword.size());
    std::vector<unsigned char> record(newPassword.size() + 1, 0);
    std::memcpy(record.data(), newPassword.data(), length);
    const EncryptedRequest request =
        enciphered(record, AdminKey::passwordChangeKey(adminPassword), connectionId);
    wipeBytes(record.data(), record.size());
    outbox.queueRequest(EVT_SET_ADMIN_PASSWORD, request);
    wipeText(adminPassword);
    adminPassword = wxString::FromUTF8(newPassword.data(), length);
}

std::string ServerAdminController::GetAdminPassword() {
    return localeBytes(adminPassword);
}

// Only answers of this run's hub connection are read, and a record whose
// lengths do not fit in what arrived is dropped: it came from another hub,
// or was enciphered under another key.
void ServerAdminController::handleRemoteExecResponse(wxThreadEvent& event) {
    RemoteExecResponse response;
    if (!readPayload(event, &response))
        return;
    // A hub can send answers without end: their lines are held to a few a minute.
    const HubLineSource from{static_cast<uint16_t>(response.connectionId), response.hub};
    if (response.connectionId != connectionId) {
        admin_gate::logAnswerFromAnotherHub(from);
        return;
    }
    const std::uint64_t size = response.size();
    if (size < kRecordHeaderSize || size > kLargestRecord) {
        logHubLine(HubLineKind::AdminAnswer, from, wxLOG_Error,
                   wxString::Format("handleRemoteExecResponse dropped an answer of %llu bytes",
                                    static_cast<unsigned long long>(size)));
        return;
    }
    std::vector<unsigned char> record(static_cast<std::size_t>(size));
    {
        const AdminKey key = AdminKey::administratorKey(adminPassword);
        blowfishDecrypt(key.data(), key.length(), response.data(), record.data(),
                        static_cast<int>(size));
    }
    const std::uint64_t resultLength = getLength(record, 0);
    const std::uint64_t callbackLength = getLength(record, 4);
    const std::uint64_t dataLength = getLength(record, 8);
    if (kRecordHeaderSize + resultLength + callbackLength + dataLength > size) {
        logHubLine(HubLineKind::AdminAnswer, from, wxLOG_Error,
                   "handleRemoteExecResponse dropped a malformed answer");
        return;
    }
    if (callbackLength > kLargestCallbackName) {
        logHubLine(HubLineKind::AdminAnswer, from, wxLOG_Error,
                   wxString::Format("handleRemoteExecResponse dropped an answer naming a "
                                    "function of %llu bytes",
                                    static_cast<unsigned long long>(callbackLength)));
        return;
    }
    const std::uint64_t callbackOffset = kRecordHeaderSize + resultLength;
    // The script sees the three texts as the locale encoding has them.
    WaitingAnswers::Answer answer;
    answer.result = localeBytes(localeText(field(record, kRecordHeaderSize, resultLength)));
    answer.callback = localeBytes(localeText(field(record, callbackOffset, callbackLength)));
    answer.data =
        localeBytes(localeText(field(record, callbackOffset + callbackLength, dataLength)));
    if (answer.callback.empty())
        return;
    answer.from = from;
    takeAnswer(std::move(answer));
}

// A callback runs only when no call of the script is under way: inside one
// (a prompt it opened, say) it would be a call within the call, and a hub
// answering faster than the user closes prompts would stack them without
// end. Behind an answer that waits, the next one waits too, so they keep
// their order.
void ServerAdminController::takeAnswer(WaitingAnswers::Answer answer) {
    if (stopped)
        return;
    if (scriptFree() && waitingAnswers.empty()) {
        runAnswer(answer);
        return;
    }
    waitingAnswers.keep(std::move(answer));
    if (scriptFree())
        waitingAnswers.resume();
}

void ServerAdminController::runAnswer(const WaitingAnswers::Answer& answer) {
    const std::string& callback = answer.callback;
    // The name is looked up, never evaluated, and only a function of the
    // script's own is called: a hub cannot have the script run text of its
    // choosing, nor call the client's functions itself.
    // Answers may follow one another without end (the hub answering each
    // callback's request with the next): their callbacks share one time
    // budget, and once it is spent the script is stopped as by any limit.
    bool refused = false;
    runScript(
        [&] {
            const std::chrono::milliseconds shared = engine->limits().maxDuration;
            const bool limited = shared.count() > 0;
            if (limited && answerTimeLeft.count() <= 0)
                throw vnx::script::LimitError(vnx::script::Interp::sharedTimeExhausted(shared));
            const vnx::script::Value target = engine->lookup(callback);
            if (!definedByScript(target)) {
                refused = true;
                return;
            }
            {
                std::optional<vnx::script::Engine::SharedTime> chain;
                if (limited)
                    chain.emplace(*engine, shared, answerTimeLeft);
                if (answer.data.empty())
                    engine->function<std::string>(target)(answer.result);
                else
                    engine->function<std::string, std::string>(target)(answer.result, answer.data);
            }
            if (limited && answerTimeLeft.count() <= 0)
                throw vnx::script::LimitError(vnx::script::Interp::sharedTimeExhausted(shared));
        },
        // A hub can call a failing function without end: the lines are held
        // to a few a period.
        [&answer](const wxString& message) {
            logHubLine(HubLineKind::AdminScript, answer.from, wxLOG_Error,
                       "handleRemoteExecResponse script failed, " + message);
        });
    if (refused) {
        logHubLine(HubLineKind::AdminAnswer, answer.from, wxLOG_Error,
                   wxString::Format("handleRemoteExecResponse dropped an answer for %s: only "
                                    "functions the script defined are called back",
                                    replaceControlCharacters(localeText(callback))));
    }
}
