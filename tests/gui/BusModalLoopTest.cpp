// The bus in the window's main loop, with a handler that runs a modal loop
// of its own (a message box, a prompt): the messages queued behind it are
// handled inside that loop, but never while the toolkit walks the
// application object's idle handlers. A handler may bind and unbind
// handlers of the application object, and a modal loop dispatching inside
// that walk compacted the list the walk was reading: the toolkit then read
// past the list's end (its "idx < m_size" assertion), as SIGTERM with a
// box open showed.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <vector>

#include "core/Bus.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

class BusModalLoopTest : public GuiTest {};

// Marks that the toolkit's walk of the application object's idle handlers
// has begun; the walk is over once the top-level windows get theirs.
struct IdleWalkMark : wxEvtHandler {
    bool inWalk = false;
    void onApplicationIdle(wxIdleEvent& event) {
        inWalk = true;
        event.Skip();
    }
    void onWindowIdle(wxIdleEvent& event) {
        inWalk = false;
        event.Skip();
    }
};

TEST_F(BusModalLoopTest, MessagesBehindAModalLoopRunThereButOutsideTheIdleWalk) {
    IdleWalkMark mark;
    frame()->Bind(wxEVT_IDLE, &IdleWalkMark::onWindowIdle, &mark);
    std::vector<bool> ranInWalk;
    wxGUIEventLoop* modal = nullptr;
    BusBindings bindings;
    // Two ids nothing else binds in this test: the first stands for a box,
    // the second for what comes behind it.
    bindings.bind(EVT_SHOW_ABOUT, [&](wxThreadEvent&) {
        // Bound now, after the bus's own idle handler: the walk, which goes
        // from the last bound to the first, comes here before it.
        wxTheApp->Bind(wxEVT_IDLE, &IdleWalkMark::onApplicationIdle, &mark);
        wxGUIEventLoop loop;
        modal = &loop;
        // A loop the messages never end must not hang the test.
        wxTimer deadline;
        deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        deadline.StartOnce(static_cast<int>(kDefaultDeadline.count()));
        loop.Run();
        modal = nullptr;
        wxTheApp->Unbind(wxEVT_IDLE, &IdleWalkMark::onApplicationIdle, &mark);
    });
    bindings.bind(EVT_HIDE_MAIN_WINDOW, [&](wxThreadEvent&) {
        ranInWalk.push_back(mark.inWalk);
        if (ranInWalk.size() == 2 && modal)
            modal->Exit();
    });
    postMessage(EVT_SHOW_ABOUT);
    postMessage(EVT_HIDE_MAIN_WINDOW);
    postMessage(EVT_HIDE_MAIN_WINDOW);
    ASSERT_TRUE(pumpUntil([&] { return ranInWalk.size() == 2 && !modal; }));
    EXPECT_EQ(ranInWalk, (std::vector<bool>{false, false}));
    frame()->Unbind(wxEVT_IDLE, &IdleWalkMark::onWindowIdle, &mark);
}

}  // namespace
