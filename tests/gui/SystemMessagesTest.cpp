// The system messages window: the log text and its limit, records appended
// as lines, its buttons and keys, and the reloads of the window that drives
// a service, which never bring the window forward.

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <vector>

#include "core/MemoryCustomLog.h"
#include "core/records/LogItemEvent.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/CustomLogViewerController.h"
#include "gui/GUIController.h"
#include "gui/MainWindowView.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/UnderAManager.h"
#include "tests/support/gui/XWindows.h"

using namespace testing_support;

namespace {

// Whether the top-level window titled `upper` is stacked above the one
// titled `lower` on the display (no window manager: the windows are the
// root's children, listed bottom to top).
bool stackedAbove(const char* upper, const char* lower) {
    int upperAt = -1;
    int lowerAt = -1;
    const std::vector<XTopWindow> windows = xTopWindows(wxGetX11Display());
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].title == upper)
            upperAt = static_cast<int>(i);
        if (windows[i].title == lower)
            lowerAt = static_cast<int>(i);
    }
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// A log text of the test's choosing, as the log target (or the service)
// gives it.
class LogApplication : public PeerApplication {
public:
    using PeerApplication::PeerApplication;
    wxString showLog() override {
        ++reads;
        return logText;
    }
    wxString logText;
    int reads = 0;
};

// `lines` lines of `width` characters each (line break included).
wxString linesOf(int lines, int width, int first = 0) {
    wxString text;
    for (int i = 0; i < lines; ++i) {
        wxString line = wxString::Format("line %06d ", first + i);
        line.Pad(width - 1 - static_cast<int>(line.length()), '.');
        text += line + "\n";
    }
    return text;
}

LogItemEvent record(unsigned level, const wxString& text, time_t when) {
    LogItemEvent item;
    item.level = level;
    item.message = text;
    item.info.timestamp = when;
    item.info.timestampMS = static_cast<long long>(when) * 1000;
    return item;
}

class SystemMessagesTest : public GuiTest {
protected:
    void SetUp() override { GuiTest::SetUp(); }

    void TearDown() override {
        if (window) {
            window->stop();
            window.reset();
        }
        settleWindows();
        app.reset();
        GuiTest::TearDown();
    }

    void makeWindow(bool serviceMode = false) {
        app = std::make_unique<LogApplication>(wxString::FromUTF8(home.path()));
        app->configWriteString("/Settings/ClientId", "test-client");
        app->serviceMode = serviceMode;
        window = std::make_unique<GUIController>("MemoryLog", app.get(), false);
        ASSERT_TRUE(window->hasFrame());
        ASSERT_NE(window->view().systemMessages(), nullptr);
        ASSERT_TRUE(window->view().systemMessages()->isLoaded());
    }

    CustomLogViewerController& viewer() { return *window->view().systemMessages(); }
    wxDialog& dialog() { return viewer().dialog; }
    wxTextCtrl* text() { return viewer().textControl(); }
    wxButton* button(const char* name) {
        return dynamic_cast<wxButton*>(dialog().FindWindow(XRCID(name)));
    }

    // The menu command, as the toolkit sends it to the frame.
    void menu(const char* item) {
        wxCommandEvent event(wxEVT_MENU, XRCID(item));
        event.SetEventObject(window->view().frame());
        window->view().frame()->GetEventHandler()->ProcessEvent(event);
    }

    // Opens the window from the menu and waits until it is on screen.
    void open() {
        menu("menuSystemMessages");
        ASSERT_TRUE(pumpUntil([&] { return dialog().IsShown(); }));
        ASSERT_TRUE(waitShown(&dialog()));
        pumpPending();
    }

    TempDir home;
    std::unique_ptr<LogApplication> app;
    std::unique_ptr<GUIController> window;
};

