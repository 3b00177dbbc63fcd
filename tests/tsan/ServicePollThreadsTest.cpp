// The service front-end's poll thread against the main thread: the poll
// posts the records of changing client-state answers while the main thread
// handles them and forwards the window's requests, then the service is lost
// and the poll hands its message and the exit to the main thread. Run under
// ThreadSanitizer (make tsan) as well as in the ordinary suite.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "control/ServiceApplication.h"
#include "core/Controller.h"
#include "core/payloads/QualifiedAddressPayload.h"
#include "core/records/DeviceEvent.h"
#include "tests/support/BusHarness.h"

using namespace testing_support;

namespace {

class NoWindow : public Controller {
public:
    using Controller::Controller;
    void start() override {}
    void stop() override {}
    int askQuestion(const wxString&, long) override { return 0; }
    bool askPassword(const wxString&, wxString*) override { return false; }
};

// The client state after `n` polls: one hub whose device changes state each time.
std::string stateAfter(int n) {
    return "<state>\n    <server>\n        <connection connectionId=\"1\" state=\"1\"/>\n"
           "        <device connectionId=\"1\" address=\"5\" group=\"1\" state=\"" +
           std::to_string(1 + n % 2) + "\"/>\n    </server>\n</state>\n";
}

TEST(ServicePollThreads, RecordsAndTheLostServiceReachTheMainThreadOnly) {
    constexpr int kAnswers = 4;
    std::atomic<int> polls{0};
    std::atomic<int> forwarded{0};
    int shown = 0;
    bool ended = false;

    ServiceApplication::Hooks hooks;
    hooks.send = [&forwarded](const wxString& request) -> Result<wxString> {
        if (request.StartsWith("EVT,"))
            ++forwarded;
        return wxString("OK");
    };
    hooks.sendPoll = [&polls](const wxString&, int) -> Result<wxString> {
        const int n = polls++;
        if (n >= kAnswers)
            return Failure("gone");
        return wxString::FromUTF8(stateAfter(n).c_str());
    };
    hooks.makeWindowController = [](const wxString& target, Application* app, bool admin) {
        return std::unique_ptr<Controller>(std::make_unique<NoWindow>(target, app, admin));
    };
    hooks.showMessage = [&shown](const wxString&, long) { ++shown; };
    hooks.endApplication = [&ended] { ended = true; };

    MessageRecorder recorder({EVT_DEVICE_CHANGED});
    ServiceApplication front(hooks);
    ASSERT_TRUE(front.start());
    QualifiedAddressPayload use;
    use.address = 5;
    use.connectionId = 1;
    ASSERT_TRUE(pumpUntil([&] {
        // The window asks for work while the poll runs.
        if (forwarded < 50)
            postMessage(EVT_USE_DEVICE, use);
        return ended;
    }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(polls.load(), kAnswers + 1);
    EXPECT_EQ(recorder.count(EVT_DEVICE_CHANGED), static_cast<size_t>(kAnswers));
    EXPECT_GT(forwarded.load(), 0);
    EXPECT_TRUE(front.isExiting());
}

}  // namespace
