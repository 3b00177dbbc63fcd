// Remote execution end to end: the script's requests reach a simulated hub
// through a real hub connection, enciphered under the administrator
// password; the hub's answers come back into the script function they name.
// Answers that are malformed, come from another hub or name something that
// is not a plain identifier are dropped; answers that come while a callback
// is under way wait for it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <chrono>
#include <string>
#include <vector>

#include "admin/WaitingAnswers.h"
#include "core/records/EncryptedRequest.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/HubLinks.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/simhub/SimHubAdmin.h"
#include "tests/support/simhub/SimHubMessages.h"

using namespace testing_support;
using namespace admin_test;

namespace {

const char* const kScript = R"(
RemoteExec("hello")
def buttonClicked(name) {
    if (name == "applyButton") {
        RemoteExec("get-status", "statusArrived", "from " + name)
    } else {
        SetAdminPassword("n3w password")
        RemoteExec("after-change", "statusArrived")
    }
}
def statusArrived(result) { SetValue(TextCtrl("statusText"), wxString(result)) }
def statusArrived(result, data) {
    SetValue(TextCtrl("statusText"), wxString(result + " / " + data))
}
)";

class RemoteExecTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        simhub::SimHubOptions options = adminHubOptions("0ld password", 1);
        options.admin.results = {{"get-status", "running"}, {"after-change", "changed"}};
        std::string error;
        hub = simhub::SimulatedHub::start(options, &error);
        ASSERT_TRUE(hub) << error;
        ASSERT_TRUE(links.connect(*hub, kConnectionId));
    }
    void TearDown() override {
        // The connections go before the hubs, while the main loop still runs.
        links_.reset();
        AdminTest::TearDown();
    }

    // An answer as the hub enciphers it, sent by `from` unasked.
    static void sendAnswer(simhub::SimulatedHub& from, const std::string& password,
                           const std::string& plain) {
        from.sendToAll(simhub::buildRemoteExecResponse(
                           simhub::encipherAdmin(simhub::adminKey(password), plain))
                           .get());
    }
    static std::string status(wxDialog& d) {
        return findControl<wxTextCtrl>(d, "statusText")->GetValue().utf8_string();
    }

    static constexpr uint16_t kConnectionId = 7;
    TempDir home;
    FakeApplication app{home.path()};
    std::unique_ptr<HubLinks> links_ = std::make_unique<HubLinks>(&app);
    HubLinks& links = *links_;
    std::unique_ptr<simhub::SimulatedHub> hub;
};

TEST_F(RemoteExecTest, RequestsReachTheHubAndAnswersReachTheNamedFunction) {
    MessageRecorder recorder{{EVT_REMOTE_EXEC_REQUEST, EVT_SET_ADMIN_PASSWORD}};
    std::string afterAnswer;
    std::string afterPasswordChange;
    runAdministration(
        makePackage("0ld password", kScript), "0ld password",
        [&](wxDialog& d) {
            click(findControl<wxButton>(d, "applyButton"));
            EXPECT_TRUE(pumpUntil([&] { return status(d) != "waiting"; }));
            afterAnswer = status(d);
            click(findControl<wxButton>(d, "wxID_CANCEL"));
            EXPECT_TRUE(pumpUntil([&] { return status(d) != afterAnswer; }));
            afterPasswordChange = status(d);
        },
        kConnectionId);

    EXPECT_EQ(afterAnswer, "running / from applyButton");
    EXPECT_EQ(afterPasswordChange, "changed");
    const std::vector<std::string> expectedLog = {
        "exec hello  ",
        "exec get-status statusArrived from applyButton",
        "password n3w password",
        "exec after-change statusArrived ",
    };
    EXPECT_EQ(hub->administration().log(), expectedLog);
    // Every request carries the run's connection; a record is its header
    // and its three strings, no more.
    for (const auto& request : recorder.payloads<EncryptedRequest>(EVT_REMOTE_EXEC_REQUEST))
        EXPECT_EQ(request.connectionId, kConnectionId);
    const auto sent = hub->received(MSG_REMOTE_EXEC);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), PROTOCOL_HEADER_SIZE + 12 + 5);
    const auto passwords = recorder.payloads<EncryptedRequest>(EVT_SET_ADMIN_PASSWORD);
    ASSERT_EQ(passwords.size(), 1u);
    EXPECT_EQ(passwords[0].size(), std::string("n3w password").size() + 1);
    EXPECT_EQ(passwords[0].connectionId, kConnectionId);
}

