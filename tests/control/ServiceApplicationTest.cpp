// The service front-end's own logic with the service's answers scripted:
// which services it accepts, how its Application operations read and write
// the service's configuration (a missing key, values with commas), what it
// forwards, and how its poll turns client-state answers into records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control/IPCClient.h"
#include "control/IPCServer.h"
#include "control/ServiceApplication.h"
#include "control/ServiceStatePoll.h"
#include "control/ServiceVersion.h"
#include "core/Controller.h"
#include "core/payloads/EmptyPayload.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/DeviceEvent.h"
#include "core/records/GroupEvent.h"
#include "tests/support/BusHarness.h"

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A service whose answers a test scripts, with a configuration that answers
// reads as the service's configuration commands do (the default for a
// missing key; everything after the key is a written text value).
class ScriptedService {
public:
    // Maps an exact request text to its reply. It is checked before the configuration commands, so
    // it can override them.
    std::map<std::string, std::string> replies;  // request -> reply
    // The store behind CONFIG_READ_STRING and CONFIG_WRITE_STRING, from key to text value.
    std::map<std::string, std::string> config;
    // When false, every request fails with a connect error, as when the service's socket does not
    // exist.
    bool answering = true;

    ServiceApplication::Hooks hooks() {
        ServiceApplication::Hooks h;
        h.send = [this](const wxString& request) { return answer(request); };
        return h;
    }

