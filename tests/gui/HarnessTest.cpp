// The GUI harness itself: the main loop runs, modal dialogs are answered as
// expected and fail the test when nobody expected them, toolkit assertions
// fail the test, and screenshots show what the display shows.
#include <gtest/gtest-spi.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

class HarnessTest : public GuiTest {};

// A dialog of this program's own kind: OK ends it through the toolkit.
class TwoButtonDialog : public wxDialog {
public:
    // The standard ids let the toolkit's own button handling end ShowModal with that id, so
    // clicking OK returns wxID_OK without any handler of this class.
    explicit TwoButtonDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Two buttons") {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        ok = new wxButton(this, wxID_OK, "OK");
        sizer->Add(ok, 0, wxALL, 10);
        sizer->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 10);
        SetSizerAndFit(sizer);
    }
    // Kept so a test can click OK from inside the dialog's own modal loop.
    wxButton* ok;
};

// The timer's ticks come only while events are pumped, so reaching three inside pumpUntil shows
// that it runs the main loop.
TEST_F(HarnessTest, TimersRunInTheMainLoop) {
    wxTimer timer;
    int ticks = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(10);
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }));
    timer.Stop();
}

TEST_F(HarnessTest, ADialogNobodyExpectedFailsTheTestAndIsCancelled) {
    int answer = 0;
    // The unexpected box does not wait for a user: it is answered wxCANCEL, even though it only
    // offers Yes and No.
    EXPECT_NONFATAL_FAILURE(answer = wxMessageBox("Surprise", "Caption", wxYES_NO),
                            "A modal dialog nobody expected: wxMessageDialog");
    EXPECT_EQ(answer, wxCANCEL);

    TwoButtonDialog dialog(frame());
    int code = 0;
    // For a dialog of the program's own kind, the failure names its title in quotes.
    EXPECT_NONFATAL_FAILURE(code = dialog.ShowModal(), "\"Two buttons\"");
    EXPECT_EQ(code, wxID_CANCEL);
}

TEST_F(HarnessTest, ExpectedDialogsAreAnsweredInOrder) {
    wxString text;
    wxString caption;
    {
        // The expectations are met in list order, the message box first, then the dialog; the
        // dialog's lambda returns the code that ShowModal gives back.
        ModalExpectations modals{
            expectMessageBox(wxID_NO, &text, &caption),
            expectModal<TwoButtonDialog>([](TwoButtonDialog& d) {
                EXPECT_EQ(d.GetTitle(), "Two buttons");
                return wxID_OK;
            }),
        };
        EXPECT_EQ(wxMessageBox("Go on?", "Question", wxYES_NO), wxNO);
        TwoButtonDialog dialog(frame());
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(modals.remaining(), 0u);
    }
    // The pointers passed to expectMessageBox were filled with the box's text and caption, and
    // they still hold them after the expectations are gone.
    EXPECT_EQ(text, "Go on?");
    EXPECT_EQ(caption, "Question");
}

TEST_F(HarnessTest, AnExpectationNotMetOrTheWrongDialogFailsTheTest) {
    // An expectation left unmet is reported when the expectations leave scope, even though no
    // dialog was shown.
    EXPECT_NONFATAL_FAILURE({ ModalExpectations modals{expectMessageBox(wxID_OK)}; },
                            "Expected a message box, which never came");
    int code = 0;
    // The wrong kind of dialog both fails the test and is cancelled.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalExpectations modals{expectMessageBox(wxID_OK)};
            TwoButtonDialog dialog(frame());
            code = dialog.ShowModal();
        },
        "Expected a message box, but wxDialog \"Two buttons\" came");
    EXPECT_EQ(code, wxID_CANCEL);
}

TEST_F(HarnessTest, AnAnswerWhileShownRunsInsideTheDialogsOwnLoop) {
    TwoButtonDialog dialog(frame());
    wxString nestedText;
    wxString screenshot;
    // Unlike expectModal, the answer runs once the dialog is shown and modal, so nested boxes and
    // clicks happen inside its loop.
    ModalExpectations modals{
        expectModalShown<TwoButtonDialog>([&](TwoButtonDialog& d) {
            EXPECT_TRUE(d.IsModal());
            EXPECT_TRUE(d.IsShownOnScreen());
            screenshot = saveScreenshot(&d, "harness-modal-dialog");
            // A box opened from inside the dialog is the next expectation.
            wxMessageBox("Nested", "Caption", wxOK, &d);
            click(d.ok);  // ends it through the toolkit's own OK handling
            EXPECT_FALSE(d.IsModal());
            return wxID_CANCEL;  // not used: the dialog has ended already
        }),
        expectMessageBox(wxID_OK, &nestedText),
    };
    // The result is the id of the OK click, not the lambda's return value.
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(nestedText, "Nested");
    EXPECT_TRUE(wxFileName::FileExists(screenshot)) << screenshot;
}

TEST_F(HarnessTest, ToolkitAssertionsFailTheTest) {
    // A toolkit assertion becomes a nonfatal test failure that carries its message.
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("broken invariant"), "broken invariant");
}

TEST_F(HarnessTest, AScreenshotShowsTheWindowAsDrawn) {
    wxPanel* panel = new wxPanel(frame());
    panel->SetBackgroundColour(wxColour(10, 200, 30));
    // The size event lays out the frame, so its only child, the panel, fills the client area and
    // the middle pixel shows its colour.
    frame()->SendSizeEvent();
    const wxImage image = captureWindow(frame());
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), frame()->GetSize());
    const wxPoint middle(image.GetWidth() / 2, image.GetHeight() / 2);
    EXPECT_EQ(image.GetRed(middle.x, middle.y), 10);
    EXPECT_EQ(image.GetGreen(middle.x, middle.y), 200);
    EXPECT_EQ(image.GetBlue(middle.x, middle.y), 30);
    const wxString path = saveScreenshot(frame(), "harness-frame");
    ASSERT_FALSE(path.empty());
    wxImage written;
    // The saved file is a PNG whose size matches the capture.
    ASSERT_TRUE(written.LoadFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(written.GetSize(), image.GetSize());
}

}  // namespace