TEST_F(RemoteExecTest, MalformedForeignAndUnsafeAnswersAreDropped) {
    simhub::SimHubOptions otherOptions = adminHubOptions("0ld password", 2);
    std::string error;
    auto otherHub = simhub::SimulatedHub::start(otherOptions, &error);
    ASSERT_TRUE(otherHub) << error;
    ASSERT_TRUE(links.connect(*otherHub, 8));

    const auto answer = [](const std::string& result, const std::string& callback) {
        return simhub::adminRecordBytes({result, callback, ""});
    };
    std::string header = answer("", "");
    header[0] = '\x40';  // a result of 64 bytes that are not there
    LogCapture log;
    std::vector<std::string> seen;
    runAdministration(
        makePackage("0ld password", kScript), "0ld password",
        [&](wxDialog& d) {
            sendAnswer(*hub, "0ld password", header + "statusArrived");
            sendAnswer(*hub, "0ld password", "short");
            EXPECT_TRUE(pumpUntil([&] { return log.contains("dropped an answer of 5 bytes"); }));
            sendAnswer(*otherHub, "0ld password", answer("foreign", "statusArrived"));
            EXPECT_TRUE(pumpUntil([&] { return log.contains("another hub connection"); }));
            // Text that would do something if it were evaluated.
            sendAnswer(*hub, "0ld password", answer("x", "statusArrived(\"evaluated\")"));
            EXPECT_TRUE(pumpUntil([&] { return log.contains("script failed"); }));
            seen.push_back(status(d));
            sendAnswer(*hub, "0ld password", answer("own", "statusArrived"));
            EXPECT_TRUE(pumpUntil([&] { return status(d) == "own"; }));
        },
        kConnectionId);

    // Nothing before the answer of the run's own hub changed the dialog.
    EXPECT_EQ(seen, std::vector<std::string>{"waiting"});
    EXPECT_TRUE(log.contains(wxLOG_Error, "handleRemoteExecResponse dropped a malformed answer"))
        << log.text();
    // (A name that is no identifier is not repeated in the log.)
    EXPECT_TRUE(log.contains(wxLOG_Error,
                             "handleRemoteExecResponse script failed, Error: "
                             "\"Can not find object: ?\""))
        << log.text();
}

// A hub answering every callback's request with the next one: each
// callback is short, and the chain once ran without end. The callbacks share
// the script's time per call instead; once that is spent the user is told as
// for any limit, the dialog ends and no callback runs any more.
TEST_F(RemoteExecTest, AChainOfAnswersSharesOneTimeBudget) {
    // Each callback's loop takes some milliseconds; a third of the budget
    // for each of the first three, on a loaded machine, is a hundred times
    // that. Time between the callbacks (the hub's round trip) is not the
    // script's.
    app.configWriteString("/Admin/ScriptMaxMilliseconds", "1000");
    const char* const chain = R"(
def buttonClicked(name) { RemoteExec("next", "step") }
def step(result) {
    var i = 0
    while (i < 5000) { ++i }
    RemoteExec("next", "step")
}
)";
    const std::string why =
        "Evaluation time budget of 1000 ms shared by successive calls exhausted";
    LogCapture log;
    MessageRecorder boxes{{EVT_DISPLAY_SINGLE_MESSAGE_BOX}};
    bool ended = false;
    std::size_t requestsAtStop = 0;
    std::size_t requestsLater = 0;
    runAdministration(
        makePackage("0ld password", chain), "0ld password",
        [&](wxDialog& d) {
            click(findControl<wxButton>(d, "applyButton"));
            // A chain without end never ends the dialog; one that shares the
            // budget does after a few hundred round trips with the hub,
            // which take long on a loaded machine.
            ended = pumpUntil([&] { return !d.IsModal(); }, std::chrono::seconds(90));
            requestsAtStop = hub->administration().log().size();
            // The answer to the last request may still come: it runs nothing.
            pumpFor(std::chrono::milliseconds(500));
            requestsLater = hub->administration().log().size();
        },
        kConnectionId);

    EXPECT_TRUE(ended);
    // Many callbacks ran, each within its own budget, before the shared one
    // was spent.
    EXPECT_GT(requestsAtStop, 3u);
    EXPECT_LE(requestsLater, requestsAtStop + 1);
    EXPECT_TRUE(
        log.contains(wxLOG_Error, "handleRemoteExecResponse script failed, Error: \"" + why))
        << log.text();
    ASSERT_TRUE(boxes.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
    EXPECT_EQ(boxes.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
              "The hub's administration script was stopped: Error: \"" + why + "\" ");
}

