/*
 * Polls the service on its own thread for its full client state and turns each answer into bus
 * messages. Each record element under a "server" element is printed back to text: a text not among
 * the previous answer's posts that record, and a key (connection id, plus group or address)
 * missing from the new answer posts the old record marked ended or gone. The previous document and
 * the set of record texts are all that is kept between polls. The thread ends at the first stop,
 * lost service or unreadable answer, and reports the last two through the handlers.
 */
#include "control/ServiceStatePoll.h"

#include <sys/eventfd.h>
#include <tinyxml2.h>
#include <wx/base64.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <type_traits>
#include <vector>

#include "control/IPCClient.h"
#include "control/IPCServer.h"
#include "control/PosixIO.h"
#include "core/Bus.h"
#include "core/ControlCharacters.h"
#include "core/payloads/EmptyPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "core/records/RecordStates.h"

namespace {

using tinyxml2::XMLElement;
using namespace std::chrono_literals;

// The wait comes before each request, so the first request goes out one period after start.
constexpr auto kPollPeriod = 1s;

// The attributes of one record element, read with the conversions of the
// state document; an absent attribute reads as empty text.
class StateAttributes {
public:
    explicit StateAttributes(const XMLElement* element) : element_(element) {}

    // A missing attribute gives "" rather than null, so every conversion below always has text to
    // read.
    const char* raw(const char* name) const {
        const char* value = element_->Attribute(name);
        return value ? value : "";
    }
    wxString text(const char* name) const { return wxString::FromUTF8(raw(name)); }
    long decimal(const char* name) const { return std::strtol(raw(name), nullptr, 10); }
    // ToULong accepts only a text that is a whole number; otherwise strtoul takes a leading
    // number, so "12abc" reads 12 and text with no digits reads 0. The cast keeps the low 32 bits
    // of anything larger.
    uint32_t unsignedDecimal(const char* name) const {
        unsigned long value = 0;
        if (!text(name).ToULong(&value, 10))
            value = std::strtoul(raw(name), nullptr, 10);
        return static_cast<uint32_t>(value);
    }
    // Only the exact text "true" counts; "True" or "1" read as false.
    bool flag(const char* name) const { return std::string(raw(name)) == "true"; }
    template <size_t N>
    void bytes(const char* name, std::array<uint8_t, N>* out) const {
        // An empty attribute leaves the array as the record had it. Decoded bytes beyond N are
        // dropped, and fewer than N fill only the front of the array.
        const std::string value = raw(name);
        if (value.empty())
            return;
        const wxMemoryBuffer decoded =
            wxBase64Decode(value.c_str(), value.size(), wxBase64DecodeMode_Strict);
        const size_t n = std::min(N, decoded.GetDataLen());
        std::copy_n(static_cast<const uint8_t*>(decoded.GetData()), n, out->begin());
    }
    // The service prints a time on its local clock, without a zone: read
    // back field by field, it is the stored value again.
    int64_t clockTime(const char* name) const {
        // timegm applies no zone to the parsed fields, so "1970-01-01T00:00:10" gives 10. An
        // absent or unparsable attribute, or a result below 0 or at INT_MAX and above, gives -1.
        const char* value = element_->Attribute(name);
        struct tm parts = {};
        if (!value || !strptime(value, "%Y-%m-%dT%H:%M:%S", &parts))
            return -1;
        const time_t seconds = timegm(&parts);
        if (seconds < 0 || seconds >= INT_MAX)
            return -1;
        return seconds;
    }

private:
    const XMLElement* element_;
};

// A record with every field of its table read from the element, each in the
// form its type has.
template <class Record, class Table>
Record readRecord(const XMLElement* element, const Table& table) {
    // The clock-time case is checked first so such fields never reach the type-based branches.
    // uint32_t comes before the general integral case so it gets the unsigned reading rather than
    // strtol. Any type that is not text, bool or integral is read as a base64 byte array.
    const StateAttributes r(element);
    Record record;
    forEachField(table, [&r, &record](const auto& field) {
        auto& value = field.of(record);
        using Value = std::decay_t<decltype(value)>;
        if constexpr (isClockTimeField<decltype(field)>) {
            value = r.clockTime(field.name);
        } else if constexpr (std::is_same_v<Value, wxString>) {
            value = r.text(field.name);
        } else if constexpr (std::is_same_v<Value, bool>) {
            value = r.flag(field.name);
        } else if constexpr (std::is_same_v<Value, uint32_t>) {
            value = r.unsignedDecimal(field.name);
        } else if constexpr (std::is_integral_v<Value>) {
            value = static_cast<Value>(r.decimal(field.name));
        } else {
            r.bytes(field.name, &value);
        }
    });
    return record;
}

// The first three values index the keys array in applyFullState, so Other must stay last.
enum class RecordKind { Connection, Group, Device, Other };

RecordKind recordKindOf(const XMLElement* element) {
    const std::string name = element->Name();
    if (name == "connection")
        return RecordKind::Connection;
    if (name == "group")
        return RecordKind::Group;
    return name == "device" ? RecordKind::Device : RecordKind::Other;
}

// The key that names a record across answers.
std::string recordKeyOf(const XMLElement* element, RecordKind kind) {
    const StateAttributes r(element);
    switch (kind) {
        case RecordKind::Connection:
            return r.raw("connectionId");
        case RecordKind::Group:
            return std::string(r.raw("connectionId")) + "-" + r.raw("group");
        case RecordKind::Device:
            return std::string(r.raw("connectionId")) + "-" + r.raw("address");
        case RecordKind::Other:
            break;
    }
    return std::string();
}

// The element as the service's printer writes it, with the line end after it.
std::string elementText(const XMLElement* element) {
    // The text is only a comparison key: any change in an attribute's value or order gives a
    // different text, and so the record is posted again.
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    element->Accept(&printer);
    return printer.CStr();
}

// Posts the record of the element; `gone` marks it ended (a connection) or
// gone (a group or device).
void postRecord(const XMLElement* element, RecordKind kind, bool gone) {
    // Every field comes from the element; when gone, only the state is overwritten. Other posts
    // nothing.
    switch (kind) {
        case RecordKind::Connection: {
            ConnectionEvent c = readRecord<ConnectionEvent>(element, kConnectionFields);
            if (gone)
                c.state = stateValue(ConnectionPhase::Ended);
            postMessage(EVT_CONNECTION_CHANGED, c);
            break;
        }
        case RecordKind::Group: {
            GroupEvent g = readRecord<GroupEvent>(element, kGroupFields);
            if (gone)
                g.state = stateValue(ItemState::Gone);
            postMessage(EVT_GROUP_CHANGED, g);
            break;
        }
        case RecordKind::Device: {
            DeviceEvent d = readRecord<DeviceEvent>(element, kDeviceFields);
            if (gone)
                d.state = stateValue(ItemState::Gone);
            postMessage(EVT_DEVICE_CHANGED, d);
            break;
        }
        case RecordKind::Other:
            break;
    }
}

// Built by hand so the mark can be set in the event's integer before it is queued.
void postPollRefresh() {
    auto* event = new wxThreadEvent(wxEVT_THREAD, EVT_REFRESH);
    event->SetPayload(EmptyPayload());
    event->SetInt(ServiceStatePoll::POLL_REFRESH_MARK);
    bus_detail::queueMessage(event);
}

}  // namespace