TEST(SystemMessagesText, LongTextsKeepTheirLastLinesOrTheirSecondHalf) {
    const size_t limit = CustomLogViewerController::kTextLimit;
    ASSERT_EQ(limit, 32768u);
    const wxString exact = linesOf(512, 64);  // 512 x 64 = 32768
    ASSERT_EQ(exact.length(), limit);
    const wxString over = exact + "x";  // 32769, 512 line breaks, no break at the end
    const wxString overEndingInBreak = linesOf(1, 65) + linesOf(511, 64, 1);
    ASSERT_EQ(overEndingInBreak.length(), limit + 1);
    const wxString fewBreaks = wxString('a', limit - 99) + wxString('\n', 199) + "b";

    const struct {
        const char* what;
        wxString text;
        wxString kept;
    } cases[] = {
        {"empty", "", ""},
        {"exactly the limit", exact, exact},
        {"one over, breaks enough", over, linesOf(199, 64, 313) + "x"},
        {"one over, ending in a break: the last 199 lines", overEndingInBreak,
         linesOf(199, 64, 313)},
        // The character at half the length is the last one dropped.
        {"199 breaks: the second half", fewBreaks, fewBreaks.Mid(fewBreaks.length() / 2 + 1)},
        {"no break at all", wxString('z', 40001), wxString('z', 40001 - 20001)},
        // 199 lines of 1,000 would be over the limit: the last 32 fit.
        {"long lines: the last ones within the limit", linesOf(250, 1000), linesOf(32, 1000, 218)},
    };
    for (const auto& c : cases) {
        const wxString kept = CustomLogViewerController::limitText(c.text);
        EXPECT_EQ(kept.length(), c.kept.length()) << c.what;
        EXPECT_TRUE(kept == c.kept) << c.what;
    }
}

// A hub's or a script's megabyte of text would take the control seconds to
// lay out: a line shows its first kLineLimit characters and a mark.
TEST(SystemMessagesText, LongLinesAreCutAtTheLineLimitAndMarked) {
    const size_t limit = CustomLogViewerController::kLineLimit;
    const wxString mark = wxString::FromUTF8("\xe2\x80\xa6");
    const wxString full(wxString('x', limit));
    const wxString over(wxString('y', limit + 1));
    const struct {
        const char* what;
        wxString text;
        wxString shown;
    } cases[] = {
        {"short lines", "one\ntwo\n", "one\ntwo\n"},
        {"a line of exactly the limit", full + "\n", full + "\n"},
        {"one character over", "a\n" + over + "\nb\n",
         "a\n" + wxString('y', limit) + mark + "\nb\n"},
        {"over, without a line break", over, wxString('y', limit) + mark},
        {"a megabyte in one line", wxString('z', 1 << 20) + "\n",
         wxString('z', limit) + mark + "\n"},
    };
    for (const auto& c : cases) {
        const wxString shown = CustomLogViewerController::limitLines(c.text);
        EXPECT_EQ(shown.length(), c.shown.length()) << c.what;
        EXPECT_TRUE(shown == c.shown) << c.what;
    }
}

TEST_F(SystemMessagesTest, RecordsBecomeLinesWithTheirLevelTagsWhileTheWindowIsHidden) {
    makeWindow();
    const time_t when = wxDateTime(13, wxDateTime::Dec, 2026, 9, 5, 7).GetTicks();
    const struct {
        unsigned level;
        const char* line;
    } cases[] = {
        {0, "2026-12-13 09:05:07 FATAL :level 0\n"}, {1, "2026-12-13 09:05:07 ERROR :level 1\n"},
        {2, "2026-12-13 09:05:07 WARN  :level 2\n"}, {3, "2026-12-13 09:05:07 INFO  :level 3\n"},
        {4, "2026-12-13 09:05:07 INFO  :level 4\n"}, {5, "2026-12-13 09:05:07 INFO  :level 5\n"},
        {9, "2026-12-13 09:05:07 INFO  :level 9\n"},
    };
    wxString expected;
    for (const auto& c : cases) {
        postMessage(EVT_LOG_ITEM, record(c.level, wxString::Format("level %u", c.level), when));
        expected += c.line;
    }
    pumpPending();
    EXPECT_FALSE(dialog().IsShown());
    EXPECT_EQ(text()->GetValue(), expected);

    // The program's own log target feeds it the same way.
    MemoryCustomLog log;
    wxLog* previous = wxLog::SetActiveTarget(&log);
    wxLogWarning("from the log target");
    wxLog::SetActiveTarget(previous);
    ASSERT_TRUE(
        pumpUntil([&] { return text()->GetValue().EndsWith("WARN  :from the log target\n"); }));

    // Shown, the lines are there; an empty log text leaves them.
    open();
    EXPECT_TRUE(text()->GetValue().StartsWith(expected));
    saveScreenshot(&dialog(), "system-messages");
}

