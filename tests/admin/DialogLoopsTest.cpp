// A script that reopens its dialogs as fast as the user refuses them: the
// user is asked whether to stop it, Yes stops it with a box that says so
// and the dialog it was opening never shows; No lets it go on. A script
// that opens a dialog while the program is ending is stopped unasked.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/records/MessageBoxEvent.h"
#include "tests/admin/AdminRunFixture.h"

using namespace testing_support;
using namespace admintest;

namespace {

const char* const kQuestion =
    "The administration script of hub keeps opening dialogs. Stop the script?";

ExpectedModal refuse(const std::string& kind) {
    if (kind == "question")
        return expectMessageBox(wxID_NO);
    if (kind == "prompt")
        return expectModal<wxTextEntryDialog>([](wxTextEntryDialog&) { return wxID_CANCEL; });
    return expectModal<wxFileDialog>([](wxFileDialog&) { return wxID_CANCEL; });
}

class DialogLoopsTest : public AdminRunTest {
protected:
    void TearDown() override {
        settings.setExiting(false);
        AdminRunTest::TearDown();
    }
};

// At set-up, before the administration dialog shows: two refusals, then
// Yes to the question ends the run.
TEST_F(DialogLoopsTest, YesToTheQuestionStopsALoopOfEachKindOfDialog) {
    const struct {
        const char* kind;
        const char* loop;
    } rows[] = {
        {"question", R"(while (true) { YesNoMsgBox("Again?") })"},
        {"prompt", R"(while (true) { GetTextInput("Again?", "") })"},
        {"file", R"(while (true) { SelectFileForOpen("*.txt") })"},
        {"file", R"(while (true) { SelectFileForSave("x.txt", "*.txt") })"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loop);
        MessageRecorder boxes{{EVT_DISPLAY_SINGLE_MESSAGE_BOX}};
        wxString asked;
        // The question as the user sees it (build/test/screenshots).
        ExpectedModal question =
            expectModalShown<wxMessageDialogBase>([&asked](wxMessageDialogBase& box) {
                asked = box.GetMessage();
                saveScreenshot(&box, "dialog-loop-question");
                return wxID_YES;
            });
        question.description = "the question whether to stop the script";
        {
            ModalExpectations modals{typePassword("secret"), refuse(row.kind), refuse(row.kind),
                                     question};
            runScript(row.loop);
        }
        EXPECT_EQ(asked, kQuestion);
        ASSERT_TRUE(boxes.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
        EXPECT_EQ(boxes.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX)[0].message,
                  "The hub's administration script was stopped: you chose to stop it, as it "
                  "kept opening dialogs");
        EXPECT_TRUE(logs.contains(wxLOG_Error,
                                  "scriptDialogSetup caught script exception Error: "
                                  "\"the script was stopped by the user\""))
            << logs.text();
    }
}

// In a callback, with the administration dialog open: No lets the loop go
// on (the question comes again two refusals later), and an exit asked for
// meanwhile stops it without a question or a box, and ends the dialog.
TEST_F(DialogLoopsTest, NoLetsTheScriptGoOnAndAnExitStopsItUnasked) {
    const auto exitDuring = [this](ExpectedModal modal) {
        const auto answer = modal.answer;
        modal.answer = [this, answer](wxDialog& dialog) {
            settings.setExiting(true);
            return answer(dialog);
        };
        return modal;
    };
    const struct {
        const char* name;
        std::vector<ExpectedModal> inCallback;
    } rows[] = {
        {"exit during the question",
         {refuse("prompt"), refuse("prompt"), expectMessageBox(wxID_NO), refuse("prompt"),
          refuse("prompt"), exitDuring(expectMessageBox(wxID_NO))}},
        {"exit during a prompt", {refuse("prompt"), exitDuring(refuse("prompt"))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageRecorder boxes{{EVT_DISPLAY_SINGLE_MESSAGE_BOX}};
        bool clicked = false;
        {
            ExpectedModal shown = expectModalShown<wxDialog>([&](wxDialog& dialog) {
                // One scope each, met in turn.
                std::vector<std::unique_ptr<ModalExpectations>> inCallback;
                for (const ExpectedModal& modal : row.inCallback) {
                    inCallback.push_back(std::make_unique<ModalExpectations>(
                        std::initializer_list<ExpectedModal>{modal}));
                }
                click(XRCCTRL(dialog, "button", wxButton));
                clicked = true;
                // The stop ended the dialog.
                EXPECT_FALSE(dialog.IsModal());
                return wxID_CANCEL;
            });
            ModalExpectations modals{typePassword("secret"), shown};
            runScript(R"(def buttonClicked(name) { while (true) { GetTextInput("Again?", "") } })");
        }
        EXPECT_TRUE(clicked);
        pumpPending();
        EXPECT_EQ(boxes.count(EVT_DISPLAY_SINGLE_MESSAGE_BOX), 0u);
        EXPECT_TRUE(logs.contains(wxLOG_Error,
                                  "buttonClicked (button) script failed, Error: \"the "
                                  "script was stopped: the program is ending\""))
            << logs.text();
        settings.setExiting(false);
    }
}

}  // namespace
