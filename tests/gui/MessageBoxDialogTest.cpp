// The window's message box and question with a text of any length: a long
// one (a hub's notice cut to its bound) stays within the screen, centred on
// its parent, its whole text in a field that scrolls to its last line; a
// short one is the toolkit's box as it lays itself out.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Product.h"
#include "core/TextCut.h"
#include "core/records/MessageBoxEvent.h"
#include "gui/AskYesNo.h"
#include "gui/MessageBoxDialog.h"
#include "gui/MessageBoxText.h"
#include "gui/ModalDialogTracker.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

// A hub's notice as long as a box shows: cut to the box's bound.
wxString longNotice() {
    wxString text;
    while (text.length() < 2 * kBoxTextLimit)
        text += "The hub has a great deal to say about its maintenance. ";
    return cutText(text, kBoxTextLimit);
}

template <class T>
std::vector<T*> childrenOf(wxWindow& window) {
    std::vector<T*> found;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* t = dynamic_cast<T*>(child))
            found.push_back(t);
    }
    return found;
}

wxPoint centreOf(const wxWindow* window) {
    const wxRect place = window->GetScreenRect();
    return place.GetPosition() + place.GetSize() / 2;
}

std::string placeOf(const wxRect& rect) {
    return wxString::Format("%dx%d at %d,%d", rect.width, rect.height, rect.x, rect.y)
        .ToStdString();
}

// Whether the character at `position` of the field is drawn within the
// field's visible area.
bool showsPosition(wxTextCtrl* field, long position) {
    const wxPoint at = field->PositionToCoords(position);
    return at != wxDefaultPosition && wxRect(field->GetClientSize()).Contains(at);
}

class MessageBoxDialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Away from the screen's centre, so that a box centred on the screen
        // instead of its parent shows; room all round for a box of the
        // largest size centred on it.
        frame()->Move(100, 80);
        settleWindows();
    }
};

// The box for a hub's notice and the script's question, both with the
// longest text they show, each answered on screen as a user does.
TEST_F(MessageBoxDialogTest, ALongTextStaysOnTheScreenCentredOnItsParentAndCanBeReadWhole) {
    const wxString notice = longNotice();
    const struct {
        const char* what;
        std::function<bool()> show;  // true: answered as the test answers it
        const char* screenshot;
    } cases[] = {
        {"box",
         [&] {
             return showMessageBox(messageBoxText(notice), PROGRAM_TITLE, kInformationBoxStyle,
                                   nullptr) == wxOK;
         },
         "message-box-long-text"},
        // Escape answers No, typed while reading the text too.
        {"question", [&] { return !askYesNo(notice, wxICON_QUESTION, nullptr); },
         "question-long-text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool question = std::string(c.what) == "question";
        bool answered = false;
        {
            ModalExpectations modals{
                expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                    EXPECT_EQ(box.GetParent(), frame());
                    const wxRect screen = wxDisplay(&box).GetClientArea();
                    EXPECT_TRUE(screen.Contains(box.GetScreenRect()))
                        << "box at " << box.GetScreenRect().x << "," << box.GetScreenRect().y
                        << " size " << box.GetSize().x << "x" << box.GetSize().y;
                    EXPECT_LE(box.GetSize().x, screen.width * kBoxScreenPercent / 100);
                    EXPECT_LE(box.GetSize().y, screen.height * kBoxScreenPercent / 100);
                    const wxPoint offset = centreOf(&box) - centreOf(frame());
                    EXPECT_LE(std::abs(offset.x), 2);
                    EXPECT_LE(std::abs(offset.y), 2);

                    // The whole text, its start in view and its end reached by
                    // scrolling, in a field that takes no typing.
                    const auto fields = childrenOf<wxTextCtrl>(box);
                    EXPECT_EQ(fields.size(), 1u);
                    if (fields.size() != 1)
                        return wxID_CANCEL;
                    wxTextCtrl* field = fields[0];
                    EXPECT_EQ(field->GetValue(), box.GetMessage());
                    EXPECT_TRUE(box.GetMessage().EndsWith(wxString::FromUTF8(kCutMarkUtf8)));
                    EXPECT_FALSE(field->IsEditable());
                    EXPECT_TRUE(wxRect(box.GetClientSize()).Contains(field->GetRect()));
                    const long end = field->GetLastPosition();
                    EXPECT_TRUE(pumpUntil([&] { return showsPosition(field, 0); }));
                    EXPECT_FALSE(showsPosition(field, end)) << "the field is as tall as its text";
                    saveScreenshot(&box, c.screenshot);
                    if (question) {
                        // By keyboard, as a user reading it does.
                        EXPECT_TRUE(focusForTyping(field));
                        wxUIActionSimulator().Char(WXK_END, wxMOD_CONTROL);
                    } else {
                        field->ShowPosition(end);
                    }
                    EXPECT_TRUE(pumpUntil([&] { return showsPosition(field, end); }));
                    saveScreenshot(&box, wxString(c.screenshot) + "-end");

                    // The box's icon and buttons as ever.
                    EXPECT_EQ(childrenOf<wxStaticBitmap>(box).size(), 1u);
                    if (question) {
                        wxWindow* yes = box.FindWindow(wxID_YES);
                        wxWindow* no = box.FindWindow(wxID_NO);
                        EXPECT_TRUE(yes && no);
                        if (yes && no) {
                            EXPECT_EQ(yes->GetLabel(), "&Yes");
                            EXPECT_EQ(no->GetLabel(), "&No");
                            // With the keyboard still in the field.
                            EXPECT_EQ(wxWindow::FindFocus(), field);
                            wxUIActionSimulator().Char(WXK_ESCAPE);
                        }
                    } else {
                        auto* ok = dynamic_cast<wxButton*>(box.FindWindow(wxID_OK));
                        EXPECT_NE(ok, nullptr);
                        if (ok)
                            click(ok);
                    }
                    EXPECT_TRUE(pumpUntil([&box] { return !box.IsModal(); }))
                        << "the box stayed open";
                    return wxID_CANCEL;  // only if it stayed open
                })};
            answered = c.show();
        }
        EXPECT_TRUE(answered);
        settleWindows();
    }
}

