#include "gui/StatisticsViewer.h"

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
    // Over the window that opened it, not wherever the desktop puts it.
    CentreOnParent(wxBOTH);
    centreWhenShown(this);
    Show();
}

StatisticsViewer::~StatisticsViewer() = default;
