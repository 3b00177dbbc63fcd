// The main frame: its placement, size and stay-on-top style from the
// settings and back into them, its title, its close button, and the start
// with and without a client id.

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "core/Bus.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// Whether a static text below the window shows exactly this label.
bool showsText(wxWindow* window, const wxString& text) {
    // A depth-first search over all descendants. dynamic_cast returns null for any child that is
    // not a static text, so only labels are compared, and only for an exact match.
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->GetLabel() == text)
            return true;
        if (showsText(child, text))
            return true;
    }
    return false;
}

class MainFrameTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A client id is stored so that start() does not prompt. The two prompt tests clear it
        // again before building.
        app = std::make_unique<FakeApplication>(wxString::FromUTF8(home.path()));
        app->configWriteString("/Settings/ClientId", "test-client");
    }

    void TearDown() override {
        if (window) {
            window->stop();
            window.reset();
        }
        settleWindows();
        app.reset();
        GuiTest::TearDown();
    }

    // Constructs the window without starting it. Tests that need the frame shown, moved or
    // prompted call start() themselves.
    GUIController& build() {
        window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
        EXPECT_TRUE(window->hasFrame());
        return *window;
    }

    // -99 is the default, so a key that was never written can be told apart from any stored value.
    long setting(const char* key) { return app->configReadLong(key, -99); }

    static wxPoint displayCentre(wxFrame* frame) {
        // When the frame lies on no display, GetFromWindow gives wxNOT_FOUND, and display 0 is
        // used instead. For example, a 1920x1080 display at the origin gives the centre (960,
        // 540).
        const int index = wxDisplay::GetFromWindow(frame);
        const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
        return wxPoint(area.x + area.width / 2, area.y + area.height / 2);
    }

    static void expectCentred(wxFrame* frame) {
        const wxRect rect = frame->GetRect();
        const wxPoint centre = displayCentre(frame);
        // Two pixels of tolerance absorb rounding when halving odd widths and heights.
        EXPECT_NEAR(rect.x + rect.width / 2, centre.x, 2) << rect.x << "," << rect.y;
        EXPECT_NEAR(rect.y + rect.height / 2, centre.y, 2) << rect.x << "," << rect.y;
    }

    TempDir home;
    std::unique_ptr<FakeApplication> app;
    std::unique_ptr<GUIController> window;
};

TEST_F(MainFrameTest, WithoutStoredPlacementTheFrameIsCentredAtItsMinimumSize) {
    wxFrame* frame = build().view().frame();
    EXPECT_EQ(frame->GetClientSize(), wxSize(640, 480));
    EXPECT_EQ(frame->GetMinSize(), wxSize(640, 480));
    expectCentred(frame);
    EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8("Varnexa\xC2\xAE Manager"));
    EXPECT_FALSE(frame->GetWindowStyleFlag() & wxSTAY_ON_TOP);
    EXPECT_EQ(window->view().status(0), "Working...");
    EXPECT_EQ(window->view().status(1), "No hub(s) found");
}

TEST_F(MainFrameTest, StoredPlacementSizeAndStayOnTopAreUsed) {
    // An expected x of -1 marks the case where the frame must be centred. A negative expected y
    // means y is not compared, because a stored -1 leaves the frame's own y.
    const struct {
        long x, y;
        wxPoint expected;  // (-1, -1): centred
    } cases[] = {
        {30, 40, {30, 40}},
        {50, -1, {50, -2}},      // y keeps the frame's current value
        {5000, 5000, {-1, -1}},  // on no display
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        app->configWriteInt("/General/MainFrameX", int(c.x), false);
        app->configWriteInt("/General/MainFrameY", int(c.y), false);
        app->configWriteInt("/General/MainFrameWidth", 700, false);
        app->configWriteInt("/General/MainFrameHeight", 300, false);
        app->configWriteBool("/General/AlwaysOnTop", true);
        // Created before build(), so any placement message logged while the frame is constructed
        // is captured.
        LogCapture log;
        wxFrame* frame = build().view().frame();
        // A height below the minimum is asked for; the minimum wins.
        EXPECT_EQ(frame->GetClientSize().GetWidth(), 700);
        EXPECT_GE(frame->GetSize().GetHeight(), 480);
        EXPECT_TRUE(frame->GetWindowStyleFlag() & wxSTAY_ON_TOP);
        wxMenuItem* onTop = frame->GetMenuBar()->FindItem(XRCID("menuAlwaysOnTop"));
        ASSERT_NE(onTop, nullptr);
        EXPECT_TRUE(onTop->IsChecked());
        if (c.expected.x == -1) {
            expectCentred(frame);
            EXPECT_TRUE(log.contains("Window off display, centering."));
        } else {
            EXPECT_EQ(frame->GetPosition().x, c.expected.x);
            if (c.expected.y >= 0) {
                EXPECT_EQ(frame->GetPosition().y, c.expected.y);
            }
            EXPECT_FALSE(log.contains("Window off display"));
        }
        // Each case builds a fresh window, so the old one is destroyed first and the next build
        // reads that case's settings.
        window->stop();
        window.reset();
        settleWindows();
    }
}