// A text the box lays out within the screen gets the toolkit's own box: the
// same controls, size and place as a plain generic box with the same text.
TEST_F(MessageBoxDialogTest, AShortTextIsTheToolkitsBoxAsItLaysItselfOut) {
    wxString fifteenLines = "A hub's notice of fifteen lines";
    for (int line = 2; line <= 15; ++line)
        fifteenLines += wxString::Format("\nline %d of the notice", line);
    for (const wxString& text : {wxString("The hub refused the password."), fifteenLines}) {
        SCOPED_TRACE(text.Left(30).ToStdString());
        const auto seen = [](wxRect* place, size_t* texts, size_t* fields) {
            return expectModalShown<wxGenericMessageDialog>([=](wxGenericMessageDialog& box) {
                *place = box.GetScreenRect();
                *texts = childrenOf<wxStaticText>(box).size();
                *fields = childrenOf<wxTextCtrl>(box).size();
                return wxID_OK;
            });
        };
        wxRect plain;
        wxRect ours;
        size_t plainTexts = 0;
        size_t ourTexts = 0;
        size_t plainFields = 0;
        size_t ourFields = 0;
        {
            ModalExpectations modals{seen(&plain, &plainTexts, &plainFields),
                                     seen(&ours, &ourTexts, &ourFields)};
            wxGenericMessageDialog(nullptr, text, PROGRAM_TITLE, kErrorBoxStyle).ShowModal();
            settleWindows();
            EXPECT_EQ(showMessageBox(text, PROGRAM_TITLE, kErrorBoxStyle, nullptr), wxOK);
        }
        EXPECT_EQ(ours, plain) << "ours " << placeOf(ours) << ", the toolkit's " << placeOf(plain);
        EXPECT_EQ(ourTexts, plainTexts);
        EXPECT_GE(ourTexts, 1u);
        EXPECT_EQ(ourFields, 0u);
        settleWindows();
    }
}

}  // namespace
