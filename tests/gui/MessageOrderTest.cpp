// Messages for the user as a keyboard user meets them, under a window
// manager: boxes and the message list come in the order the messages came,
// the keys go to the window on top, and Escape closes the message list as
// its OK button does.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

// After the message dialog it extends; it does not include it itself.
// clang-format off
#include <wx/generic/msgdlgg.h>
// clang-format on

#include <vector>

#include "core/Bus.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/MainWindowView.h"
#include "tests/gui/WindowCommandsFixture.h"
#include "tests/support/gui/UnderAManager.h"

using namespace testing_support;

namespace {

const char* const kCollapsedNotice =
    "More messages arrived while others were waiting: they are listed here";

class MessageOrderUnderAManagerTest : public UnderAManager<WindowCommandsTest> {
protected:
    void SetUp() override {
        UnderAManager<WindowCommandsTest>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        window->start();
        ASSERT_TRUE(waitShown(view().frame()));
    }

    static void message(const wxString& text) {
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent(text, 2052));
    }
    static void notice(const wxString& text) {
        postMessage(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX, MessageBoxEvent(text, 2052));
    }

    wxDialog* list() const { return view().messageList(); }
    std::vector<wxString> rows() const {
        std::vector<wxString> out;
        if (!view().messageListBuilt())
            return out;
        const auto* rowsCtrl = XRCCTRL(*list(), "mainListCtrl", wxListCtrl);
        for (long i = 0; i < rowsCtrl->GetItemCount(); ++i)
            out.push_back(rowsCtrl->GetItemText(i));
        return out;
    }
    bool listOnScreen() const { return view().messageListBuilt() && list()->IsShown(); }

    // A key pressed as the user presses it, once the window has the
    // keyboard: it goes wherever the display sends it.
    void press(wxTopLevelWindow* window, int key) {
        EXPECT_TRUE(pumpUntil([window] { return window->IsActive(); }))
            << "the keyboard is not in " << window->GetTitle();
        user.Char(key);
    }

    // A box on screen, answered with Return; `inside` runs first, while it
    // is open.
    ExpectedModal box(std::vector<wxString>* seen, const std::function<void()>& inside = {}) {
        return expectModalShown<wxGenericMessageDialog>(
            [this, seen, inside](wxGenericMessageDialog& d) {
                seen->push_back(d.GetMessage());
                if (inside)
                    inside();
                // Nothing comes over the box the user answers.
                EXPECT_FALSE(listOnScreen()) << "the list came over " << d.GetMessage();
                press(&d, WXK_RETURN);
                EXPECT_TRUE(pumpUntil([&d] { return !d.IsModal(); }))
                    << "Return did not close " << d.GetMessage();
                return wxID_CANCEL;  // only if it stayed open
            });
    }

    wxUIActionSimulator user;
};

// One box open, three more messages: two wait as boxes, the third is a row
// of the list, which comes after the boxes. Each box takes the Return
// typed while it is on top; the list then takes Escape.
TEST_F(MessageOrderUnderAManagerTest, MessagesComeInTheOrderSentAndKeysGoToTheWindowOnTop) {
    std::vector<wxString> seen;
    {
        ModalExpectations modals{
            box(&seen,
                [&] {
                    message("second");
                    message("third");
                    message("fourth");
                    pumpPending();
                }),
            box(&seen),
            box(&seen),
        };
        message("first");
        pumpPending();
        EXPECT_TRUE(pumpUntil([&] { return modals.remaining() == 0; }));
    }
    EXPECT_EQ(seen, (std::vector<wxString>{"first", "second", "third"}));
    ASSERT_TRUE(pumpUntil([&] { return listOnScreen(); })) << "the list did not come";
    EXPECT_EQ(rows(), (std::vector<wxString>{kCollapsedNotice, "fourth"}));
    press(list(), WXK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return !listOnScreen(); })) << "Escape did not close the list";
    EXPECT_EQ(view().messageListRows(), 0);
}

// Where the keyboard is in the list when it comes: on its rows, or moved on
// to its OK button with Tab. Escape closes it from either, as OK does, and
// the next notice opens it again.
TEST_F(MessageOrderUnderAManagerTest, EscapeClosesTheMessageListAsItsOkButtonDoes) {
    const struct {
        const char* what;
        int tabs;
    } cases[] = {{"on the rows", 0}, {"on the OK button", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notice("The hub restarts at six");
        notice("Its devices are free again after that");
        ASSERT_TRUE(pumpUntil([&] { return listOnScreen() && rows().size() == 2; }));
        for (int i = 0; i < c.tabs; ++i)
            press(list(), WXK_TAB);
        press(list(), WXK_ESCAPE);
        EXPECT_TRUE(pumpUntil([&] { return !listOnScreen(); })) << "Escape did not close it";
        EXPECT_EQ(view().messageListRows(), 0);
        EXPECT_TRUE(view().messageListShowPending());
    }
}

}  // namespace
