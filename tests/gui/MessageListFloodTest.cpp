// The message list under a flood of rows: whatever comes, it keeps its
// latest rows, in the order they came, and a first row counts those that
// went; after OK it starts again from nothing.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/xrc/xmlres.h>

#include <vector>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/MainWindowView.h"
#include "gui/MessageListCtrl.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/Screenshot.h"

using namespace testing_support;

namespace {

class MessageListFloodTest : public WindowCommandsTest {
protected:
    static void notice(const wxString& text) {
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(text, 2052));
    }
    static wxString noticeText(size_t i) { return wxString::Format("Notice %zu from the hub", i); }
    wxListCtrl* list() { return XRCCTRL(*view().messageList(), "mainListCtrl", wxListCtrl); }
    std::vector<wxString> rows() {
        std::vector<wxString> out;
        for (long i = 0; i < list()->GetItemCount(); ++i)
            out.push_back(list()->GetItemText(i));
        return out;
    }
    // Every row that came is in the list, or counted.
    bool settled() {
        return view().messageListBuilt() && view().messageListWaiting() == 0 &&
               view().messageListRows() == list()->GetItemCount();
    }
};

TEST_F(MessageListFloodTest, TheListKeepsItsLatestRowsAndCountsTheRest) {
    constexpr size_t kKept = MessageListCtrl::kKeptRows;
    const struct {
        const char* what;
        size_t notices;
        std::vector<wxString> first;  // the list's first rows
    } cases[] = {
        {"fewer than it keeps", 3, {noticeText(1), noticeText(2), noticeText(3)}},
        {"as many as it keeps", kKept, {noticeText(1), noticeText(2)}},
        {"more than it keeps",
         kKept + 250,
         {"250 earlier messages are not listed: the list keeps the latest 1000", noticeText(251),
          noticeText(252)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 1; i <= c.notices; ++i)
            notice(noticeText(i));
        ASSERT_TRUE(pumpUntil([&] { return settled() && view().messageList()->IsShown(); }));
        const std::vector<wxString> shown = rows();
        const size_t counted = c.notices > kKept ? 1 : 0;
        ASSERT_EQ(shown.size(), std::min(c.notices, kKept) + counted);
        EXPECT_EQ(std::vector<wxString>(shown.begin(), shown.begin() + c.first.size()), c.first);
        EXPECT_EQ(shown.back(), noticeText(c.notices));
        // In the order they came.
        for (size_t i = counted + 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], noticeText(c.notices - (shown.size() - 1 - i)));
        // The column holds the rows whole.
        EXPECT_GE(list()->GetColumnWidth(0), list()->GetTextExtent(shown.front()).GetWidth());
        if (counted)
            saveScreenshot(view().messageList(), "message-list-counted");
        // OK: the next burst starts from nothing.
        click(XRCCTRL(*view().messageList(), "okButton", wxButton));
        EXPECT_FALSE(view().messageList()->IsShown());
        EXPECT_EQ(list()->GetItemCount(), 0);
    }
}

}  // namespace