    // Returns a copy taken under the lock that answer also takes, so it can be read while requests
    // are still arriving.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Records the request, then answers in this order: a failure when not answering, an exact
    // scripted reply, a config read or write, and otherwise "OK".
    Result<wxString> answer(const wxString& request) {
        const std::string text = request.utf8_string();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(text);
        }
        if (!answering)
            return Failure("IPC client AF_UNIX connect error 2 (No such file or directory)");
        const auto scripted = replies.find(text);
        if (scripted != replies.end())
            return wxString::FromUTF8(scripted->second.c_str());
        const std::vector<std::string> f = fields(text);
        if (f[0] == "CONFIG_READ_STRING") {
            const auto it = config.find(f[1]);
            // A read returns the stored value, or else the third field. For example,
            // "CONFIG_READ_STRING,/Settings/Missing,x" answers "x".
            return wxString::FromUTF8(it != config.end() ? it->second.c_str() : f[2].c_str());
        }
        if (f[0] == "CONFIG_WRITE_STRING")
            config[f[1]] = text.substr(f[0].size() + f[1].size() + 2);
        return wxString("OK");
    }

    // Splits on every comma and pads the result to at least four fields, so f[1] and f[2] exist
    // even for "SHOW LOG", which gives {"SHOW LOG", "", "", ""}.
    static std::vector<std::string> fields(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (;;) {
            const size_t comma = text.find(',', start);
            // At the last field comma is npos, so substr takes the rest of the text.
            out.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        out.resize(std::max<size_t>(out.size(), 4));
        return out;
    }

    // mutable so the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Start binds the forwarders and starts the poll, and needs a window for
// that: a stand-in.
ServiceApplication::Hooks withStandInWindow(ServiceApplication::Hooks hooks) {
    // A controller that starts and stops nothing, answers every question with 0 and refuses every
    // password, so no window appears.
    struct NoWindow : Controller {
        using Controller::Controller;
        void start() override {}
        void stop() override {}
        int askQuestion(const wxString&, long) override { return 0; }
        bool askPassword(const wxString&, wxString*) override { return false; }
    };
    hooks.makeWindowController = [](const wxString& target, Application* a, bool admin) {
        return std::unique_ptr<Controller>(std::make_unique<NoWindow>(target, a, admin));
    };
    return hooks;
}

TEST(ServiceVersion, TheRevisionIsComparedOnItsOwnAndTheBuildNotAtAll) {
    struct Case {
        const char* version;
        bool supported;
    };
    const Case cases[] = {
        {"3.1.2", true},     {"3.1.2.0", true},   {"3.1.2.1", true},  {"3.1.20.1", true},
        {"3.2", true},       {"4.0.0", true},     {"10", true},       {"3.1.1.9", false},
        {"3.1.1.99", false}, {"3.0.300", false},  {"3.0.258", false}, {"3.1", false},
        {"2.99.99", false},  {"3..2", false},     {"", false},        {"x.y.z", false},
        {"3.1.2abc", true},  {"3.-1.300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(ServiceVersion::parse(c.version).isSupported(), c.supported);
    }
    // Five fields parse into the first four.
    const ServiceVersion v = ServiceVersion::parse("3.1.1.9.7");
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.revision, 1);
    EXPECT_EQ(v.build, 9);
}

TEST(ServiceApplication, StartsOnlyOnADaemonItMayDriveAndSaysWhyNot) {
    struct Case {
        const char* isService;  // nullptr: the channel does not answer
        const char* version;    // nullptr: "VERSION" gets no answer
        bool ok;
        const char* message;
    };
    // A failed IS SERVICE means the service is not running; TRUE,NOAUTH means another user's
    // service; FALSE is refused with no message. A failed VERSION is a communication error, and an
    // unreadable VERSION answer is quoted in parentheses. 3.0.300 is reported as 3.0.300.0.
    const Case cases[] = {
        {"TRUE", "3.1.20.1", true, ""},
        {"TRUE", "3.1.2", true, ""},
        {"TRUE", "4.0.0", true, ""},
        {"TRUE", "3.1.1.9", false,
         "You need to upgrade your Varnexa Manager to at least version 3.1.2.1 to use the service "
         "GUI. The service is running 3.1.1.9"},
        {"TRUE", "3.0.300", false, "The service is running 3.0.300.0"},
        {"TRUE", "ERROR: Unknown IPC request", false,
         "to use the service GUI (ERROR: Unknown IPC request)"},
        {"TRUE", nullptr, false,
         "There was an error communicating with the service, please restart the service ("},
        {nullptr, nullptr, false, "The Varnexa Manager service is not currently running."},
        {"TRUE,NOAUTH", "3.1.20.1", false,
         "runs as another user, and only that user may control it"},
        {"FALSE", "3.1.20.1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isService ? c.isService : "-") + " " +
                     (c.version ? c.version : "-"));
        ScriptedService service;
        ServiceApplication::Hooks hooks = service.hooks();
        // Replaces send so that IS SERVICE and VERSION take the case's answers, a null answer
        // becomes a failure, and everything else gets "OK". c is captured by value.
        hooks.send = [&service, c](const wxString& request) -> Result<wxString> {
            const char* answer = request == "IS SERVICE" ? c.isService
                                 : request == "VERSION"  ? c.version
                                                         : "OK";
            if (!answer)
                return Failure("no answer");
            return wxString(answer);
        };
        ServiceApplication app(hooks);
        EXPECT_TRUE(app.serviceMode);
        const ServiceApplication::Verdict verdict = app.checkService();
        EXPECT_EQ(verdict.ok, c.ok);
        // An empty expected message requires the verdict to carry none; otherwise only a part of
        // it is checked.
        if (*c.message) {
            EXPECT_THAT(verdict.message.utf8_string(), HasSubstr(c.message));
        } else {
            EXPECT_TRUE(verdict.message.empty()) << verdict.message;
        }
        if (c.ok) {
            // On success serviceVersion keeps the VERSION answer exactly as the service wrote it.
            EXPECT_EQ(app.serviceVersion, c.version);
        }
    }
}

TEST(ServiceApplication, ReadsTellAMissingKeyFromAnEmptyOneAndWritesKeepTheirCommas) {
    ScriptedService service;
    service.config["/Settings/Empty"] = "";
    service.config["/Settings/Name"] = "desk";
    ServiceApplication app(service.hooks());

    // The pointer form returns false for a missing key and leaves out alone; with a fallback it
    // stores the fallback but still returns false. An empty stored value is a hit.
    wxString out = "untouched";
    EXPECT_FALSE(app.configReadString("/Settings/Missing", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(app.configReadString("/Settings/Empty", &out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(app.configReadString("/Settings/Name", &out));
    EXPECT_EQ(out, "desk");

    EXPECT_FALSE(app.configReadString("/Settings/Missing", &out, "fallback"));
    EXPECT_EQ(out, "fallback");
    EXPECT_TRUE(app.configReadString("/Settings/Empty", &out, "fallback"));
    EXPECT_EQ(out, "");
    // The value form gives the fallback for a missing key, even one with a comma, and an empty
    // text for an empty key.
    EXPECT_EQ(app.configReadString("/Settings/Missing", "a,b"), "a,b");
    EXPECT_EQ(app.configReadString("/Settings/Empty", "a,b"), "");
    EXPECT_EQ(app.configReadString("/Settings/Name", "a,b"), "desk");

    EXPECT_TRUE(app.configWriteString("/Settings/ClientId", "lab, bench 2"));
    EXPECT_EQ(service.config["/Settings/ClientId"], "lab, bench 2");
    // A key with a comma cannot travel: refused, nothing sent.
    const size_t before = service.requests().size();
    EXPECT_FALSE(app.configWriteString("/Settings/a,b", "x"));
    EXPECT_FALSE(app.configReadString("/Settings/a,b", &out));
    EXPECT_EQ(service.requests().size(), before);

    service.answering = false;
    out = "untouched";
    EXPECT_FALSE(app.configReadString("/Settings/Name", &out, "fallback"));
    EXPECT_EQ(out, "untouched");
    // When the channel fails, the value form returns an empty text rather than the fallback,
    // unlike a missing key.
    EXPECT_EQ(app.configReadString("/Settings/Name", "fallback"), "");
    EXPECT_FALSE(app.configWriteString("/Settings/ClientId", "x"));
}

TEST(ServiceApplication, OtherOperationsAreOneRequestEach) {
    ScriptedService service;
    // Scripted in the exact text each operation sends: booleans travel as 0 or 1, and
    // configWriteInt adds its flag as a fourth field.
    service.replies = {
        {"CONFIG_READ_LONG,/General/MainFrameX,-1", "120"},
        {"CONFIG_READ_LONG,/General/MainFrameY,-1", "12px"},
        {"CONFIG_READ_INT,/Transport/KeepAlivePeriod,3", "7"},
        {"CONFIG_READ_BOOL,/General/AlwaysOnTop,0", "True"},
        {"CONFIG_READ_BOOL,/General/AutoFind,1", "yes"},
        {"CONFIG_WRITE_BOOL,/General/AlwaysOnTop,1", "OK"},
        {"CONFIG_WRITE_INT,/General/MainFrameX,5,0", "OK"},
        {"CONFIG_WRITE_INT,/Events/x,5,1", "ERROR: no access"},
        {"GET_CONNECTION_IP_AS_STRING,7", "10.0.0.7"},
        {"GET_SSL_PEER_INFO_STRING,7", "SSL Subject:hub ,Issuer:ca"},
        {"CERT_LIST,vnxcerts", "A.pem\n"},
        {"CERT_ADD,vnxcerts/A.pem,C = US, O = Lab", "OK"},
        {"CERT_REMOVE,vnxcerts/A.pem", "ERROR"},
        {"SHOW LOG", "log text"},
    };
    ServiceApplication app(service.hooks());
    long value = 0;
    EXPECT_TRUE(app.configReadLong("/General/MainFrameX", &value, -1));
    EXPECT_EQ(value, 120);
    // "12px" stores the leading 12 in value but reports a failed read.
    EXPECT_FALSE(app.configReadLong("/General/MainFrameY", &value, -1));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(app.configReadInt("/Transport/KeepAlivePeriod", 3), 7);
    EXPECT_TRUE(app.configReadBool("/General/AlwaysOnTop", false));
    // "yes" reads as false even with true as the default, while "True" reads as true.
    EXPECT_FALSE(app.configReadBool("/General/AutoFind", true));
    EXPECT_TRUE(app.configWriteBool("/General/AlwaysOnTop", true));
    EXPECT_TRUE(app.configWriteInt("/General/MainFrameX", 5, false));
    // Any answer other than "OK" makes a write fail, here "ERROR: no access"; certRemove fails the
    // same way on "ERROR".
    EXPECT_FALSE(app.configWriteInt("/Events/x", 5, true));
    EXPECT_EQ(app.getConnectionIpAsString(7), "10.0.0.7");
    EXPECT_EQ(app.getSslPeerInfoString(7), "SSL Subject:hub ,Issuer:ca");
    EXPECT_EQ(app.certList("vnxcerts"), "A.pem\n");
    EXPECT_TRUE(app.certAdd("vnxcerts/A.pem", "C = US, O = Lab"));
    EXPECT_FALSE(app.certRemove("vnxcerts/A.pem"));
    EXPECT_EQ(app.showLog(), "log text");
    app.setExiting(true);
    EXPECT_TRUE(app.isExiting());
    // Fourteen calls send fourteen requests, one each; setExiting and isExiting send none.
    EXPECT_EQ(service.requests().size(), 14u);
}

// The records of one client-state answer, as the service prints them.
std::string stateDocument(const std::string& body) {
    return "<state>\n" + body + "</state>\n";
}
// Opens a server element and leaves it open: connection 7 with one group 1, a full portmask and an
// encoded bound address. Callers append devices and "</server>".
const std::string kHub =
    "    <server>\n"
    "        <connection connectionId=\"7\" secure=\"true\" serverName=\"Lab Hub\" state=\"1\" "
    "connectedTime=\"2021-03-04T05:06:07\" ip=\"10.0.0.7\"/>\n"
    "        <group connectionId=\"7\" group=\"1\" state=\"1\" portmask=\"4294967295\" "
    "boundConnectionIp=\"wKgBAg==\" autoUse=\"not-set\"/>\n";
// One device element on connection 7 and group 1, with the given address and state.
std::string device(const char* address, const char* state) {
    return std::string("        <device connectionId=\"7\" address=\"") + address +
           "\" group=\"1\" state=\"" + state + "\" product=\"Sim Device\"/>\n";
}

TEST(ServiceStatePoll, AnswersBecomeTheRecordsThatChangedOrWent) {
    MessageRecorder recorder(
        {EVT_CONNECTION_CHANGED, EVT_GROUP_CHANGED, EVT_DEVICE_CHANGED, EVT_REFRESH});
    // No sender and no handlers: applyFullState is called directly, with no thread started.
    ServiceStatePoll poll(nullptr, {});
    // Pumps the posted messages, names each recorded one in order and clears the recorder. An
    // EVT_REFRESH carrying POLL_REFRESH_MARK in its int is a "poll refresh".
    const auto drain = [&recorder] {
        pumpPending();
        std::vector<std::string> seen;
        for (const RecordedMessage& m : recorder.all()) {
            switch (m.id) {
                case EVT_CONNECTION_CHANGED:
                    seen.push_back("hub " + std::to_string(m.payload<ConnectionEvent>().state));
                    break;
                case EVT_GROUP_CHANGED:
                    seen.push_back("group " + std::to_string(m.payload<GroupEvent>().state));
                    break;
                case EVT_DEVICE_CHANGED: {
                    const DeviceEvent d = m.payload<DeviceEvent>();
                    seen.push_back("device " + std::to_string(d.address) + " " +
                                   std::to_string(d.state));
                    break;
                }
                default:
                    seen.push_back(m.intValue() == ServiceStatePoll::POLL_REFRESH_MARK
                                       ? "poll refresh"
                                       : "refresh");
            }
        }
        recorder.clear();
        return seen;
    };

    const std::string first =
        stateDocument(kHub + device("1", "1") + device("2", "1") + "    </server>\n");
    ASSERT_TRUE(poll.applyFullState(first));
    EXPECT_THAT(drain(), ElementsAre("hub 1", "group 1", "device 1 1", "device 2 1"));
    // The poll keeps the previous answer, so the same document again posts nothing.
    ASSERT_TRUE(poll.applyFullState(first));
    EXPECT_THAT(drain(), ElementsAre());

    // One device taken: only it; a device gone: it with state 0.
    ASSERT_TRUE(poll.applyFullState(
        stateDocument("    <clear_connections/>\n" + kHub + device("1", "2") + "    </server>\n")));
    // clear_connections posts a marked refresh first. Device 1 changed to state 2, and device 2,
    // which is absent, comes back with state 0.
    EXPECT_THAT(drain(), ElementsAre("poll refresh", "device 1 2", "device 2 0"));

    // The hub gone: it ended, its group and device gone.
    ASSERT_TRUE(poll.applyFullState(stateDocument("")));
    // With no server, the hub goes to state 5 and its group and remaining device to 0; device 2,
    // already gone, is not posted again.
    EXPECT_THAT(drain(), ElementsAre("hub 5", "group 0", "device 1 0"));

    // A record read whole, with the conversions of the document.
    ASSERT_TRUE(poll.applyFullState(first));
    pumpPending();
    const ConnectionEvent hub = recorder.payloads<ConnectionEvent>(EVT_CONNECTION_CHANGED).at(0);
    EXPECT_EQ(hub.serverName, "Lab Hub");
    EXPECT_TRUE(hub.secure);
    EXPECT_EQ(hub.connectedTime, 1614834367);  // 2021-03-04T05:06:07 on the service's clock
    const GroupEvent group = recorder.payloads<GroupEvent>(EVT_GROUP_CHANGED).at(0);
    EXPECT_EQ(group.portmask, 4294967295u);
    EXPECT_THAT(group.boundConnectionIp, ElementsAre(192, 168, 1, 2));
    recorder.clear();

    // What is no document drops the stored answer: everything is new again.
    EXPECT_FALSE(poll.applyFullState(""));
    EXPECT_FALSE(poll.applyFullState("ERROR: Unknown IPC request"));
    ASSERT_TRUE(poll.applyFullState(first));
    EXPECT_EQ(drain().size(), 4u);
}

// A failed state request reports the loss once, with the sender's error, and the thread sends no
// further request, so requests stays at 1.
TEST(ServiceStatePoll, ALostServiceIsReportedOnceASecondStartIsRefusedAndAStopCutsARequestShort) {
    std::atomic<int> requests{0};
    std::atomic<int> lost{0};
    wxString lostError;
    ServiceStatePoll::Handlers handlers;
    handlers.serviceLost = [&](const wxString& error) {
        lostError = error;
        ++lost;
    };
    {
        ServiceStatePoll poll(
            [&](const wxString&, int) -> Result<wxString> {
                ++requests;
                return Failure("gone");
            },
            handlers);
        const Status started = poll.start();
        ASSERT_TRUE(started) << started.error();
        // A second start while the first thread is there is refused and
        // starts no second thread.
        const Status again = poll.start();
        EXPECT_FALSE(again);
        EXPECT_EQ(again.error(), "the state poll is already running");
        // serviceLost is called on the pumped thread's side, so the wait pumps messages until it
        // has run.
        ASSERT_TRUE(pumpUntil([&] { return lost == 1; }));
        poll.stop();
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(lostError, "gone");

    // A request that would never end on its own ends with the stop.
    std::atomic<bool> waiting{false};
    // The sender blocks on the stop descriptor until stop signals it, which shows stop interrupts
    // a request in progress.
    ServiceStatePoll poll(
        [&](const wxString&, int stopFd) -> Result<wxString> {
            waiting = true;
            struct pollfd p = {stopFd, POLLIN, 0};
            ::poll(&p, 1, -1);
            return Failure("cancelled");
        },
        handlers);
    const Status started = poll.start();
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(pumpUntil([&] { return waiting.load(); }));
    const auto before = std::chrono::steady_clock::now();
    poll.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // lost still counts only the first poll's loss, so a cancelled request did not call
    // serviceLost.
    EXPECT_EQ(lost, 1);  // a stop is no lost service
}

// How a poll ends: only a service that is gone or silent is lost; any answer
// that cannot be read, an empty one or one too long to take included, is
// unreadable and reported as a line. The polls run side by side.
TEST(ServiceStatePoll, OnlyAMissingServiceIsLostAndAnUnreadableAnswerIsOneShortLine) {
    // A status line followed by a megabyte: the summary is the first line plus "...". A long
    // single line is cut to 80 characters, and ESC and tab each become '?'.
    const std::string page = "HTTP/1.1 503 Service Unavailable\r\n" + std::string(1048576, 'x');
    const wxString connectError = "IPC client AF_UNIX connect error 2 (No such file or directory)";
    struct Case {
        const char* name;
        bool answered;
        wxString answer;  // or the error when not answered
        bool isServiceAnswered;
        const char* lost;     // expected error, or nullptr
        wxString unreadable;  // expected summary when not lost
    };
    // An empty answer is unreadable while IS SERVICE still answers, and lost when it fails. A
    // too-long failure is unreadable, while a shutdown reply or a connect error is lost.
    const Case cases[] = {
        {"a page", true, wxString::FromUTF8(page), true, nullptr,
         "HTTP/1.1 503 Service Unavailable..."},
        {"one long line", true, wxString('y', 1048576), true, nullptr, wxString('y', 80) + "..."},
        {"control characters", true, "ab\x1b[2Jc\tde", true, nullptr, "ab?[2Jc?de"},
        {"empty from a running service", true, "", true, nullptr, ""},
        {"empty from a service that is gone", true, "", false, "gone", ""},
        {"too long", false, replyTooLongError(), true, nullptr,
         "the answer is longer than 16777216 bytes"},
        {"shutting down", true, IPCServer::STOPPING_REPLY, true, IPCServer::STOPPING_REPLY, ""},
        {"refused", false, connectError, true, "IPC client AF_UNIX connect error 2", ""},
    };
    // Each poll's result; the mutex guards both fields between the handlers and the test's reads.
    struct Outcome {
        std::mutex mutex;
        std::optional<wxString> lost;
        std::optional<wxString> unreadable;
    };
    std::vector<std::unique_ptr<Outcome>> outcomes;
    std::vector<std::unique_ptr<ServiceStatePoll>> polls;
    for (const Case& c : cases) {
        // Held by unique_ptr so the address given to the handlers stays fixed as the vector grows.
        auto* outcome = outcomes.emplace_back(std::make_unique<Outcome>()).get();
        ServiceStatePoll::Handlers handlers;
        handlers.serviceLost = [outcome](const wxString& error) {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->lost = error;
        };
        handlers.unreadableAnswer = [outcome](const wxString& summary) {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->unreadable = summary;
        };
        polls.push_back(std::make_unique<ServiceStatePoll>(
            [&c](const wxString& request, int) -> Result<wxString> {
                if (request == "IS SERVICE") {
                    if (!c.isServiceAnswered)
                        return Failure("gone");
                    return wxString("TRUE");
                }
                if (!c.answered)
                    return Failure(c.answer);
                return c.answer;
            },
            handlers));
        const Status started = polls.back()->start();
        ASSERT_TRUE(started) << c.name << ": " << started.error();
    }
    const auto ended = [](Outcome& o) {
        std::lock_guard<std::mutex> lock(o.mutex);
        return o.lost.has_value() || o.unreadable.has_value();
    };
    // Waits until every poll has reported either a loss or an unreadable answer.
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [&](auto& o) { return ended(*o); });
    }));
    for (size_t i = 0; i < polls.size(); ++i) {
        polls[i]->stop();
        const Case& c = cases[i];
        const Outcome& o = *outcomes[i];
        SCOPED_TRACE(c.name);
        // A poll must report exactly one of the two outcomes, never both.
        if (c.lost) {
            ASSERT_TRUE(o.lost.has_value());
            EXPECT_THAT(o.lost->utf8_string(), StartsWith(c.lost));
            EXPECT_FALSE(o.unreadable.has_value());
        } else {
            ASSERT_TRUE(o.unreadable.has_value());
            EXPECT_EQ(*o.unreadable, c.unreadable);
            EXPECT_FALSE(o.lost.has_value());
        }
    }
}

// The user reads what became of the service, never the channel's words,
// and an unreadable answer in one short line.
TEST(ServiceApplication, TellsInPlainWordsAndInShortWhyItEnds) {
    // Connect errors 2 and 111, the shutdown reply and "not running" read as a stopped service; a
    // timeout or a reset connection reads as a silent one.
    const struct {
        const char* error;
        const char* text;
    } lost[] = {
        {"IPC client AF_UNIX connect error 2 (No such file or directory)",
         ServiceApplication::SERVICE_STOPPED_TEXT},
        {"IPC client AF_UNIX connect error 111 (Connection refused)",
         ServiceApplication::SERVICE_STOPPED_TEXT},
        {"ERROR: Varnexa Manager is shutting down", ServiceApplication::SERVICE_STOPPED_TEXT},
        {"Varnexa Manager is not running.", ServiceApplication::SERVICE_STOPPED_TEXT},
        {"IPC client timeout waiting for server...", ServiceApplication::SERVICE_SILENT_TEXT},
        {"IPC read failed, error 104 (Connection reset by peer)",
         ServiceApplication::SERVICE_SILENT_TEXT},
    };
    for (const auto& c : lost) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ServiceApplication::lostServiceText(c.error), c.text);
    }
    EXPECT_EQ(wxString(ServiceApplication::SERVICE_STOPPED_TEXT),
              "The Varnexa Manager service has stopped: it is not running any more.\n\nThis window "
              "closes now.");

    // A megabyte of something else than a state, as the window shows it.
    ScriptedService service;
    ServiceApplication::Hooks hooks = withStandInWindow(service.hooks());
    // Every poll gets an answer that is not a state document, one line followed by a megabyte.
    hooks.sendPoll = [](const wxString&, int) -> Result<wxString> {
        return "Not a state\n" + wxString('z', 1048576);
    };
    std::vector<std::pair<wxString, long>> shown;
    hooks.showMessage = [&shown](const wxString& text, long style) {
        shown.emplace_back(text, style);
    };
    bool ended = false;
    hooks.endApplication = [&ended] { ended = true; };
    ServiceApplication front(hooks);
    ASSERT_TRUE(front.start());
    ASSERT_TRUE(pumpUntil([&ended] { return ended; }));
    ASSERT_EQ(shown.size(), 1u);
    // Shown once as an error box, with only the first line and "...", before the application ends.
    EXPECT_EQ(shown[0].first, "Parsing polling xml failed (Not a state...)");
    EXPECT_EQ(shown[0].second, wxOK | wxICON_ERROR);
}

