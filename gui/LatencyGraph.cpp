/*
 * Collects per-connection round-trip samples from the bus and paints them as lines.
 * handleConnectionLatencyStatistic finds or creates the entry for a connection id, giving a new
 * entry the next palette colour, shifts its 30 samples one place older and stores the new one
 * bounded. It then asks for a repaint. handleConnectionChanged drops the entry once the connection
 * is neither logged in nor connected. The paint handler calls draw, which derives a common scale
 * from the largest stored sample and draws the title, grid, labels, legend and line segments for
 * the current client size.
 */
#include "gui/LatencyGraph.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include <cmath>

#include "core/ControlCharacters.h"
#include "core/Language.h"
#include "core/payloads/ConnectionLatencyStatisticPayload.h"
#include "core/records/ConnectionEvent.h"
#include "core/records/RecordStates.h"
#include "gui/LanguageFormat.h"

namespace {

// Handed out in this order through nextColourIndex; the array's size is kPaletteSize, so the
// modulo in the handlers keeps every index in range.
const char* const kPalette[LatencyGraph::kPaletteSize] = {
    "BLUE",
    "CYAN",
    "FOREST GREEN",
    "RED",
    "CORAL",
    "DARK ORCHID",
    "BROWN",
    "BLACK",
    "AQUAMARINE",
    "CADET BLUE",
    "CORNFLOWER BLUE",
    "DARK GREY",
    "BLUE VIOLET",
    "DARK SLATE BLUE",
    "DARK SLATE GREY",
    "DARK TURQUOISE",
    "FIREBRICK",
    "ORANGE",
    "YELLOW",
    "TAN",
};

// Grid lines and the lighter labels (red, green, blue).
constexpr unsigned char kGridGrey = 240;
constexpr unsigned char kLightTextGrey = 200;

// The English time-label format, used when a translation's does not fit.
const char* const kSecondsAgoFallback = "%d sec ago";

// Conversion to an integer towards zero, as the drawing's positions are taken.
int toInt(double value) {
    // Truncates rather than rounds: 12.9 gives 12 and -0.5 gives 0.
    return static_cast<int>(value);
}

// Samples are drawn between 0 and kMaxLatencyMs; what is not a number or
// below 0 is no sample.
float boundedSample(float latency) {
    // NaN, infinities and negatives become 0, which draw treats as a missing sample and leaves as
    // a gap.
    if (!std::isfinite(latency) || latency < 0)
        return 0;
    // For example, 2500000 is stored as 1000000.
    return latency > LatencyGraph::kMaxLatencyMs ? LatencyGraph::kMaxLatencyMs : latency;
}

}  // namespace

uint8_t LatencyGraph::nextColourIndex = 0;

const char* LatencyGraph::paletteName(int index) {
    // Any non-negative index wraps around the palette: 23 gives index 3, "RED".
    return kPalette[index % kPaletteSize];
}

int LatencyGraph::scaleFor(float maxLatency) {
    if (maxLatency <= 0)
        return 0;
    // Whole milliseconds rounded down to a multiple of 10, plus 10, so the scale always lies
    // strictly above the largest sample: 37.8 gives 40, 40.0 gives 50, and 0.5 gives 10.
    return toInt(maxLatency) / 10 * 10 + 10;
}

LatencyGraph::LatencyGraph(int period, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER | wxFULL_REPAINT_ON_RESIZE, "panel"),
      period_(period),
      secondsAgoFormat_(checkedLanguageFormat("LATENCY_NSEC_AGO", "d", kSecondsAgoFallback)) {
    Bind(wxEVT_PAINT, &LatencyGraph::handlePaint, this);
    bindEvents();
}

LatencyGraph::~LatencyGraph() {
    unbindEvents();
    entries_.clear();
}

void LatencyGraph::bindEvents() {
    bindings_.bind(EVT_CONNECTION_LATENCY_STATISTIC,
                   &LatencyGraph::handleConnectionLatencyStatistic, this);
    bindings_.bind(EVT_CONNECTION_CHANGED, &LatencyGraph::handleConnectionChanged, this);
}

