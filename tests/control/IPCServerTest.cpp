// The command dispatcher: how a request is cut into word and arguments, the
// access rules, the commands the core relies on, and what happens to a
// request when the server stops.

#include <gtest/gtest.h>

#include "control/IPCServer.h"
#include "control/SyncClass.h"
#include "core/records/AppExitRequestPayload.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"

using namespace testing_support;
using namespace control_testing;

namespace {

// The dispatcher without a transport: requests come from the test's workers.
class DispatcherOnly : public IPCServer {
public:
    using IPCServer::IPCServer;
    // Reports success without opening any transport, so the dispatcher can be built and asked
    // directly through processRequest.
    bool start() override { return true; }

protected:
    // Does nothing, so no thread takes connections and every request in these tests comes from the
    // test's own threads.
    void connectionThreadRoutine() override {}
};

// processRequest queues its command for the main thread and waits for the answer, as the stop test
// shows, so the request runs inside whilePumping while this thread pumps messages. Without the
// pump the call would not return. The access level defaults to ACCESS_FULL.
wxString ask(IPCServer& server, const wxString& request, int access = IPCServer::ACCESS_FULL) {
    return whilePumping<wxString>([&] { return server.processRequest(request, access); }, &server);
}

TEST(IPCRequestParsing, CutsWordAndArgumentsAtCommas) {
    struct Case {
        const char* request;
        const char* word;
        const char* arg1;
        const char* arg2;
        const char* arg3;
    };
    // The word is trimmed and upper-cased with inner spaces kept ("LIST  FULL"). Up to three
    // arguments follow the commas, each trimmed; "a,b,c,d,e,f" keeps b, c and d and drops the
    // rest. A leading comma gives an empty word, and an empty middle field stays an empty
    // argument.
    const Case cases[] = {
        {"  connect device , VX02-Hub.1201  ", "CONNECT DEVICE", "VX02-Hub.1201", "", ""},
        {"list,full", "LIST", "full", "", ""},
        {"LIST  FULL", "LIST  FULL", "", "", ""},
        {"DEVICE NAME,VX02-Hub.1201,Disk, left", "DEVICE NAME", "VX02-Hub.1201", "Disk", "left"},
        {"CONNECT GROUP,,VX02-Hub.1", "CONNECT GROUP", "", "VX02-Hub.1", ""},
        {"a,b,c,d,e,f", "A", "b", "c", "d"},
        {"\t\r\n\v\fversion\r\n", "VERSION", "", "", ""},
        {"", "", "", "", ""},
        {"   ", "", "", "", ""},
        {",x", "", "x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const IPCServer::Request r = IPCServer::parseRequest(c.request);
        EXPECT_EQ(r.word, c.word);
        EXPECT_EQ(r.args[0], c.arg1);
        EXPECT_EQ(r.args[1], c.arg2);
        EXPECT_EQ(r.args[2], c.arg3);
    }
}

TEST(IPCRequestParsing, UpperCasesOnlyAsciiAndKeepsTheWholeTextForItsCommand) {
    // Dotless i would become I under a wide-character upper-case mapping.
    EXPECT_EQ(IPCServer::parseRequest(wxString::FromUTF8("\xC4\xB1s service")).word,
              wxString::FromUTF8("\xC4\xB1S SERVICE"));
    EXPECT_EQ(IPCServer::parseRequest(wxString::FromUTF8("vers\xC3\xB3n")).word,
              wxString::FromUTF8("VERS\xC3\xB3N"));
    // The comma inside the attribute would split args, but text keeps the whole request with only
    // its outer whitespace trimmed.
    const wxString xml = "EVT,<StringPayload eventId=\"8\" string=\"a,b\"/>";
    EXPECT_EQ(IPCServer::parseRequest("  " + xml + " \n").text, xml);
}

TEST(IPCDispatcher, AnswersByAccessLevel) {
    struct Case {
        bool isService;
        int access;
        const char* request;
        const char* reply;
    };
    const char* const noAccess = "ERROR: Invalid access for action";
    const char* const unknown = "ERROR: Unknown IPC request";
    // At access 0 only IS SERVICE is answered. Even an empty request is refused there, while at
    // access 3 it is an unknown request. Access 1 allows VERSION but not SHOW, and access 2 allows
    // SHOW. Words must match exactly: a doubled space or the dotless i makes them unknown.
    const Case cases[] = {
        {false, 3, " version ", "3.1.20.1"},
        {false, 3, "Version,ignored", "3.1.20.1"},
        {false, 3, "is service", "FALSE"},
        {true, 3, "IS SERVICE", "TRUE"},
        {true, 1, "IS SERVICE", "TRUE"},
        {true, 0, "IS SERVICE", "TRUE,NOAUTH"},
        {false, 0, "IS SERVICE", "FALSE"},
        {false, 0, "VERSION", noAccess},
        {false, 0, "HELP", noAccess},
        {false, 0, "SHOW", noAccess},
        {false, 0, "", noAccess},
        {false, 1, "SHOW", noAccess},
        {false, 1, "VERSION", "3.1.20.1"},
        {false, 2, "SHOW", "OK"},
        {false, 3, "IS  SERVICE", unknown},
        {false, 3, "", unknown},
        {false, 3, "  \t ", unknown},
        {false, 3, "NO SUCH WORD", unknown},
        {false, 3, "\xC4\xB1s service", unknown},
    };
    FakeApplication app;
    // Each case runs only against the kind of server it names; isService decides whether IS
    // SERVICE answers TRUE, and whether access 0 gets TRUE,NOAUTH.
    for (bool isService : {false, true}) {
        DispatcherOnly server(&app, isService);
        for (const Case& c : cases) {
            if (c.isService != isService)
                continue;
            SCOPED_TRACE(testing::Message() << c.request << " at access " << c.access);
            EXPECT_EQ(ask(server, wxString::FromUTF8(c.request), c.access), c.reply);
        }
    }
}

TEST(IPCDispatcher, CoreCommandsPostTheirMessages) {
    FakeApplication app;
    MessageRecorder recorder({EVT_SHOW_MAIN_WINDOW, EVT_APP_EXIT_REQUEST});
    {
        // The window server lives in an inner scope, so it is destroyed before the recorded
        // messages are counted.
        DispatcherOnly window(&app, false);
        EXPECT_EQ(ask(window, "SHOW"), "OK");
        EXPECT_EQ(ask(window, "exit"), "OK");
        EXPECT_EQ(ask(window, "DELETE_CONFIG_ON_EXIT"), "OK");
        pumpPending();
    }
    EXPECT_EQ(recorder.count(EVT_SHOW_MAIN_WINDOW), 1u);
    ASSERT_EQ(recorder.count(EVT_APP_EXIT_REQUEST), 1u);
    EXPECT_FALSE(recorder.payloads<AppExitRequestPayload>(EVT_APP_EXIT_REQUEST)[0].confirm);
    EXPECT_TRUE(app.resetConfigOnExit);

    // A daemon ignores EXIT; STOP_SVC ends it.
    recorder.clear();
    DispatcherOnly daemon(&app, true);
    EXPECT_EQ(ask(daemon, "EXIT"), "OK");
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_APP_EXIT_REQUEST), 0u);
    EXPECT_EQ(ask(daemon, "STOP_SVC"), "OK");
    ASSERT_TRUE(recorder.waitFor(EVT_APP_EXIT_REQUEST));
    EXPECT_FALSE(recorder.payloads<AppExitRequestPayload>(EVT_APP_EXIT_REQUEST)[0].confirm);
}