TEST_F(SystemMessagesTest, AnAppendedLineFollowsTheCutBackText) {
    makeWindow();
    text()->ChangeValue(linesOf(600, 64));  // over the limit
    postMessage(EVT_LOG_ITEM, record(1, "newest", wxDateTime::Now().GetTicks()));
    pumpPending();
    const wxString value = text()->GetValue();
    EXPECT_TRUE(value.StartsWith(linesOf(199, 64, 401))) << value.Left(80);
    EXPECT_TRUE(value.EndsWith("ERROR :newest\n"));
    EXPECT_EQ(value.Freq('\n'), 200);
}

TEST_F(SystemMessagesTest, AMegabyteRecordShowsItsFirstCharactersAndTheNextLineFollows) {
    makeWindow();
    postMessage(EVT_LOG_ITEM, record(1, wxString('m', 1 << 20), wxDateTime::Now().GetTicks()));
    postMessage(EVT_LOG_ITEM, record(3, "next", wxDateTime::Now().GetTicks()));
    pumpPending();
    const wxString value = text()->GetValue();
    const wxString cut = wxString('m', CustomLogViewerController::kLineLimit - 28) +
                         wxString::FromUTF8("\xe2\x80\xa6") + "\n";
    EXPECT_LT(value.length(), 2 * CustomLogViewerController::kLineLimit);
    EXPECT_NE(value.find(cut), wxString::npos) << value.Left(80);
    EXPECT_TRUE(value.EndsWith("INFO  :next\n"));
}

// The worst a log of long lines can do, loaded whole or line by line: the
// window keeps its last lines, each cut to the line limit, within its text
// limit and the one line being added.
TEST_F(SystemMessagesTest, LongLinesEverywhereStayWithinTheWindowsBound) {
    makeWindow();
    const size_t line = CustomLogViewerController::kLineLimit;
    const size_t limit = CustomLogViewerController::kTextLimit;
    app->logText = linesOf(250, static_cast<int>(2 * line));
    open();
    EXPECT_LE(text()->GetValue().length(), limit);
    EXPECT_TRUE(text()->GetValue().EndsWith(wxString::FromUTF8("\xe2\x80\xa6\n")));
    for (int i = 0; i < 9; ++i)
        postMessage(EVT_LOG_ITEM, record(1, wxString('m', 2 * line), wxDateTime::Now().GetTicks()));
    pumpPending();
    EXPECT_LE(text()->GetValue().length(), limit + line + 2);
    EXPECT_TRUE(text()->GetValue().EndsWith(wxString::FromUTF8("m\xe2\x80\xa6\n")));
}

TEST_F(SystemMessagesTest, OpeningShowsTheLogTextCutToTheLimitAndScrollsToItsEnd) {
    makeWindow();
    app->logText = linesOf(700, 64);
    MessageRecorder recorder({EVT_LOG_VIEWER_SCROLL_TO_END});
    open();
    EXPECT_EQ(text()->GetValue(), linesOf(199, 64, 501));
    EXPECT_TRUE(recorder.waitFor(EVT_LOG_VIEWER_SCROLL_TO_END));
    EXPECT_FALSE(viewer().isReloading());  // not the service's window

    // Closing hides it and keeps it; the next open shows it again.
    click(button("wxID_OK"));
    EXPECT_FALSE(dialog().IsShown());
    app->logText = "one line\n";
    open();
    EXPECT_EQ(text()->GetValue(), "one line\n");
    // The title bar's close box hides it too.
    dialog().Close();
    pumpPending();
    EXPECT_FALSE(dialog().IsShown());
    EXPECT_EQ(text()->GetValue(), "one line\n");
}

