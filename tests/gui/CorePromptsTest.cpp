// The questions the client core asks through the window: the pass phrase of
// a protected client key and the yes/no questions (quit while using devices,
// ignore a device).

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

// After the message dialog it extends; it does not include it itself.
// clang-format off
#include <wx/generic/msgdlgg.h>
// clang-format on

#include "tests/gui/WindowCommandsFixture.h"

using namespace testing_support;

namespace {

class CorePromptsTest : public WindowCommandsTest {};

// Returns the first direct child that is a text control, or null; controls nested deeper are not
// searched.
wxTextCtrl* entryOf(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text;
    }
    return nullptr;
}

// On OK the text comes back exactly as typed, spaces included, and the call returns true. On
// Cancel the output keeps its prior value and the call returns false.
TEST_F(CorePromptsTest, ThePassPhraseIsAskedMaskedAndGivenOnlyOnOk) {
    const struct {
        int answer;
        bool confirmed;
        wxString expected;
    } cases[] = {
        {wxID_OK, true, " secret phrase "},
        {wxID_CANCEL, false, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        wxString entered = "untouched";
        // Starts as the opposite of the expected answer, so the check below fails unless
        // askPassword wrote the result.
        bool confirmed = !c.confirmed;
        {
            ModalExpectations modals{
                expectModal<wxPasswordEntryDialog>([&](wxPasswordEntryDialog& d) {
                    EXPECT_EQ(d.GetTitle(), "Varnexa Manager");
                    wxTextCtrl* entry = entryOf(&d);
                    EXPECT_NE(entry, nullptr);
                    if (entry) {
                        EXPECT_TRUE(entry->HasFlag(wxTE_PASSWORD));
                    }
                    // The text is typed whatever the answer, so the Cancel case shows that typed
                    // text is thrown away.
                    d.SetValue(" secret phrase ");
                    return c.answer;
                })};
            confirmed = window->askPassword("Enter the SSL certificate password:", &entered);
        }
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(entered, c.expected);
    }
}

TEST_F(CorePromptsTest, AQuestionShowsTheCoresTextAndReturnsTheAnswer) {
    for (int answer : {wxID_YES, wxID_NO}) {
        wxString text;
        wxString caption;
        int returned = 0;
        {
            ModalExpectations modals{
                expectModal<wxGenericMessageDialog>([&](wxGenericMessageDialog& d) {
                    text = d.GetMessage();
                    caption = d.GetCaption();
                    EXPECT_TRUE(d.GetMessageDialogStyle() & wxYES_NO);
                    return answer;
                })};
            returned = window->askQuestion("Are you sure you want to quit?",
                                           wxICON_WARNING | wxYES_NO | wxNO_DEFAULT);
        }
        EXPECT_EQ(text, "Are you sure you want to quit?");
        EXPECT_EQ(caption, "Varnexa Manager");
        // The dialog answers with wxID_YES or wxID_NO, but askQuestion returns wxYES or wxNO.
        EXPECT_EQ(returned, answer == wxID_YES ? wxYES : wxNO);
    }
}

}  // namespace