void LatencyGraph::unbindEvents() {
    bindings_.unbindAll();
}

void LatencyGraph::handleConnectionLatencyStatistic(wxThreadEvent& event) {
    // Skipped first, so the bus passes the event on to other handlers even when this one returns
    // early.
    event.Skip();
    ConnectionLatencyStatisticPayload sample;
    if (!readPayload(event, &sample))
        return;
    auto found = entries_.find(sample.connectionId);
    // The first sample of an id creates its entry, and the name from this sample is kept from then
    // on.
    if (found == entries_.end()) {
        LatencyEntry entry;
        entry.name = sample.connectionName;
        entry.colourName = kPalette[nextColourIndex];
        // The static counter wraps within the palette and is shared by all graphs, so a later
        // graph's first connection gets the colour after the last one given out.
        nextColourIndex = (nextColourIndex + 1) % kPaletteSize;
        found = entries_.emplace(sample.connectionId, entry).first;
    }
    auto& latencies = found->second.latencies;
    // Drops index 0, the oldest sample, and moves each later sample one step left, freeing the
    // last index for the newest.
    for (size_t i = 0; i + 1 < latencies.size(); ++i)
        latencies[i] = latencies[i + 1];
    latencies.back() = boundedSample(sample.latency);
    Refresh(true);
}

// Bound after the other handlers of this id, so it runs first: it must pass
// the record on.
void LatencyGraph::handleConnectionChanged(wxThreadEvent& event) {
    event.Skip();
    ConnectionEvent connection;
    if (!readPayload(event, &connection))
        return;
    // A connection keeps its line while logged in or connected.
    if (connection.state == ConnectionPhase::LoggedIn ||
        connection.state == ConnectionPhase::Connected)
        return;
    // erase returns how many entries it removed, so an unknown id causes no repaint.
    if (entries_.erase(connection.connectionId) > 0)
        Refresh(true);
}

void LatencyGraph::handlePaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    draw(dc);
}

float LatencyGraph::getMaxLatency() const {
    // Starting at 0 means no entries, or only missing samples, give 0, and scaleFor then returns a
    // scale of 0.
    float max = 0;
    for (const auto& [id, entry] : entries_) {
        for (float latency : entry.latencies) {
            if (latency > max)
                max = latency;
        }
    }
    return max;
}

wxString LatencyGraph::legendText(uint16_t connectionId, const LatencyEntry& entry) const {
    // The name comes from the hub.
    return wxString::Format("%s (%u)", replaceControlCharacters(entry.name),
                            static_cast<unsigned>(connectionId));
}

int LatencyGraph::getLegendWidth(wxDC& dc) const {
    int widest = 0;
    for (const auto& [id, entry] : entries_) {
        const int width = dc.GetTextExtent(legendText(id, entry)).GetWidth();
        if (width > widest)
            widest = width;
    }
    return widest;
}

