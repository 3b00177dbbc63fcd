#include "gui/MessageBoxDialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/dynarray.h>
#include <wx/font.h>
#include <wx/modalhook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "gui/CentreWhenShown.h"
#include "gui/MessageBoxText.h"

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

// How many lines the text makes when wrapped at `width` as a field wraps
// it: each of its lines broken after the last blank that keeps a line
// within the width, or within a word longer than a line.
int wrappedLines(const wxString& text, const wxFont& font, int width) {
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    int lines = 0;
    size_t lineStart = 0;
    for (;;) {
        const size_t lineEnd = text.find('\n', lineStart);
        const wxString paragraph =
            text.Mid(lineStart, lineEnd == wxString::npos ? wxString::npos : lineEnd - lineStart);
        ++lines;
        // The width of the paragraph's first 1, 2, ... characters.
        wxArrayInt ends;
        if (!paragraph.empty() && dc.GetPartialTextExtents(paragraph, ends)) {
            size_t start = 0;
            int before = 0;
            while (ends.back() - before > width) {
                // The first character that does not fit; a blank there
                // stays at the end of its line.
                const size_t over =
                    std::upper_bound(ends.begin() + start, ends.end(), before + width) -
                    ends.begin();
                const size_t blank = paragraph.rfind(' ', over);
                size_t next = blank == wxString::npos || blank < start ? over : blank + 1;
                next = std::max(next, start + 1);
                before = ends[next - 1];
                start = next;
                ++lines;
            }
        }
        if (lineEnd == wxString::npos)
            return lines;
        lineStart = lineEnd + 1;
    }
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
        // The box's message stays the text as it was given, however shown.
        const wxString text = GetMessage();
        const wxString laidOut = boxLayoutText(text);
        if (fitsAsLaidOut(laidOut)) {
            SetMessage(laidOut);
            DoCreateMsgdialog();
        } else {
            // The box lays out no text of its own; the field beside its
            // icon holds it and wraps its lines at its own width, so the
            // text goes in without the breaks of the box's layout; a word
            // longer than a line gets places where it may be wrapped.
            fieldText_ = breakLongWords(text);
            SetMessage(wxString());
            DoCreateMsgdialog();
            fieldText_.clear();
            keepWithinRoom();
        }
        SetMessage(text);
    }
    return wxMessageDialogBase::ShowModal();
}

wxSize MessageBoxDialog::room() const {
    const wxRect area = workArea(m_parent);
    return {area.GetWidth() * kBoxScreenPercent / 100, area.GetHeight() * kBoxScreenPercent / 100};
}

bool MessageBoxDialog::fitsAsLaidOut(const wxString& laidOut) const {
    const wxSize box =
        textExtent(laidOut, wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) + aroundText();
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
    const wxSize smallest(kSmallestFieldWidth, kSmallestFieldHeight);
    const int line = field_->GetCharHeight();
    // What the field takes around its text: its border and margins.
    const wxSize frame = field_->GetSizeFromTextSize(0, line) - wxSize(0, line);
    wxSize size = frame + wxSize(textExtent(fieldText_, field_->GetFont()).GetWidth(), 0);
    size.DecTo(most);
    size.IncTo(smallest);
    int shown =
        wrappedLines(fieldText_, field_->GetFont(), size.GetWidth() - frame.GetWidth()) * line;
    if (shown > most.GetHeight() - frame.GetHeight()) {
        // Half a line shows at its foot: there is more below, whether or not
        // the desktop shows scroll bars.
        shown = std::max(1, (most.GetHeight() - frame.GetHeight()) / line - 1) * line + line / 2;
    }
    size.SetHeight(frame.GetHeight() + shown);
    size.DecTo(most);
    size.IncTo(smallest);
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
