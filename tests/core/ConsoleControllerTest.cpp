/*
 * Drives a ConsoleController through posted messages and direct calls, with a fake application and
 * a captured log. Message boxes must become single log records, and one hub's flood of boxes is
 * cut down by the line limiter. Refresh must reach the lookup side, and questions and pass phrase
 * requests are answered at once without a user.
 */
#include <gtest/gtest.h>

#include "core/ConsoleController.h"
#include "core/HubLineLimiter.h"
#include "core/LogHubLine.h"
#include "core/TextCut.h"
#include "core/records/LookupStateControlEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/support/BusHarness.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"

using namespace testing_support;

namespace {

TEST(ConsoleController, MessageBoxesBecomeOneLogLineOfTheirWeightWithTheTextKept) {
    FakeApplication app;
    ConsoleController controller("", &app, false);
    struct Case {
        int id;
        long style;
        wxLogLevel level;
    };
    // Format characters stay as they are; a line break (a hub's notice can
    // hold any) and other control characters must not split the record.
    const wxString text = "100% of %s done, %d left\nforged line\x1b[2J";
    // The newline becomes a space and the escape character becomes "?", so the record stays one
    // line. "%s" and "%d" come through unformatted, which shows the text is never used as a
    // format.
    const wxString logged = "100% of %s done, %d left forged line?[2J";
    // Each style gives its log level whichever of the two box messages carries it.
    for (const Case& c : {Case{EVT_DISPLAY_SINGLE_MESSAGE_BOX, 516, wxLOG_Error},
                          Case{EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, 516, wxLOG_Error},
                          Case{EVT_DISPLAY_SINGLE_MESSAGE_BOX, 260, wxLOG_Warning},
                          Case{EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, 2052, wxLOG_Message},
                          Case{EVT_DISPLAY_SINGLE_MESSAGE_BOX, 0, wxLOG_Message}}) {
        // A fresh capture for each case, so the size check sees only this box's record.
        LogCapture log;
        postMessage(c.id, MessageBoxEvent(text, c.style));
        // Posted messages wait in the queue, so they must be pumped before the log is read.
        pumpPending();
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u) << log.text();
        EXPECT_EQ(records[0].level, c.level) << c.style;
        EXPECT_EQ(records[0].text, logged);
    }

    // A text longer than a box shows is cut as the window cuts it.
    {
        LogCapture log;
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX,
                    MessageBoxEvent(wxString('x', kBoxTextLimit + 1000), 2052));
        pumpPending();
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        // The expected text is the cut of only limit + 1 characters, so the output must not depend
        // on how far past the limit the text runs.
        EXPECT_EQ(records[0].text, cutText(wxString('x', kBoxTextLimit + 1), kBoxTextLimit));
    }

    // After stop, boxes are no longer turned into log lines.
    controller.stop();
    LogCapture log;
    postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent("after stop", 516));
    pumpPending();
    EXPECT_FALSE(log.contains("after stop"));
}

// A hub can send boxes without end: its messages and notices together are
// logged a few times a period, then counted in one line.
TEST(ConsoleController, BoxesOfAHubAreLoggedAFewTimesAPeriodThenCounted) {
    FakeApplication app;
    ConsoleController controller("", &app, false);
    HubLineLimiter limiter;
    setHubLineLimiter(&limiter);
    const HubLineSource hub{4, "Flood Hub (10.0.0.4:18574)"};
    // With the expected counts, the 14 hub boxes of 7 rounds split into 5 logged lines (3
    // messages, 2 notices) and 9 counted ones (4 messages, 5 notices). That gives kLinesPerHub + 2
    // = 7.
    const int boxes = int(HubLineLimiter::kLinesPerHub) + 2;
    LogCapture log;
    for (int i = 0; i < boxes; ++i) {
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent("message", 2052, hub));
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent("notice", 2052, hub));
        // Boxes of no hub are all logged.
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent("own", 2052));
    }
    pumpPending();
    // The count line is written now and the limiter unset while this local limiter still lives.
    limiter.writeCounts(true);
    setHubLineLimiter(nullptr);
    size_t messages = 0;
    size_t notices = 0;
    size_t own = 0;
    for (const LogCapture::Record& r : log.records()) {
        messages += r.text == "message";
        notices += r.text == "notice";
        own += r.text == "own";
    }
    EXPECT_EQ(messages, 3u);
    EXPECT_EQ(notices, 2u);
    // Boxes without a hub source bypass the limiter, so there is one per round.
    EXPECT_EQ(own, size_t(boxes));
    EXPECT_TRUE(log.contains(wxLOG_Warning,
                             " 9 more lines (4 messages, 5 notices) like this from hub Flood Hub "
                             "(10.0.0.4:18574) in the last minute"))
        << log.text();
    controller.stop();
}

TEST(ConsoleController, RefreshAsksEveryFinderAndMarksTheConnectionsCleared) {
    FakeApplication app;
    ConsoleController controller("", &app, false);
    MessageRecorder recorder({EVT_LOOKUP_STATE_CONTROL});
    postMessage(EVT_REFRESH);
    // Blocks until the lookup control message arrives, so the refresh has been handled before the
    // checks.
    ASSERT_TRUE(recorder.waitFor(EVT_LOOKUP_STATE_CONTROL));
    const auto control = recorder.payloads<LookupStateControlEvent>(EVT_LOOKUP_STATE_CONTROL);
    ASSERT_EQ(control.size(), 1u);
    // Exactly one request goes out, with an empty service name and the refresh command.
    EXPECT_EQ(control[0].serviceName, "");
    EXPECT_EQ(control[0].command, LOOKUP_REFRESH);
    EXPECT_TRUE(app.clearConnections);
}

TEST(ConsoleController, QuestionsAreLoggedAndAnsweredYes) {
    FakeApplication app;
    ConsoleController controller("", &app, false);
    LogCapture log;
    // The question is answered yes at once, and the "%" is logged as typed.
    EXPECT_EQ(controller.askQuestion("Quit at 100%?", wxICON_WARNING | wxYES_NO), wxYES);
    EXPECT_TRUE(
        log.contains(wxLOG_Message,
                     "Quit at 100%? -> defaulting to YES because Manager is running as a service"));
}

// A worker waiting for the client key's pass phrase is answered at once,
// with nothing, and the log says why.
TEST(ConsoleController, PassPhraseRequestsAreLoggedAndGetNoAnswer) {
    FakeApplication app;
    ConsoleController controller("", &app, false);
    LogCapture log;
    // A marker value that shows whether the controller writes to the answer at all.
    wxString answer = "untouched";
    EXPECT_FALSE(controller.askPassword("Enter the SSL certificate password:", &answer));
    EXPECT_EQ(answer, "untouched");
    EXPECT_TRUE(log.contains(wxLOG_Message,
                             "Enter the SSL certificate password: -> no password given because "
                             "Manager is running as a service"));
}

}  // namespace
