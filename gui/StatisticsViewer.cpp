#include "gui/StatisticsViewer.h"

#include <wx/event.h>
#include <wx/sizer.h>

#include "core/Language.h"
#include "gui/CentreWhenShown.h"
#include "gui/LatencyGraph.h"

StatisticsViewer::StatisticsViewer(wxWindow* parent, int period)
    : wxDialog(parent, wxID_ANY, getLanguageString("STATISTICS_BUTTON_LABEL"), wxDefaultPosition,
               wxSize(500, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxFULL_REPAINT_ON_RESIZE, "dialog") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    graph_ = new LatencyGraph(period, this);
    sizer->Add(graph_, 1, wxEXPAND, 0);
    SetSizer(sizer);
    SetAutoLayout(true);
    // Escape closes the window as its close button does, as it closes every
    // other dialog of the window: the toolkit turns Escape into a click of a
    // dialog's Cancel button, which this one has not. The close event lets
    // whoever owns the window destroy it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            Close();
            return;
        }
        event.Skip();
    });
    // Over the window that opened it, not wherever the desktop puts it.
    CentreOnParent(wxBOTH);
    centreWhenShown(this);
    Show();
}

StatisticsViewer::~StatisticsViewer() = default;