TEST_F(SystemMessagesTest, RefreshReloadsAndClearEmptiesTheMemoryLog) {
    makeWindow();
    MemoryCustomLog log;  // answers EVT_CLEAR_LOG
    postMessage(EVT_LOG_ITEM, record(3, "kept", wxDateTime::Now().GetTicks()));
    open();
    click(button("refreshButton"));
    pumpPending();
    EXPECT_TRUE(text()->GetValue().EndsWith("INFO  :kept\n"));

    MessageRecorder recorder({EVT_CLEAR_LOG, EVT_SHOW_LOG_VIEWER, EVT_LOG_CLEARED});
    click(button("clearButton"));
    ASSERT_TRUE(recorder.waitFor(EVT_LOG_CLEARED));
    pumpPending();
    EXPECT_EQ(text()->GetValue(), "");
    const auto order = recorder.all();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0].id, EVT_CLEAR_LOG);
    EXPECT_EQ(order[1].id, EVT_SHOW_LOG_VIEWER);
}

TEST_F(SystemMessagesTest, F5RefreshesAndEveryKeyGoesOn) {
    makeWindow();
    open();
    MessageRecorder recorder({EVT_SHOW_LOG_VIEWER});
    const struct {
        int key;
        size_t refreshes;
    } cases[] = {{WXK_F5, 1}, {WXK_F4, 0}, {'R', 0}, {WXK_F6, 0}};
    for (const auto& c : cases) {
        recorder.clear();
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = c.key;
        key.SetEventObject(text());
        dialog().GetEventHandler()->ProcessEvent(key);
        pumpPending();
        EXPECT_TRUE(key.GetSkipped()) << c.key;
        EXPECT_EQ(recorder.count(EVT_SHOW_LOG_VIEWER), c.refreshes) << c.key;
    }
    EXPECT_TRUE(dialog().IsShown());
}

TEST_F(SystemMessagesTest, EscapeClosesLikeTheCloseButton) {
    makeWindow(true);
    open();
    ASSERT_TRUE(viewer().isReloading());
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(text());
    dialog().GetEventHandler()->ProcessEvent(key);
    pumpPending();
    EXPECT_FALSE(dialog().IsShown());
    EXPECT_FALSE(viewer().isReloading());
}

TEST_F(SystemMessagesTest, CopyPutsTheWholeTextOnTheClipboard) {
    makeWindow();
    app->logText = "first\nsecond\n";
    open();
    click(button("copyButton"));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "first\nsecond\n");
}

TEST_F(SystemMessagesTest, ABusyClipboardIsReportedAndTheTextKept) {
    makeWindow();
    app->logText = "text\n";
    open();
    // Held open elsewhere: the toolkit's complaint about a second opening is
    // the situation under test, not a fault.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    MessageRecorder recorder({EVT_DISPLAY_SINGLE_MESSAGE_BOX});
    wxString shown;
    {
        ModalExpectations modals{expectMessageBox(wxID_OK, &shown)};
        click(button("copyButton"));
        ASSERT_TRUE(recorder.waitFor(EVT_DISPLAY_SINGLE_MESSAGE_BOX));
        pumpPending();
    }
    wxSetAssertHandler(previous);
    wxTheClipboard->Close();
    const auto boxes = recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_SINGLE_MESSAGE_BOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Failed to open the clipboard");
    EXPECT_EQ(boxes[0].style, 516);
    EXPECT_EQ(shown, "Failed to open the clipboard");
    EXPECT_EQ(text()->GetValue(), "text\n");
}