// 0 ms lies on y = H - 40 and the scale on y = top; the newest sample on the
// "Now" tick, the oldest 29 steps to its left on x = 40.
void LatencyGraph::draw(wxDC& dc) {
    const wxSize client = GetClientSize();
    const int W = client.GetWidth();
    const int H = client.GetHeight();
    dc.Clear();
    // The widest legend text reserves a column on the right. With a width of 640 and L = 100, the
    // plot spans x = 40 to 530 and the legend starts at 535.
    const int L = getLegendWidth(dc);

    const wxString title = getLanguageString("LATENCY_GRAPH_TITLE");
    const wxSize titleSize = dc.GetTextExtent(title);
    // The title's height also serves as the legend's row height and as the offset that centres the
    // axis labels.
    const int T = titleSize.GetHeight();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(title, (W - titleSize.GetWidth()) / 2, 5);

    const int top = T + 10;
    const double plotW = W - L - 50;
    const double plotH = H - T - 50;
    // Too small a client area leaves no room for the plot: the title only.
    if (plotW <= 0 || plotH <= 0)
        return;
    // The y axis has ten grid rows and the x axis thirty columns. The samples sit at k * xstep for
    // k = 0 to 29, so the newest lies one column left of the plot's right edge.
    const double ystep = plotH / 10;
    const double xstep = plotW / 30;

    // The frame is one pixel wider and taller than plotW and plotH.
    dc.DrawRectangle(40, T + 10, W - L - 49, H - T - 49);

    const wxColour lightText(kLightTextGrey, kLightTextGrey, kLightTextGrey);
    dc.SetPen(wxPen(wxColour(kGridGrey, kGridGrey, kGridGrey), 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(lightText);
    const int S = scaleFor(getMaxLatency());

    for (int i = 1; i <= 9; ++i) {
        const double y = top + i * ystep;
        dc.DrawLine(41, toInt(y), W - L - 11, toInt(y));
        if (S != 0) {
            const wxString label =
                wxString::Format("%u", static_cast<unsigned>(toInt(S - S / 10 * i)));
            const wxSize size = dc.GetTextExtent(label);
            dc.DrawText(label, 35 - size.GetWidth(), toInt(y - size.GetHeight() * 0.5));
        }
    }
    for (int j = 1; j <= 29; ++j) {
        const int x = toInt(j * xstep + 40);
        dc.DrawLine(x, T + 11, x, H - 41);
    }
    // A scale of 0 means no sample is stored. The graph then shows only the title and the grid,
    // with no axis labels, time labels, legend or lines.
    if (S == 0)
        return;

    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
    // Centred on the zero line at y = H - 40, offset by half a text height.
    dc.DrawText("0ms", 5, toInt((H - 40) - T * 0.5));
    dc.DrawLine(35, H - 40, 40, H - 40);
    dc.DrawLine(40, H - 40, 40, H - 35);
    dc.DrawText(wxString::Format("%ums", static_cast<unsigned>(S)), 5, toInt(top - T * 0.5));
    dc.DrawLine(35, top, 40, top);

    // The x position of sample index 29, the newest.
    const int xnow = toInt(29 * xstep + 40);
    const wxString now = getLanguageString("LATENCY_NOW");
    dc.DrawText(now, xnow - dc.GetTextExtent(now).GetWidth() / 2, H - 35);
    dc.DrawLine(xnow, H - 40, xnow, H - 35);
    // The span of all 30 samples: a period of 5 seconds gives 150 on the left and 75 in the
    // middle.
    dc.DrawText(wxString::Format(secondsAgoFormat_, period_ * 30), 40, H - 35);
    dc.SetTextForeground(lightText);
    const wxString middle = wxString::Format(secondsAgoFormat_, toInt(period_ * 30.0 * 0.5));
    const int middleWidth = dc.GetTextExtent(middle).GetWidth();
    // Centred under the middle of the plot, at x = 40 + plotW / 2.
    dc.DrawText(middle, toInt(40 - middleWidth * 0.5 + plotW * 0.5), H - 35);

    int n = 0;
    for (const auto& [id, entry] : entries_) {
        const wxColour colour = colourDatabase_.Find(entry.colourName);
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        dc.SetTextForeground(colour);
        // Each entry's legend sits one text height below the previous one, in its line's colour.
        dc.DrawText(legendText(id, entry), W - 5 - L, top + n * T);
        for (size_t k = 0; k + 1 < entry.latencies.size(); ++k) {
            const float a = entry.latencies[k];
            const float b = entry.latencies[k + 1];
            if (a == 0 || b == 0)
                continue;  // a missing sample leaves a gap
            // The height is the sample's share of the scale: a = 20 with S = 40 and plotH = 400
            // lies 200 pixels above the zero line. Samples stay below the scale, so lines stay
            // inside the plot.
            dc.DrawLine(toInt(k * xstep + 40), (H - 40) - toInt(a / S * plotH),
                        toInt((k + 1) * xstep + 40), (H - 40) - toInt(b / S * plotH));
        }
        ++n;
    }
}
