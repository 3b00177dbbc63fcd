#pragma once
// The window's message box: the toolkit's generic box (which the window's
// tracker of modal dialogs can end), with its icon, buttons and button
// labels. The box lays a text out itself with its long lines broken
// (boxLayoutText, MessageBoxText.h). A text it would lay out taller or wider
// than a share of its screen (a hub's notice cut to its bound makes some 45
// lines) goes instead, as it was given (but for places to wrap words
// longer than a line, breakLongWords), into a read-only field of bounded
// size beside the icon, which wraps the lines at its own width and scrolls:
// the box stays on the screen, centred on its parent, and every line of the
// text can be read.
//
// Main thread only; ShowModal runs a modal loop.

#include <wx/msgdlg.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

class wxSizer;
class wxTextCtrl;

// The share of its screen's work area (the screen less the desktop's panels)
// that a box takes at most, in percent, across and down.
constexpr int kBoxScreenPercent = 80;

class MessageBoxDialog : public wxGenericMessageDialog {
public:
    // As the toolkit's box; without a parent it stands over the
    // application's top window.
    MessageBoxDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                     long style);

    // Builds the box on its first call, as the toolkit's box does, then runs it.
    int ShowModal() override;

protected:
    // Adds the scrolled field when the text is too long for the box's own
    // layout.
    void AddMessageDialogDetails(wxSizer* sizer) override;

private:
    // The room the box has: kBoxScreenPercent of its screen's work area.
    wxSize room() const;
    // Whether the box's own layout of the text, `laidOut`, stays within
    // room().
    bool fitsAsLaidOut(const wxString& laidOut) const;
    // A box built around the field made smaller when it is still larger than
    // room(), and centred on its parent again.
    void keepWithinRoom();

    bool built_ = false;
    // The text while the box is built around the field (empty otherwise).
    wxString fieldText_;
    wxTextCtrl* field_ = nullptr;
};
