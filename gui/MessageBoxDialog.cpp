#include "gui/MessageBoxDialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "gui/CentreWhenShown.h"

namespace {
// What the box lays out around its text, for the choice of the field only
// (a box built around the field is measured): the icon, its gap and the
// borders across; the borders and the separator down, besides the row of
// buttons.
constexpr int kAroundTextAcross = 100;
constexpr int kAroundTextDown = 60;
// The field is never made smaller than this, whatever the screen.
constexpr int kSmallestFieldWidth = 200;
constexpr int kSmallestFieldHeight = 100;

wxRect workArea(const wxWindow* window) {
    if (window)
        return wxDisplay(window).GetClientArea();
    return wxDisplay().GetClientArea();
}

// The text as a window of the box draws it, in the desktop's font.
wxSize textExtent(const wxString& text, const wxFont& font) {
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    wxCoord width = 0;
    wxCoord height = 0;
    dc.GetMultiLineTextExtent(text, &width, &height);
    return {width, height};
}

wxSize aroundText() {
    return {kAroundTextAcross, kAroundTextDown + wxButton::GetDefaultSize().GetHeight()};
}
}  // namespace

MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const wxString& message,
                                   const wxString& caption, long style)
    : wxGenericMessageDialog(parent, message, caption, style) {
    // The toolkit centres the box on where it believes the parent is, which
    // a window manager may have made stale.
    centreWhenShown(this);
}

int MessageBoxDialog::ShowModal() {
    // The toolkit's box asks the modal-dialog hooks before it is built too:
    // one that answers for the user leaves it unbuilt.
    WX_HOOK_MODAL_DIALOG();
    if (!built_) {
        built_ = true;
        if (fitsAsLaidOut()) {
            DoCreateMsgdialog();
        } else {
            // The box lays out no text of its own; the field beside its
            // icon holds it. The box's message stays the whole text.
            fieldText_ = GetMessage();
            SetMessage(wxString());
            DoCreateMsgdialog();
            SetMessage(fieldText_);
            fieldText_.clear();
            keepWithinRoom();
        }
    }
    return wxMessageDialogBase::ShowModal();
}

wxSize MessageBoxDialog::room() const {
    const wxRect area = workArea(m_parent);
    return {area.GetWidth() * kBoxScreenPercent / 100, area.GetHeight() * kBoxScreenPercent / 100};
}

bool MessageBoxDialog::fitsAsLaidOut() const {
    const wxSize box =
        textExtent(GetMessage(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) + aroundText();
    const wxSize space = room();
    // The box widens itself to half again its height.
    return box.GetWidth() <= space.GetWidth() && box.GetHeight() <= space.GetHeight() &&
           box.GetHeight() * 3 / 2 <= space.GetWidth();
}

void MessageBoxDialog::AddMessageDialogDetails(wxSizer* sizer) {
    if (fieldText_.empty())
        return;
    field_ = new wxTextCtrl(this, wxID_ANY, fieldText_, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    // As large as the text where the room allows; no higher than keeps the
    // box, widened to half again its height, within the room across.
    const wxSize space = room() - aroundText();
    const wxSize most(space.GetWidth(), std::min(space.GetHeight(), room().GetWidth() * 2 / 3 -
                                                                        aroundText().GetHeight()));
    const wxSize text = textExtent(fieldText_, field_->GetFont());
    const int line = field_->GetCharHeight();
    const int frame = field_->GetSizeFromTextSize(0, line).GetHeight() - line;
    int shown = text.GetHeight();
    if (shown > most.GetHeight() - frame) {
        // Half a line shows at its foot: there is more below, whether or not
        // the desktop shows scroll bars.
        shown = std::max(1, (most.GetHeight() - frame) / line - 1) * line + line / 2;
    }
    wxSize size = field_->GetSizeFromTextSize(text.GetWidth(), shown);
    size.DecTo(most);
    size.IncTo(wxSize(kSmallestFieldWidth, kSmallestFieldHeight));
    field_->SetInitialSize(size);
    // Where the box puts its text: beside the icon, in the first row.
    wxSizerItem* first = sizer->GetItemCount() > 0 ? sizer->GetItem(size_t{0}) : nullptr;
    auto* row = first ? dynamic_cast<wxBoxSizer*>(first->GetSizer()) : nullptr;
    if (row && row->GetOrientation() == wxHORIZONTAL) {
        row->Add(field_, wxSizerFlags(1).Expand());
    } else {
        sizer->Add(field_, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP));
    }
}

void MessageBoxDialog::keepWithinRoom() {
    if (!field_)
        return;
    const wxSize space = room();
    const wxSize size = GetSize();
    if (size.GetWidth() <= space.GetWidth() && size.GetHeight() <= space.GetHeight())
        return;
    // The box's own size for its contents, without its widening; the field
    // gives up what is still too much.
    const wxSize fitting = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize over(std::max(0, fitting.GetWidth() - space.GetWidth()),
                      std::max(0, fitting.GetHeight() - space.GetHeight()));
    wxSize smaller = field_->GetMinSize() - over;
    smaller.IncTo(wxSize(kSmallestFieldWidth, kSmallestFieldHeight));
    field_->SetMinSize(smaller);
    SetMinSize(wxDefaultSize);
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH | wxCENTER_FRAME);
}
