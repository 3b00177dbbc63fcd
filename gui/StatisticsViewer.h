#pragma once
// The statistics window: a modeless dialog holding the latency graph. The
// window's statistics command keeps at most one open and destroys it when
// the user closes it (its close button or Escape).
//
// Threads: main thread only.

#include <wx/dialog.h>

class LatencyGraph;

class StatisticsViewer : public wxDialog {
public:
    // Creates and shows the window; `period` is the keep-alive period in
    // seconds.
    StatisticsViewer(wxWindow* parent, int period);
    ~StatisticsViewer() override;

    LatencyGraph* graph() const { return graph_; }

private:
    LatencyGraph* graph_;  // owned by the window tree
};