// Answers the hub sends unasked while a callback's prompt is open run
// neither inside that prompt nor inside the callback: they wait, and run in
// the order they came once it has returned, each opening its own prompt in
// turn. Beyond the bound the excess is dropped, with one log line.
TEST_F(RemoteExecTest, AnswersDuringACallbacksPromptWaitAndRunInOrderAfterIt) {
    const char* const prompting = R"(
global asked = 0
def ask(r) {
    asked += 1
    if (asked <= 3) { GetTextInput("Answer " + r, "") }
    Log("answer " + r)
}
)";
    const std::size_t sentDuringPrompt = WaitingAnswers::kMaxAnswers + 6;
    const auto ask = [](std::size_t n) {
        return simhub::adminRecordBytes({std::to_string(n), "ask", ""});
    };
    const auto answerLines = [](const LogCapture& log) {
        std::vector<std::string> lines;
        for (const LogCapture::Record& r : log.records()) {
            if (r.text.StartsWith("answer "))
                lines.push_back(r.text.utf8_string());
        }
        return lines;
    };
    LogCapture log;
    std::vector<std::string> ranDuringPrompt{"(prompt never opened)"};
    runAdministration(
        makePackage("0ld password", prompting), "0ld password",
        [&](wxDialog&) {
            // Bound after the run's handler, so it sees each answer first.
            MessageRecorder arrived{{EVT_REMOTE_EXEC_RESPONSE}};
            ModalExpectations prompts{
                expectModalShown<wxTextEntryDialog>([&](wxTextEntryDialog&) {
                    for (std::size_t n = 2; n <= sentDuringPrompt + 1; ++n)
                        sendAnswer(*hub, "0ld password", ask(n));
                    EXPECT_TRUE(arrived.waitFor(EVT_REMOTE_EXEC_RESPONSE, sentDuringPrompt + 1));
                    ranDuringPrompt = answerLines(log);
                    return wxID_CANCEL;
                }),
                // The two that wait with prompts, one after the other.
                expectModal<wxTextEntryDialog>([](wxTextEntryDialog&) { return wxID_OK; }),
                expectModal<wxTextEntryDialog>([](wxTextEntryDialog&) { return wxID_OK; }),
            };
            sendAnswer(*hub, "0ld password", ask(1));
            EXPECT_TRUE(pumpUntil([&] {
                return answerLines(log).size() >= WaitingAnswers::kMaxAnswers + 1;
            })) << log.text();
        },
        kConnectionId);

    EXPECT_EQ(ranDuringPrompt, std::vector<std::string>{});
    std::vector<std::string> expected;
    for (std::size_t n = 1; n <= WaitingAnswers::kMaxAnswers + 1; ++n)
        expected.push_back("answer " + std::to_string(n));
    EXPECT_EQ(answerLines(log), expected);
    std::size_t dropLines = 0;
    for (const LogCapture::Record& r : log.records())
        dropLines += r.text.StartsWith("handleRemoteExecResponse dropped an answer:") ? 1 : 0;
    EXPECT_EQ(dropLines, 1u) << log.text();
}

}  // namespace
