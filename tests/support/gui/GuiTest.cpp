#include "tests/support/gui/GuiTest.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "core/Language.h"

namespace testing_support {

void settleWindows() {
    for (int i = 0; i < 50; ++i) {
        pumpPending();
        const bool more = wxTheApp->ProcessIdle();
        if (!more && !wxTheApp->HasPendingEvents())
            break;
    }
}

bool waitShown(wxWindow* window, std::chrono::milliseconds deadline) {
    return pumpUntil([window] { return window->IsShownOnScreen(); }, deadline);
}

bool focusForTyping(wxWindow* window) {
    if (wxWindow* top = wxGetTopLevelParent(window))
        top->Raise();
    const wxRect place = window->GetScreenRect();
    wxUIActionSimulator().MouseMove(place.GetLeft() + place.GetWidth() / 2,
                                    place.GetTop() + place.GetHeight() / 2);
    window->SetFocus();
    const bool focused = pumpUntil([window] { return wxWindow::FindFocus() == window; });
    settleWindows();
    return focused;
}

wxString typeOverSelectAll(wxTextCtrl* field) {
    field->Clear();
    EXPECT_TRUE(focusForTyping(field));
    wxUIActionSimulator user;
    user.Text("123");
    EXPECT_TRUE(pumpUntil([&] { return field->GetValue() == "123"; }));
    user.Char('a', wxMOD_CONTROL);
    user.Char('9');
    EXPECT_TRUE(pumpUntil([&] { return field->GetValue() != "123"; }));
    settleWindows();
    return field->GetValue();
}

void click(wxButton* button) {
    if (!button->IsEnabled())
        return;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void GuiTest::SetUp() {
    setLanguage("EN-US");
}

void GuiTest::TearDown() {
    EXPECT_EQ(ModalGuard::openCount(), 0) << "a modal dialog still runs at the end of the test";
    frame_ = nullptr;
    // Copy first: destroying a window changes the list.
    std::vector<wxWindow*> left(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : left) {
        if (!wxTheApp->IsScheduledForDestruction(window))
            window->Destroy();
    }
    settleWindows();
}

wxFrame* GuiTest::frame() {
    if (frame_ == nullptr) {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Test frame", wxPoint(20, 20), wxSize(640, 480));
        frame_->Show();
        EXPECT_TRUE(waitShown(frame_));
    }
    return frame_;
}

}  // namespace testing_support
