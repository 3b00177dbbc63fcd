#pragma once
// The panel of the statistics window: the round-trip latency of the last 30
// keep-alive exchanges of every active hub connection, one coloured line per
// connection over a common scale, with a legend. It collects samples only
// while it exists: it binds EVT_CONNECTION_LATENCY_STATISTIC and
// EVT_CONNECTION_CHANGED on the bus for its lifetime.
//
// Threads: main thread only (the samples arrive through the bus).

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>

#include <cstdint>
#include <map>

#include "core/Bus.h"
#include "gui/LatencyEntry.h"

class wxDC;
class wxPaintEvent;

class LatencyGraph : public wxPanel {
public:
    // A sample above this many milliseconds is drawn as this many: a hub or
    // a local "EVT," command could otherwise push the scale's integer
    // arithmetic out of range. Far above any real round trip.
    static constexpr float kMaxLatencyMs = 1000000.0f;
    static constexpr int kPaletteSize = 20;

    // `period`: the keep-alive period in seconds (only for the time labels).
    LatencyGraph(int period, wxWindow* parent);
    ~LatencyGraph() override;

    void bindEvents();
    void unbindEvents();

    void handleConnectionLatencyStatistic(wxThreadEvent& event);
    void handleConnectionChanged(wxThreadEvent& event);

    // Draws the whole graph for the panel's client size into `dc`.
    void draw(wxDC& dc);

    // The largest sample of all entries, starting from 0.
    float getMaxLatency() const;
    // The widest legend text in `dc`; 0 without entries.
    int getLegendWidth(wxDC& dc) const;

    // The scale (the top of the y axis in milliseconds) for a largest sample:
    // 0 for 0, else the multiple of 10 above its whole milliseconds.
    static int scaleFor(float maxLatency);
    // The palette's colour names, in the order they are given out.
    static const char* paletteName(int index);

    const std::map<uint16_t, LatencyEntry>& getEntries() const { return entries_; }

private:
    void handlePaint(wxPaintEvent& event);
    wxString legendText(uint16_t connectionId, const LatencyEntry& entry) const;

    int period_;
    wxColourDatabase colourDatabase_;
    std::map<uint16_t, LatencyEntry> entries_;
    // The time-label format, checked once: the paint never formats a
    // translation whose placeholders are wrong.
    wxString secondsAgoFormat_;
    BusBindings bindings_;

    // Shared by every graph of the process and never reset, so a reopened
    // window goes on with the next colour.
    static uint8_t nextColourIndex;
};
