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

#include <algorithm>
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

// A hub's notice of some 20,000 characters of words in two paragraphs.
wxString wordyNotice() {
    const char* const sentences[] = {
        "Maintenance of the hub starts at midnight and lasts about two hours. ",
        "Devices in use stay attached; new connections wait until it ends. ",
        "Questions go to the administrator of this site, extension 4711. ",
        "A firmware update follows later this week. ",
    };
    wxString first;
    wxString second;
    for (size_t i = 0; first.length() < 1500; ++i)
        first += sentences[i % 4];
    for (size_t i = 1; second.length() < 19000; ++i)
        second += sentences[i % 4];
    return first + "\n" + second;
}

// The lines of the field as it shows them, wrapped at its width: a new line
// starts where a character is drawn lower than the one before it. Each line
// keeps the blank or line break that ends it.
std::vector<wxString> shownLines(wxTextCtrl* field) {
    const wxString text = field->GetValue();
    std::vector<wxString> lines;
    size_t start = 0;
    int y = field->PositionToCoords(0).y;
    for (size_t at = 1; at < text.length(); ++at) {
        const wxPoint drawn = field->PositionToCoords(static_cast<long>(at));
        if (drawn == wxDefaultPosition) {
            ADD_FAILURE() << "character " << at << " is not drawn";
            return {};
        }
        if (drawn.y != y) {
            lines.push_back(text.Mid(start, at - start));
            start = at;
            y = drawn.y;
        }
    }
    lines.push_back(text.Mid(start));
    return lines;
}

// A long text reads evenly: the field holds it as it was given, with no line
// break but the text's own, and wraps it at the field's width, so every line
// of a paragraph but its last is as full as the next word lets it be.
TEST_F(MessageBoxDialogTest, ALongTextFillsEveryLineOfItsField) {
    const wxString notice = wordyNotice();
    ASSERT_GT(notice.length(), 20000u);
    const wxString boxText = messageBoxText(cutText(notice, kBoxTextLimit));
    const struct {
        const char* what;
        std::function<void()> show;
        wxString expected;  // the field's text
    } cases[] = {
        {"box", [&] { showMessageBox(boxText, PROGRAM_TITLE, kInformationBoxStyle, nullptr); },
         boxText},
        {"question", [&] { askYesNo(notice, wxICON_QUESTION, nullptr); },
         cutText(messageBoxText(notice))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalExpectations modals{
            expectModalShown<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
                const auto fields = childrenOf<wxTextCtrl>(box);
                EXPECT_EQ(fields.size(), 1u);
                if (fields.size() != 1)
                    return wxID_CANCEL;
                wxTextCtrl* field = fields[0];
                EXPECT_EQ(field->GetValue(), c.expected);
                EXPECT_EQ(field->GetValue().Freq('\n'), 1u);
                EXPECT_TRUE(pumpUntil([&] { return showsPosition(field, 0); }));
                saveScreenshot(&box, wxString("long-text-wrapped-") + c.what);

                const std::vector<wxString> lines = shownLines(field);
                int widest = 0;
                for (const wxString& line : lines)
                    widest = std::max(widest, field->GetTextExtent(line.Strip()).GetWidth());
                // The text reaches across the field (less its margins and a
                // scroll bar).
                EXPECT_GE(widest, field->GetClientSize().GetWidth() * 4 / 5);
                EXPECT_GT(lines.size(), 20u);
                // Where the notice's own first paragraph ends, with its line
                // break.
                const size_t paragraphEnd = notice.BeforeFirst('\n').length() + 1;
                const int slack = field->GetCharWidth();
                size_t end = 0;
                for (size_t i = 0; i + 1 < lines.size(); ++i) {
                    end += lines[i].length();
                    if (end == paragraphEnd)
                        continue;  // the last line of its paragraph
                    const wxString next = lines[i + 1].BeforeFirst(' ');
                    EXPECT_GE(field->GetTextExtent(lines[i] + next).GetWidth(), widest - slack)
                        << "line " << i << " of " << lines.size() << " is short: \"" << lines[i]
                        << "\", then \"" << next << "\"";
                }
                return wxID_CANCEL;  // No for the question
            })};
        c.show();
        settleWindows();
    }
}

// A text the box lays out within the screen gets the toolkit's own box: the
// same controls, size and place as a plain generic box with the same text,
// its long lines broken as the box breaks them (a static text would run
// past the screen's edge).
TEST_F(MessageBoxDialogTest, AShortTextIsTheToolkitsBoxAsItLaysItselfOut) {
    wxString fifteenLines = "A hub's notice of fifteen lines";
    for (int line = 2; line <= 15; ++line)
        fifteenLines += wxString::Format("\nline %d of the notice", line);
    wxString longLine;
    while (longLine.length() < 2 * kBoxLineLength + 50)
        longLine += "A hub's notice of one long line. ";
    const struct {
        wxString text;
        wxString laidOut;
    } cases[] = {
        {"The hub refused the password.", "The hub refused the password."},
        {fifteenLines, fifteenLines},
        {longLine, boxLayoutText(longLine)},
    };
    for (const auto& [text, laidOut] : cases) {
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
            wxGenericMessageDialog(nullptr, laidOut, PROGRAM_TITLE, kErrorBoxStyle).ShowModal();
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