TEST(ServiceApplication, ForwardsTheWindowsRequestsButNotThePollsOwnRefresh) {
    ScriptedService service;
    ServiceApplication::Hooks withWindow = withStandInWindow(service.hooks());
    // The poll's request blocks until stop, so the poll posts nothing that could be forwarded.
    withWindow.sendPoll = [](const wxString&, int stopFd) -> Result<wxString> {
        struct pollfd p = {stopFd, POLLIN, 0};
        ::poll(&p, 1, -1);
        return Failure("stopped");
    };
    bool ended = false;
    withWindow.endApplication = [&ended] { ended = true; };
    ServiceApplication front(withWindow);
    ASSERT_TRUE(front.start());

    QualifiedAddressPayload use;
    use.address = 1201;
    use.connectionId = 7;
    postMessage(EVT_USE_DEVICE, use);
    postMessage(EVT_REFRESH, EmptyPayload());
    // Built by hand so its int carries POLL_REFRESH_MARK, as the poll's own refresh does; it must
    // not be forwarded.
    auto* pollRefresh = new wxThreadEvent(wxEVT_THREAD, EVT_REFRESH);
    pollRefresh->SetPayload(EmptyPayload());
    pollRefresh->SetInt(ServiceStatePoll::POLL_REFRESH_MARK);
    bus_detail::queueMessage(pollRefresh);
    postMessage(EVT_TOGGLE_AUTO_FIND);
    // Restoring the defaults switches finding off on the service.
    postMessage(EVT_AUTO_FIND_OFF);
    pumpPending();
    // Where the service's log stands is read before the use, so that a
    // password the device turns out to need is found after it; the log is
    // read again while the use is watched.
    std::vector<std::string> sent;
    for (const std::string& r : service.requests()) {
        // Config requests and every SHOW LOG after the first kept entry are dropped, so only the
        // first log read before the use remains.
        if (r.rfind("CONFIG_", 0) != 0 && (r != "SHOW LOG" || sent.empty()))
            sent.push_back(r);
    }
    // Five requests mean only one EVT_REFRESH was forwarded: the marked one was not.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "SHOW LOG");
    EXPECT_THAT(sent[1], StartsWith("EVT,<QualifiedAddressPayload eventId=\"63\""));
    EXPECT_THAT(sent[1], HasSubstr("address=\"1201\""));
    EXPECT_THAT(sent[2], StartsWith("EVT,<EmptyPayload eventId=\"108\""));
    EXPECT_EQ(sent[3], "AUTOFIND");
    EXPECT_EQ(sent[4], "AUTOFIND,OFF");

    // A request to install the service ends the front-end, which then exits and releases its
    // controller.
    postMessage(EVT_INSTALL_SERVICE_REQUEST);
    ASSERT_TRUE(pumpUntil([&ended] { return ended; }));
    EXPECT_TRUE(front.isExiting());
    EXPECT_EQ(front.controller.get(), nullptr);
}

}  // namespace
