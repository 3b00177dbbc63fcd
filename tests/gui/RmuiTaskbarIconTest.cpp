// The tray icon without a tray (the test display has none): its menu, the
// messages its commands post, and the animation's frames and timer.
#include <wx/menu.h>
#include <wx/taskbar.h>

#include <vector>

#include "core/Language.h"
#include "core/records/AppExitRequestPayload.h"
#include "gui/RmuiTaskbarIcon.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// resetAnimationCounters is static, so the count of animations played is shared by every icon;
// resetting it before each test makes that test's first startAnimation play the long first
// animation, whatever ran before.
class RmuiTaskbarIconTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        RmuiTaskbarIcon::resetAnimationCounters();
    }

    // One tick of the animation timer, delivered as the timer delivers it.
    static void tick(RmuiTaskbarIcon& icon) {
        // The timer is never started: it only serves as the event's source, and the icon handles
        // the event as if its own timer had fired.
        wxTimer timer;
        wxTimerEvent event(timer);
        icon.ProcessEvent(event);
    }

    // Ticks until the animation stops; the frames shown, in order.
    static std::vector<int> runAnimation(RmuiTaskbarIcon& icon) {
        std::vector<int> shown;
        // The cap of 100 frames ends the loop if an animation never stops; the longest one
        // expected here, five passes of 7 frames, is 35.
        while (icon.isAnimating() && shown.size() < 100) {
            tick(icon);
            shown.push_back(icon.shownFrame());
        }
        return shown;
    }

    // One pass shows frames 1 to 6 and then comes back to frame 0, so passes(5) is 35 frames and
    // ends on 0.
    static std::vector<int> passes(int count) {
        std::vector<int> frames;
        for (int i = 0; i < count; ++i)
            frames.insert(frames.end(), {1, 2, 3, 4, 5, 6, 0});
        return frames;
    }
};

TEST_F(RmuiTaskbarIconTest, ThisDisplayHasNoTraySoNoIconIsMade) {
    // The test display has no tray, so createIfAvailable gives null; the other tests therefore
    // build the icon directly.
    ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
    EXPECT_EQ(RmuiTaskbarIcon::createIfAvailable(), nullptr);
}

TEST_F(RmuiTaskbarIconTest, ItsMenuShowsTheWindowOrEndsTheProgram) {
    RmuiTaskbarIcon icon;
    // The caller holds the returned menu in a unique_ptr, which frees it at the end of the test.
    std::unique_ptr<wxMenu> menu(icon.CreatePopupMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    const wxMenuItem* show = menu->FindItemByPosition(0);
    EXPECT_EQ(show->GetId(), RmuiTaskbarIcon::kShowMenuId);
    EXPECT_EQ(show->GetItemLabelText(), "Show");
    EXPECT_EQ(show->GetHelp(), "Show the Main Screen");
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    const wxMenuItem* exit = menu->FindItemByPosition(2);
    EXPECT_EQ(exit->GetId(), RmuiTaskbarIcon::kExitMenuId);
    EXPECT_EQ(exit->GetItemLabelText(), "Exit");
    EXPECT_EQ(exit->GetHelp(), "Exit this application");

    // Built anew each time, in the language of the moment.
    setLanguage("FR-FR");
    std::unique_ptr<wxMenu> french(icon.CreatePopupMenu());
    EXPECT_EQ(french->FindItemByPosition(0)->GetItemLabelText(), "Afficher");
    EXPECT_EQ(french->FindItemByPosition(2)->GetItemLabelText(), "Quitter");
}

TEST_F(RmuiTaskbarIconTest, CommandsPostTheirMessagesOncePerClick) {
    RmuiTaskbarIcon icon;
    MessageRecorder recorder({EVT_SHOW_MAIN_WINDOW, EVT_APP_EXIT_REQUEST});

    wxCommandEvent show(wxEVT_MENU, RmuiTaskbarIcon::kShowMenuId);
    icon.ProcessEvent(show);
    // A double-click on the icon also shows the window, so one Show command and one double-click
    // must give exactly two messages.
    wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DCLICK, &icon);
    icon.ProcessEvent(click);
    ASSERT_TRUE(recorder.waitFor(EVT_SHOW_MAIN_WINDOW, 2));

    wxCommandEvent exit(wxEVT_MENU, RmuiTaskbarIcon::kExitMenuId);
    icon.ProcessEvent(exit);
    ASSERT_TRUE(recorder.waitFor(EVT_APP_EXIT_REQUEST));
    // Pumping after the wait lets any extra posted message arrive, so the counts below would catch
    // a command that posts twice.
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_SHOW_MAIN_WINDOW), 2u);
    const auto exits = recorder.payloads<AppExitRequestPayload>(EVT_APP_EXIT_REQUEST);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_TRUE(exits[0].confirm);
}

TEST_F(RmuiTaskbarIconTest, TheFirstAnimationPlaysFivePassesEveryLaterOneOne) {
    RmuiTaskbarIcon icon;
    EXPECT_EQ(icon.shownFrame(), 0);
    EXPECT_FALSE(icon.isAnimating());

    icon.startAnimation();
    EXPECT_TRUE(icon.isAnimating());
    EXPECT_EQ(runAnimation(icon), passes(5));
    EXPECT_FALSE(icon.isAnimating());

    icon.startAnimation();
    EXPECT_EQ(runAnimation(icon), passes(1));
    EXPECT_EQ(icon.shownFrame(), 0);
}

// After 10 of the first animation's 35 frames, 25 remain; the second start neither restarts the
// animation nor adds a pass, so it ends on frame 0 after those 25.
TEST_F(RmuiTaskbarIconTest, AStartDuringAnAnimationLetsItRunToItsEnd) {
    RmuiTaskbarIcon icon;
    icon.startAnimation();
    for (int i = 0; i < 10; ++i)
        tick(icon);
    icon.startAnimation();  // the window closed again
    std::vector<int> rest = runAnimation(icon);
    EXPECT_EQ(rest.size(), 25u);
    EXPECT_EQ(rest.back(), 0);
}

TEST_F(RmuiTaskbarIconTest, TheTimerDrivesTheAnimationAndStopsIt) {
    RmuiTaskbarIcon icon;
    icon.startAnimation();
    // Ticking through the five-pass first animation by hand means the timer-driven start below
    // plays a single pass of kFrameCount changes.
    runAnimation(icon);  // the long first one, without waiting for it
    const int before = icon.frameChanges();

    icon.startAnimation();
    ASSERT_TRUE(pumpUntil([&] { return !icon.isAnimating(); }));
    EXPECT_EQ(icon.frameChanges() - before, RmuiTaskbarIcon::kFrameCount);
    EXPECT_EQ(icon.shownFrame(), 0);
    // Stopped for good: no further frame changes.
    pumpFor(std::chrono::milliseconds(3 * RmuiTaskbarIcon::kAnimationPeriodMs));
    EXPECT_EQ(icon.frameChanges() - before, RmuiTaskbarIcon::kFrameCount);
}

}  // namespace