TEST(IPCDispatcher, AddedCommandsRunOnTheMainThreadWithTheRequestsParts) {
    FakeApplication app;
    DispatcherOnly server(&app, false);
    bool onMain = false;
    SyncClass* sync = nullptr;
    // The added command returns its three arguments joined by "|", so the reply shows how the
    // request was cut.
    server.addCommand("JOIN ARGS", [&](const IPCServer::Request& r) -> wxString {
        onMain = wxThread::IsMain();
        sync = r.sync;
        return r.args[0] + "|" + r.args[1] + "|" + r.args[2];
    });
    // The word is matched case-insensitively, arguments keep their case and are trimmed, and the
    // fourth argument "d" is dropped, giving "a|B|c".
    EXPECT_EQ(ask(server, "join args, a ,B,c , d"), "a|B|c");
    EXPECT_TRUE(onMain);
    EXPECT_NE(sync, nullptr);
    // Access 0 never reaches an added command.
    EXPECT_EQ(ask(server, "JOIN ARGS", IPCServer::ACCESS_NONE), "ERROR: Invalid access for action");
}

// The server is constructed after these bindings; both records must still reach the earlier
// handlers, so the server must not consume them.
TEST(IPCDispatcher, DeviceAndGroupRecordsPassOnToEarlierHandlers) {
    FakeApplication app;
    int seen = 0;
    BusBindings earlier;  // bound first, like the model, so it runs after the server
    earlier.bind(EVT_DEVICE_CHANGED, [&](wxThreadEvent&) { ++seen; });
    earlier.bind(EVT_GROUP_CHANGED, [&](wxThreadEvent&) { ++seen; });
    DispatcherOnly server(&app, false);
    postMessage(EVT_DEVICE_CHANGED);
    postMessage(EVT_GROUP_CHANGED);
    EXPECT_TRUE(pumpUntil([&] { return seen == 2; }));
}

TEST(IPCDispatcher, StopAnswersWaitingRequestsAndRefusesLaterOnes) {
    FakeApplication app;
    DispatcherOnly server(&app, false);
    wxString reply;
    // No pump runs on this thread, so the request stays queued and the worker stays blocked inside
    // processRequest.
    std::thread worker([&] { reply = server.processRequest("VERSION", IPCServer::ACCESS_FULL); });
    // The request is queued for the main thread, which does not run it.
    ASSERT_TRUE(waitUntil([&] { return server.pendingRequestCount() == 1; }));
    server.stop();
    worker.join();
    EXPECT_EQ(reply, IPCServer::STOPPING_REPLY);
    EXPECT_EQ(server.pendingRequestCount(), 0u);
    pumpPending();  // the queued message finds no handler and is dropped

    // Even with messages pumped, a stopped server answers STOPPING_REPLY instead of the version.
    EXPECT_EQ(whilePumping<wxString>(
                  [&] { return server.processRequest("VERSION", IPCServer::ACCESS_FULL); }),
              IPCServer::STOPPING_REPLY);
}

}  // namespace