// The service's log text is reloaded every 3 s while the window is open;
// the reloads leave the window where the user put it and the focus where
// it was. Only an explicit open brings it forward.
TEST_F(SystemMessagesTest, TheServicesReloadsNeverBringTheWindowForward) {
    makeWindow(true);
    frame()->SetTitle("Varnexa Tests");  // another window of the user's
    ASSERT_TRUE(waitShown(frame()));
    app->logText = "service line 1\n";
    open();
    ASSERT_TRUE(viewer().isReloading());
    EXPECT_EQ(viewer().timer->GetInterval(), CustomLogViewerController::kReloadPeriodMs);
    EXPECT_EQ(text()->GetValue(), "service line 1\n");

    // The user works in another window.
    ASSERT_TRUE(pumpUntil([&] { return stackedAbove("System Messages", "Varnexa Tests"); }));
    frame()->Raise();
    ASSERT_TRUE(pumpUntil([&] { return stackedAbove("Varnexa Tests", "System Messages"); }));

    app->logText = "service line 1\nservice line 2\n";
    const int readsBefore = app->reads;
    ASSERT_TRUE(pumpUntil([&] { return app->reads > readsBefore; }));  // a real tick
    pumpPending();
    EXPECT_EQ(text()->GetValue(), "service line 1\nservice line 2\n");
    EXPECT_TRUE(stackedAbove("Varnexa Tests", "System Messages"));

    // Closed: hidden, and the reloads stop until the next open.
    click(button("wxID_OK"));
    EXPECT_FALSE(dialog().IsShown());
    EXPECT_FALSE(viewer().isReloading());
    open();
    EXPECT_TRUE(viewer().isReloading());
    // The explicit open brings it forward.
    EXPECT_TRUE(pumpUntil([&] { return stackedAbove("System Messages", "Varnexa Tests"); }));
}

TEST_F(SystemMessagesTest, NoRecordReachesTheWindowOnceTheControllerStopped) {
    makeWindow();
    postMessage(EVT_LOG_ITEM, record(3, "before", wxDateTime::Now().GetTicks()));
    pumpPending();
    window->stop();
    postMessage(EVT_LOG_ITEM, record(3, "after", wxDateTime::Now().GetTicks()));
    pumpPending();
    EXPECT_TRUE(text()->GetValue().EndsWith("INFO  :before\n"));
    EXPECT_FALSE(text()->GetValue().Contains("after"));
}

// Opened under a window manager, the window shows the end of the log: the
// last line whole at the bottom of the view, not below it nor the view past
// it, also when lines come in as it opens (hubs log as they like) and when
// it is opened again.
class SystemMessagesUnderAManagerTest : public UnderAManager<SystemMessagesTest> {
protected:
    // Where the view is once the window is drawn: the bottom of the last line
    // of text (the top of the empty line after its line break) and the
    // view's height.
    struct View {
        int endY = 0;
        int height = 0;
    };
    View drawn() {
        captureWindow(&dialog());
        return {text()->PositionToCoords(text()->GetLastPosition()).y, text()->GetSize().y};
    }
};

TEST_F(SystemMessagesUnderAManagerTest, ItOpensWithTheLastLineWholeAtTheBottom) {
    makeWindow();
    window->start();
    ASSERT_TRUE(waitShown(window->view().frame()));
    app->logText = linesOf(150, 64);
    int lateLines = 0;
    const struct {
        const char* what;
        bool linesAsItOpens;
    } cases[] = {
        // The first showing is the one the manager frames after the view
        // went to the end.
        {"lines coming in as it opens", true},
        {"opened again, lines coming in", true},
        {"opened again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bound last, this runs before the window scrolls; the lines come
        // right after.
        BusBindings lines;
        if (c.linesAsItOpens) {
            lines.bind(EVT_LOG_VIEWER_SCROLL_TO_END, [&lateLines](wxThreadEvent& event) {
                event.Skip();
                for (int i = 0; i < 3; ++i) {
                    const wxString line = wxString::Format("late line %d ", ++lateLines);
                    postMessage(EVT_LOG_ITEM, record(3, line + wxString('w', 200), 1700000000));
                }
            });
        }
        open();
        const View view = drawn();
        const int line = text()->GetCharHeight();
        // The empty line after the last line break fits below the last line:
        // the view ends with it, within its frame of a pixel or two.
        EXPECT_LE(view.endY + line, view.height) << "the last line is cut";
        EXPECT_GE(view.endY + line, view.height - line - 4) << "the view is past the last line";
        if (c.linesAsItOpens) {
            EXPECT_TRUE(text()->GetValue().EndsWith(wxString::Format("late line %d ", lateLines) +
                                                    wxString('w', 200) + "\n"));
        }
        if (&c == &cases[0])
            saveScreenshot(&dialog(), "system-messages-opened-as-lines-come-in");
        click(button("wxID_OK"));
        EXPECT_FALSE(dialog().IsShown());
    }
}

}  // namespace
