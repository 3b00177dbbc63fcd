// The hub's dialog's controls call the script's callbacks by name, with the
// control's name and what the control says, and the toolkit's own handling
// of the event does not take place.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>

#include "core/records/MessageBoxEvent.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace testing_support;
using namespace admin_test;

namespace {

const char* const kCallbacks = R"(
def buttonClicked(name) { Log("buttonClicked " + name) }
def radioButtonClicked(name) { Log("radioButtonClicked " + name) }
def choiceSelected(name, item) { Log("choiceSelected " + name + " " + item) }
def checkClicked(name, checked) { Log("checkClicked " + name + " " + to_string(checked)) }
)";

using ControlWiringTest = AdminTest;

TEST_F(ControlWiringTest, EachKindOfControlCallsItsCallbackWithThePartsArguments) {
    LogCapture log;
    bool stillOpen = false;
    runAdministration(makePackage("pw", kCallbacks), "pw", [&](wxDialog& d) {
        click(findControl<wxButton>(d, "applyButton"));
        // A standard identifier does not close the dialog by itself.
        click(findControl<wxButton>(d, "wxID_CANCEL"));
        sendControlEvent(findControl<wxRadioButton>(d, "radioB"), wxEVT_RADIOBUTTON, 1);
        findControl<wxChoice>(d, "modeChoice")->SetSelection(1);
        sendControlEvent(findControl<wxChoice>(d, "modeChoice"), wxEVT_CHOICE, 1, "slow");
        sendControlEvent(findControl<wxCheckBox>(d, "enableCheck"), wxEVT_CHECKBOX, 1);
        sendControlEvent(findControl<wxCheckBox>(d, "enableCheck"), wxEVT_CHECKBOX, 0);
        pumpPending();
        stillOpen = d.IsModal();
    });
    const char* const expected[] = {
        "buttonClicked applyButton",     "buttonClicked wxID_CANCEL",
        "radioButtonClicked radioB",     "choiceSelected modeChoice slow",
        "checkClicked enableCheck true", "checkClicked enableCheck false",
    };
    std::vector<wxString> logged;
    for (const auto& record : log.records()) {
        if (record.level == wxLOG_Message)
            logged.push_back(record.text);
    }
    ASSERT_EQ(logged.size(), std::size(expected)) << log.text();
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i], expected[i]);
    EXPECT_TRUE(stillOpen);
}

// A script without the callback, or whose callback fails, is logged at each
// event with the handler's text; the dialog stays open.
TEST_F(ControlWiringTest, FailingCallbacksAreLoggedAndTheDialogStaysOpen) {
    const char* const script = R"(
def checkClicked(name) { }
def choiceSelected(name, item) { throw("no " + item) }
def radioButtonClicked(name) { var x = 1; x = "text" }
)";
    LogCapture log;
    bool stillOpen = false;
    runAdministration(makePackage("pw", script), "pw", [&](wxDialog& d) {
        click(findControl<wxButton>(d, "applyButton"));
        click(findControl<wxButton>(d, "applyButton"));
        sendControlEvent(findControl<wxCheckBox>(d, "enableCheck"), wxEVT_CHECKBOX, 1);
        sendControlEvent(findControl<wxChoice>(d, "modeChoice"), wxEVT_CHOICE, 0, "fast");
        sendControlEvent(findControl<wxRadioButton>(d, "radioA"), wxEVT_RADIOBUTTON, 1);
        pumpPending();
        stillOpen = d.IsModal();
    });
    std::vector<wxString> errors;
    for (const auto& record : log.records()) {
        if (record.level == wxLOG_Error)
            errors.push_back(record.text);
    }
    ASSERT_EQ(errors.size(), 5u) << log.text();
    EXPECT_EQ(errors[0],
              "buttonClicked (applyButton) script failed, Error: \"Can not find object: "
              "buttonClicked\" ");
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_TRUE(errors[2].StartsWith("checkClicked(enableCheck, 1) script failed, ")) << errors[2];
    EXPECT_EQ(errors[3], "choiceSelected(modeChoice, fast) script failed, no fast");
    EXPECT_TRUE(errors[4].StartsWith("radioButtonClicked(radioA) script failed, Error: "))
        << errors[4];
    EXPECT_TRUE(stillOpen);
}

// A callback stopped by one of the engine's limits ends the run: what the
// script was doing is unknown, so its dialog goes, with a message to the user.
TEST_F(ControlWiringTest, ARunawayCallbackEndsTheRunWithALogAndAMessage) {
    TempDir home;
    FakeApplication settings(home.path());
    settings.configWriteString("/Admin/ScriptMaxSteps", "200000");
    settings.configWriteString("/Admin/ScriptMaxCallDepth", "300");
    const char* const script = R"(
def deeper(n) { deeper(n + 1) }
def buttonClicked(name) { while (true) { } }
def radioButtonClicked(name) { deeper(0) }
)";
    const struct {
        std::function<void(wxDialog&)> event;
        const char* logged;
    } cases[] = {
        {[](wxDialog& d) { click(findControl<wxButton>(d, "applyButton")); },
         "buttonClicked (applyButton) script failed, Error: \"Evaluation step budget"},
        {[](wxDialog& d) {
             sendControlEvent(findControl<wxRadioButton>(d, "radioA"), wxEVT_RADIOBUTTON, 1);
         },
         "radioButtonClicked(radioA) script failed, Error: \"Call depth limit of 300"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        MessageRecorder recorder{{EVT_DISPLAY_SINGLE_MESSAGE_BOX}};
        bool ended = false;
        runAdministration(makePackage("pw", script), "pw", [&](wxDialog& d) {
            c.event(d);
            ended = !d.IsModal();
        });
        EXPECT_TRUE(ended) << c.logged;
        EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << log.text();
        ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX)) << c.logged;
        const auto box = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0];
        EXPECT_TRUE(box.message.StartsWith("The hub's administration script was stopped: "))
            << box.message;
        EXPECT_EQ(box.style, 516);
    }
}

}  // namespace