ServiceStatePoll::ServiceStatePoll(Request request, Handlers handlers)
    : request_(std::move(request)), handlers_(std::move(handlers)) {}

ServiceStatePoll::~ServiceStatePoll() {
    stop();
}

// The joinable check refuses a second start. The stop descriptor is made before the thread so its
// first wait already has it; reset replaces any earlier descriptor.
Status ServiceStatePoll::start() {
    if (pollThread_.joinable())
        return Failure("the state poll is already running");
    stopFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd_.valid())
        return Failure("the state poll has no stop descriptor: " + posixio::errorText(errno));
    if (!pollThread_.start("service-poll", [this] { pollStateThreadRoutine(); }))
        return Failure("the state poll's thread cannot be started");
    return {};
}

// Writing 1 makes the eventfd readable, which ends the thread's wait and cuts short its request,
// so the join returns promptly.
void ServiceStatePoll::stop() {
    if (stopFd_.valid()) {
        const uint64_t one = 1;
        if (write(stopFd_.get(), &one, sizeof one) < 0) {
            // An eventfd write fails only when its counter is full: it is set.
        }
    }
    pollThread_.join();
}

void ServiceStatePoll::pollStateThreadRoutine() {
    for (;;) {
        // True when the stop descriptor became readable during the wait.
        if (posixio::sleepUnlessStopped(posixio::Clock::now() + kPollPeriod, stopFd_.get()))
            return;
        const Result<wxString> answer = request_("GET FULL STATE", stopFd_.get());
        // A wait with a deadline of now only checks the stop descriptor: a request cut short by
        // stop ends the thread here instead of being reported as a lost service.
        if (posixio::sleepUnlessStopped(posixio::Clock::now(), stopFd_.get()))
            return;
        // An answer too long to take came from a running service.
        if (!answer && answer.error() == replyTooLongError()) {
            // Every failure branch below returns, so after any report a new start is needed to
            // poll again.
            if (handlers_.unreadableAnswer) {
                handlers_.unreadableAnswer(
                    wxString::Format("the answer is longer than %lu bytes",
                                     static_cast<unsigned long>(MAX_IPC_REPLY)));
            }
            return;
        }
        const Status answered = serviceAnswered(answer);
        if (!answered) {
            if (handlers_.serviceLost)
                handlers_.serviceLost(answered.error());
            return;
        }
        if (!applyFullState(answer.value())) {
            if (handlers_.unreadableAnswer)
                handlers_.unreadableAnswer(summarise(answer.value()));
            return;
        }
    }
}