TEST_F(MainFrameTest, MovesAndSizesAreWrittenBack) {
    wxFrame* frame = build().view().frame();
    // The frame must be shown before it is moved, so the move and resize go through a live window.
    window->start();
    ASSERT_TRUE(waitShown(frame));
    frame->Move(wxPoint(60, 70));
    frame->SetClientSize(wxSize(720, 520));
    // The settings are written back as the frame's events are handled, so the loop pumps until all
    // four match. On failure it prints what was stored.
    EXPECT_TRUE(pumpUntil([&] {
        return setting("/General/MainFrameX") == 60 && setting("/General/MainFrameY") == 70 &&
               setting("/General/MainFrameWidth") == 720 &&
               setting("/General/MainFrameHeight") == 520;
    })) << setting("/General/MainFrameX")
        << "," << setting("/General/MainFrameY") << " " << setting("/General/MainFrameWidth") << "x"
        << setting("/General/MainFrameHeight");

    // The next window comes back where this one was.
    window->stop();
    window.reset();
    settleWindows();
    // A second window built from the written settings must come back at the same position and
    // client size.
    wxFrame* again = build().view().frame();
    EXPECT_EQ(again->GetPosition(), wxPoint(60, 70));
    EXPECT_EQ(again->GetClientSize(), wxSize(720, 520));
}

TEST_F(MainFrameTest, TheCloseButtonKeepsTheProgramRunning) {
    wxFrame* frame = build().view().frame();
    window->start();
    ASSERT_TRUE(waitShown(frame));
    MessageRecorder messages;
    // Close() returns false when the close handler vetoes it. The frame stays, and no exit request
    // is posted.
    EXPECT_FALSE(frame->Close());  // vetoed
    settleWindows();
    EXPECT_EQ(window->view().frame(), frame);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(messages.count(EVT_APP_EXIT_REQUEST), 0u);

    // Shown again on request.
    postMessage(EVT_SHOW_MAIN_WINDOW);
    pumpPending();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->IsIconized());
    postMessage(EVT_HIDE_MAIN_WINDOW);
    pumpPending();
    EXPECT_FALSE(frame->IsShown());
}

TEST_F(MainFrameTest, ServiceModeNamesItselfAndHasNoLatencyGraph) {
    app->serviceMode = true;
    wxFrame* frame = build().view().frame();
    EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8("Varnexa\xC2\xAE Manager - SERVICE MODE"));
    // In service mode the latency graph item is absent while other items remain, so removing it
    // must not take the whole menu bar with it.
    EXPECT_EQ(frame->GetMenuBar()->FindItem(XRCID("menuLatencyGraph")), nullptr);
    EXPECT_NE(frame->GetMenuBar()->FindItem(XRCID("menuSystemMessages")), nullptr);
}

TEST_F(MainFrameTest, WithoutAClientIdThePromptAsksUntilOneIsGivenAndShowsTheFrame) {
    app->configWriteString("/Settings/ClientId", "");
    // Even though the frame would start minimized, the prompt shows it. shownByPrompt records
    // that, and the frame stays shown afterwards.
    app->startMinimized = true;  // -g: a frame the prompt showed stays shown
    build();
    MessageRecorder messages;
    int asked = 0;
    {
        // The two handlers answer the first and second prompt in turn, within the scope of
        // start(). The test checks afterwards that both were used.
        ModalExpectations modals{
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& d) {
                ++asked;
                EXPECT_EQ(d.GetTitle(), "Varnexa Manager");
                EXPECT_TRUE(
                    showsText(&d, "Enter a unique Client ID for this user on this computer"));
                EXPECT_EQ(d.GetValue(), "");
                EXPECT_TRUE(window->view().frame()->IsShown());
                // Confirming an empty id does not store it; the prompt is simply shown again.
                return wxID_OK;  // empty: asked again
            }),
            expectModal<wxTextEntryDialog>([&](wxTextEntryDialog& d) {
                ++asked;
                // Leading and trailing spaces and punctuation are kept; the stored id equals this
                // text exactly.
                d.SetValue(" lab pc (2) ");
                return wxID_OK;
            }),
        };
        window->start();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(app->configReadString("/Settings/ClientId", "none"), " lab pc (2) ");
    // EVT_REFRESH follows only a stored id. After a cancel it must not appear.
    EXPECT_TRUE(messages.waitFor(EVT_REFRESH));
    EXPECT_EQ(messages.count(EVT_APP_EXIT_REQUEST), 0u);
    EXPECT_TRUE(window->view().shownByPrompt());
    EXPECT_TRUE(window->view().frame()->IsShown());
    EXPECT_FALSE(window->view().frame()->IsIconized());
}

TEST_F(MainFrameTest, CancellingTheClientIdPromptAsksToExitAndWritesNothing) {
    app->configWriteString("/Settings/ClientId", "");
    app->serviceMode = true;
    build();
    MessageRecorder messages;
    {
        ModalExpectations modals{expectModal<wxTextEntryDialog>([](wxTextEntryDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Varnexa Manager - SERVICE MODE");
            EXPECT_TRUE(
                showsText(&d, "Enter a unique Client ID for the Varnexa service on this computer"));
            d.SetValue("typed but cancelled");
            // Cancelling discards the typed text: the stored id stays empty, and an exit request
            // with confirm set is posted instead.
            return wxID_CANCEL;
        })};
        window->start();
    }
    ASSERT_TRUE(messages.waitFor(EVT_APP_EXIT_REQUEST));
    EXPECT_TRUE(messages.payloads<AppExitRequestPayload>(EVT_APP_EXIT_REQUEST)[0].confirm);
    EXPECT_EQ(app->configReadString("/Settings/ClientId", "none"), "");
    EXPECT_TRUE(messages.count(EVT_REFRESH) == 0);
}

}  // namespace