// A service that stops refuses the connection, answers that it is shutting
// down, or closes the connection without an answer; it always sends a
// document otherwise.
Status ServiceStatePoll::serviceAnswered(const Result<wxString>& answer) {
    // An empty answer from a service that still replies to "IS SERVICE" counts as answered;
    // applyFullState then fails on the empty text and it is reported as unreadable.
    if (!answer)
        return Failure(answer.error());
    if (answer.value() == IPCServer::STOPPING_REPLY)
        return Failure(IPCServer::STOPPING_REPLY);
    if (!answer.value().empty())
        return Status();
    const Result<wxString> asked = request_("IS SERVICE", stopFd_.get());
    if (!asked)
        return Failure(asked.error());
    if (asked.value() == IPCServer::STOPPING_REPLY)
        return Failure(asked.value());
    return Status();
}

// With no line end, find_first_of gives npos and min picks SUMMARY_LENGTH. "abc\r\ndef" gives
// "abc..."; a single 100-character line gives its first 80 characters and "...". Control
// characters are replaced after the cut.
wxString ServiceStatePoll::summarise(const wxString& answer) {
    const size_t lineEnd = answer.find_first_of("\r\n");
    wxString line = answer.substr(0, std::min(lineEnd, SUMMARY_LENGTH));
    if (line.length() < answer.length())
        line += "...";
    return replaceControlCharacters(line);
}

// On a failed parse both stored forms are dropped, so the next good answer posts every record as
// new and reports none gone.
bool ServiceStatePoll::applyFullState(const wxString& answer) {
    const std::string text = answer.utf8_string();
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document->Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS ||
        !document->RootElement()) {
        previousStateDocument_.reset();
        previousRecordTexts_.clear();
        return false;
    }
    // One key set per record kind, indexed by RecordKind.
    std::unordered_set<std::string> keys[3];
    std::unordered_set<std::string> recordTexts;
    const XMLElement* root = document->RootElement();
    for (const XMLElement* child = root->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string name = child->Name();
        // Posts a refresh each time the element appears, before the records that follow it.
        if (name == "clear_connections") {
            postPollRefresh();
            continue;
        }
        // Only "server" children hold records; other top-level elements are skipped.
        if (name != "server")
            continue;
        for (const XMLElement* record = child->FirstChildElement(); record;
             record = record->NextSiblingElement()) {
            const RecordKind kind = recordKindOf(record);
            if (kind == RecordKind::Other)
                continue;
            keys[static_cast<int>(kind)].insert(recordKeyOf(record, kind));
            std::string recordText = elementText(record);
            // The first answer, or one after a failed parse, posts every record.
            if (!previousRecordTexts_.count(recordText))
                postRecord(record, kind, false);
            recordTexts.insert(std::move(recordText));
        }
    }
    // A changed record keeps its key and is not posted gone; only keys absent from the new answer
    // are, each posted from its element in the old document.
    if (previousStateDocument_) {
        const XMLElement* before = previousStateDocument_->RootElement();
        for (const XMLElement* server = before->FirstChildElement("server"); server;
             server = server->NextSiblingElement("server")) {
            for (const XMLElement* record = server->FirstChildElement(); record;
                 record = record->NextSiblingElement()) {
                const RecordKind kind = recordKindOf(record);
                if (kind != RecordKind::Other &&
                    !keys[static_cast<int>(kind)].count(recordKeyOf(record, kind)))
                    postRecord(record, kind, true);
            }
        }
    }
    // The document is kept whole because gone records are read from their old elements.
    previousStateDocument_ = std::move(document);
    previousRecordTexts_ = std::move(recordTexts);
    return true;
}
