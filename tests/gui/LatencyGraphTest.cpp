// The latency graph: the samples it keeps from the bus, and its drawing,
// rendered into a memory device context and probed pixel by pixel where the
// drawing rules put axes, grid, labels, legend and lines.
#include <wx/dcmemory.h>

#include <cmath>
#include <limits>

#include "core/payloads/ConnectionLatencyStatisticPayload.h"
#include "core/records/ConnectionEvent.h"
#include "gui/LatencyGraph.h"
#include "gui/StatisticsViewer.h"
#include "tests/support/gui/GuiTest.h"

using namespace testing_support;

namespace {

constexpr int kPeriod = 3;

void postSample(uint16_t connectionId, float latency, const wxString& name = "hub") {
    ConnectionLatencyStatisticPayload sample;
    sample.connectionId = connectionId;
    sample.latency = latency;
    sample.connectionName = name;
    postMessage(EVT_CONNECTION_LATENCY_STATISTIC, sample);
}

void postState(uint16_t connectionId, int32_t state) {
    ConnectionEvent connection;
    connection.connectionId = connectionId;
    connection.state = state;
    postMessage(EVT_CONNECTION_CHANGED, connection);
}

bool sameColour(const wxImage& image, int x, int y, const wxColour& colour, int tolerance = 0) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return false;
    return std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
           std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance;
}

// A pixel of that colour at (x, y) or next to it: lines may fall half a
// pixel either way.
bool colourNear(const wxImage& image, int x, int y, const wxColour& colour) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (sameColour(image, x + dx, y + dy, colour, 40))
                return true;
        }
    }
    return false;
}

// Pixels of that colour from row `fromY` down.
int countColour(const wxImage& image, const wxColour& colour, int fromY) {
    int count = 0;
    for (int y = fromY; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x)
            count += sameColour(image, x, y, colour, 5) ? 1 : 0;
    }
    return count;
}

class LatencyGraphTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        viewer = new StatisticsViewer(frame(), kPeriod);
        graph = viewer->graph();
        viewer->SetClientSize(500, 300);
        settleWindows();
    }

    void sample(uint16_t connectionId, float latency, const wxString& name = "hub") {
        const size_t before = received;
        postSample(connectionId, latency, name);
        ASSERT_TRUE(recorder.waitFor(EVT_CONNECTION_LATENCY_STATISTIC, before + 1));
        received = before + 1;
    }

    const LatencyEntry& entry(uint16_t connectionId) {
        return graph->getEntries().at(connectionId);
    }

    // The graph as drawn for its client size, and the numbers the drawing
    // rules derive from that size.
    wxImage render() {
        const wxSize size = graph->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        graph->draw(dc);
        W = size.GetWidth();
        H = size.GetHeight();
        T = dc.GetTextExtent(title()).GetHeight();
        L = graph->getLegendWidth(dc);
        top = T + 10;
        plotW = W - L - 50;
        plotH = H - T - 50;
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }

    static wxString title() { return "Latency (Low & Consistent is best)"; }

    // Whether `text` stands at `at` in that colour: every pixel that the text
    // covers when drawn alone on white is the same in the graph (left of
    // `beforeX` only, where something else is drawn over the text's right).
    bool textAt(const wxImage& image, const wxString& text, wxPoint at, const wxColour& colour,
                int beforeX = std::numeric_limits<int>::max()) {
        wxBitmap bitmap(image.GetWidth(), image.GetHeight());
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetTextForeground(colour);
        dc.DrawText(text, at);
        const wxSize extent = dc.GetTextExtent(text);
        dc.SelectObject(wxNullBitmap);
        const wxImage alone = bitmap.ConvertToImage();
        int glyphPixels = 0;
        for (int y = at.y; y < at.y + extent.y && y < image.GetHeight(); ++y) {
            for (int x = at.x; x < at.x + extent.x && x < image.GetWidth() && x < beforeX; ++x) {
                if (x < 0 || y < 0 || sameColour(alone, x, y, *wxWHITE))
                    continue;
                ++glyphPixels;
                if (!sameColour(
                        image, x, y,
                        wxColour(alone.GetRed(x, y), alone.GetGreen(x, y), alone.GetBlue(x, y))))
                    return false;
            }
        }
        return glyphPixels > 0;
    }

    wxPoint point(int k, float latency, int scale) const {
        return {static_cast<int>(k * (plotW / 30) + 40),
                (H - 40) - static_cast<int>(latency / scale * plotH)};
    }

    MessageRecorder recorder{{EVT_CONNECTION_LATENCY_STATISTIC, EVT_CONNECTION_CHANGED}};
    size_t received = 0;
    StatisticsViewer* viewer = nullptr;
    LatencyGraph* graph = nullptr;
    int W = 0, H = 0, T = 0, L = 0, top = 0;
    double plotW = 0, plotH = 0;
};

const wxColour kGrid(240, 240, 240);
const wxColour kLight(200, 200, 200);

TEST_F(LatencyGraphTest, TheWindowIsTitledAndHoldsTheGraph) {
    EXPECT_EQ(viewer->GetTitle(), "Statistics");
    EXPECT_EQ(viewer->GetName(), "dialog");
    EXPECT_TRUE(viewer->IsShown());
    EXPECT_FALSE(viewer->IsModal());
    EXPECT_EQ(graph->GetClientSize(), viewer->GetClientSize());
}

TEST_F(LatencyGraphTest, SamplesArriveFromTheBusAndShiftThroughThirtyPlaces) {
    sample(7, 12.5f, "Office hub");
    ASSERT_EQ(graph->getEntries().size(), 1u);
    EXPECT_EQ(entry(7).name, "Office hub");
    EXPECT_FLOAT_EQ(entry(7).latencies[29], 12.5f);
    EXPECT_FLOAT_EQ(entry(7).latencies[28], 0);

    for (int i = 1; i <= 30; ++i)
        sample(7, static_cast<float>(i), "Renamed hub");
    EXPECT_EQ(entry(7).name, "Office hub");  // the first sample's name stays
    for (size_t k = 0; k < LatencyEntry::kSamples; ++k)
        EXPECT_FLOAT_EQ(entry(7).latencies[k], static_cast<float>(k + 1)) << k;
    EXPECT_FLOAT_EQ(graph->getMaxLatency(), 30);
}

TEST_F(LatencyGraphTest, SamplesThatAreNotNumbersOrOutOfRangeAreBounded) {
    sample(1, std::numeric_limits<float>::quiet_NaN());
    sample(1, std::numeric_limits<float>::infinity());
    sample(1, -5);
    sample(1, 3.0e38f);
    const auto& latencies = entry(1).latencies;
    EXPECT_FLOAT_EQ(latencies[26], 0);
    EXPECT_FLOAT_EQ(latencies[27], 0);
    EXPECT_FLOAT_EQ(latencies[28], 0);
    EXPECT_FLOAT_EQ(latencies[29], LatencyGraph::kMaxLatencyMs);
    render();  // the scale's arithmetic stays in range
}

TEST_F(LatencyGraphTest, OnlyLoggedInAndConnectedKeepAConnectionsLine) {
    struct Case {
        int32_t state;
        bool kept;
    };
    const Case cases[] = {{0, false}, {1, true},  {2, false}, {3, false},
                          {4, true},  {5, false}, {6, false}};
    size_t changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        sample(9, 4);
        postState(9, c.state);
        postState(10, c.state);  // no entry: nothing to remove
        changes += 2;
        // The message goes on to the handlers bound before the graph.
        ASSERT_TRUE(recorder.waitFor(EVT_CONNECTION_CHANGED, changes));
        EXPECT_EQ(graph->getEntries().count(9), c.kept ? 1u : 0u);
    }
}

TEST_F(LatencyGraphTest, ColoursFollowThePaletteAcrossGraphsAndComeRoundAfterTwenty) {
    sample(1, 1);
    const wxString first = entry(1).colourName;
    int index = 0;
    while (index < LatencyGraph::kPaletteSize && LatencyGraph::paletteName(index) != first)
        ++index;
    ASSERT_LT(index, LatencyGraph::kPaletteSize);
    for (uint16_t id = 2; id <= 10; ++id) {
        sample(id, 1);
        EXPECT_EQ(entry(id).colourName, LatencyGraph::paletteName(index + id - 1));
    }
    // A reopened window goes on with the next colour.
    viewer->Destroy();
    settleWindows();
    viewer = new StatisticsViewer(frame(), kPeriod);
    graph = viewer->graph();
    EXPECT_TRUE(graph->getEntries().empty());
    for (uint16_t id = 11; id <= 21; ++id)
        sample(id, 1);
    EXPECT_EQ(entry(11).colourName, LatencyGraph::paletteName(index + 10));
    EXPECT_EQ(entry(21).colourName, first);  // the 21st entry made
}

TEST_F(LatencyGraphTest, ThePalettesNamesGiveTheirColours) {
    struct Case {
        const char* name;
        unsigned char red, green, blue;
    };
    const Case palette[LatencyGraph::kPaletteSize] = {
        {"BLUE", 0, 0, 255},
        {"CYAN", 0, 255, 255},
        {"FOREST GREEN", 35, 142, 35},
        {"RED", 255, 0, 0},
        {"CORAL", 255, 127, 0},
        {"DARK ORCHID", 153, 50, 204},
        {"BROWN", 165, 42, 42},
        {"BLACK", 0, 0, 0},
        {"AQUAMARINE", 112, 219, 147},
        {"CADET BLUE", 95, 159, 159},
        {"CORNFLOWER BLUE", 66, 66, 111},
        {"DARK GREY", 47, 47, 47},
        {"BLUE VIOLET", 159, 95, 159},
        {"DARK SLATE BLUE", 107, 35, 142},
        {"DARK SLATE GREY", 47, 79, 79},
        {"DARK TURQUOISE", 112, 147, 219},
        {"FIREBRICK", 142, 35, 35},
        {"ORANGE", 204, 50, 50},
        {"YELLOW", 255, 255, 0},
        {"TAN", 219, 147, 112},
    };
    wxColourDatabase colours;
    for (int i = 0; i < LatencyGraph::kPaletteSize; ++i) {
        const Case& c = palette[i];
        EXPECT_STREQ(LatencyGraph::paletteName(i), c.name);
        EXPECT_EQ(colours.Find(c.name), wxColour(c.red, c.green, c.blue)) << c.name;
    }
}

TEST_F(LatencyGraphTest, TheScaleIsTheMultipleOfTenAboveTheLargestSample) {
    struct Case {
        float max;
        int scale;
    };
    for (const Case& c : {Case{0, 0}, Case{0.4f, 10}, Case{3.7f, 10}, Case{9.99f, 10}, Case{10, 20},
                          Case{25, 30}, Case{99.5f, 100}}) {
        EXPECT_EQ(LatencyGraph::scaleFor(c.max), c.scale) << c.max;
    }
}

TEST_F(LatencyGraphTest, WithoutSamplesOnlyTitleFrameAndGridAreDrawn) {
    const wxImage image = render();
    wxBitmap probe(1, 1);
    wxMemoryDC dc(probe);
    const int titleWidth = dc.GetTextExtent(title()).GetWidth();
    EXPECT_TRUE(textAt(image, title(), {(W - titleWidth) / 2, 5}, *wxBLACK));

    // The frame: left edge at x = 40, top at T + 10, bottom at H - 40.
    for (int y : {top + 5, H / 2, H - 45})
        EXPECT_TRUE(sameColour(image, 40, y, *wxBLACK)) << y;
    for (int x : {60, W / 2, W - 20})
        EXPECT_TRUE(sameColour(image, x, top, *wxBLACK)) << x;
    EXPECT_TRUE(sameColour(image, W / 2, H - 40, *wxBLACK));
    // Nine grid lines across, twenty-nine down.
    for (int i = 1; i <= 9; ++i) {
        const int y = static_cast<int>(top + i * (plotH / 10));
        EXPECT_TRUE(sameColour(image, 45, y, kGrid)) << i;
    }
    for (int j = 1; j <= 29; ++j) {
        const int x = static_cast<int>(j * (plotW / 30) + 40);
        EXPECT_TRUE(sameColour(image, x, top + 5, kGrid)) << j;
    }
    // No scale, no time labels, no legend: below the title only the frame's
    // black and the grid's grey (blended a little where lines meet).
    for (int y = top; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ASSERT_TRUE(sameColour(image, x, y, *wxWHITE, 16) ||
                        sameColour(image, x, y, *wxBLACK, 16) || sameColour(image, x, y, kGrid, 16))
                << x << "," << y;
        }
    }
}

TEST_F(LatencyGraphTest, AxesLabelsLegendAndLinesStandWhereTheRulesPutThem) {
    sample(3, 2.0f, "Lab hub");
    sample(3, 3.7f, "Lab hub");
    const wxImage image = render();
    const int S = 10;
    // Scale labels: "10ms" at the top, "0ms" at the bottom, grid labels 9..1
    // in light grey, each centred on its line.
    // (The tick at y = top runs through the label's right end.)
    EXPECT_TRUE(textAt(image, "10ms", {5, static_cast<int>(top - T * 0.5)}, *wxBLACK, 35));
    EXPECT_TRUE(textAt(image, "0ms", {5, static_cast<int>((H - 40) - T * 0.5)}, *wxBLACK));
    wxBitmap probe(1, 1);
    wxMemoryDC dc(probe);
    for (int i = 1; i <= 9; ++i) {
        const wxString label = wxString::Format("%d", S - i);
        const wxSize size = dc.GetTextExtent(label);
        const double y = top + i * (plotH / 10);
        EXPECT_TRUE(textAt(image, label,
                           {35 - size.GetWidth(), static_cast<int>(y - size.GetHeight() * 0.5)},
                           kLight))
            << label;
    }
    // Time labels: 30 periods ago in black, half of it in grey, "Now" on
    // the newest sample's tick.
    EXPECT_TRUE(textAt(image, "90 sec ago", {40, H - 35}, *wxBLACK));
    const int middleWidth = dc.GetTextExtent("45 sec ago").GetWidth();
    EXPECT_TRUE(textAt(image, "45 sec ago",
                       {static_cast<int>(40 - middleWidth * 0.5 + plotW * 0.5), H - 35}, kLight));
    const int xnow = static_cast<int>(29 * (plotW / 30) + 40);
    EXPECT_TRUE(
        textAt(image, "Now", {xnow - dc.GetTextExtent("Now").GetWidth() / 2, H - 35}, *wxBLACK));
    EXPECT_TRUE(sameColour(image, xnow, H - 37, *wxBLACK));  // its tick

    // Legend and line in the entry's colour; the line ends on the "Now" tick.
    const wxColour colour = wxTheColourDatabase->Find(entry(3).colourName);
    EXPECT_TRUE(textAt(image, "Lab hub (3)", {W - 5 - L, top}, colour));
    const wxPoint from = point(28, 2.0f, S);
    const wxPoint to = point(29, 3.7f, S);
    EXPECT_EQ(to.x, xnow);
    EXPECT_TRUE(colourNear(image, from.x, from.y, colour));
    EXPECT_TRUE(colourNear(image, to.x, to.y, colour));
    EXPECT_TRUE(colourNear(image, (from.x + to.x) / 2, (from.y + to.y) / 2, colour));
}

TEST_F(LatencyGraphTest, AMissingSampleBreaksTheLineAndLegendRowsFollowConnectionIds) {
    // Entries come in out of id order; rows stand by id.
    sample(20, 5, "second");
    sample(4, 8, "first");
    sample(4, 0, "first");
    sample(4, 6, "first");
    sample(20, 5, "second");
    const wxImage image = render();
    const int S = 10;
    const wxColour first = wxTheColourDatabase->Find(entry(4).colourName);
    const wxColour second = wxTheColourDatabase->Find(entry(20).colourName);
    EXPECT_TRUE(textAt(image, "first (4)", {W - 5 - L, top}, first));
    EXPECT_TRUE(textAt(image, "second (20)", {W - 5 - L, top + T}, second));
    // Connection 4: 8, 0, 6 in places 27 to 29: no segment on either side of
    // the gap.
    const wxPoint a = point(27, 8, S);
    const wxPoint gap = point(28, 0, S);
    const wxPoint c = point(29, 6, S);
    EXPECT_FALSE(colourNear(image, (a.x + gap.x) / 2, (a.y + gap.y) / 2, first));
    EXPECT_FALSE(colourNear(image, (gap.x + c.x) / 2, (gap.y + c.y) / 2, first));
    // Connection 20: 5 and 5 in places 28 and 29, joined.
    const wxPoint p28 = point(28, 5, S);
    const wxPoint p29 = point(29, 5, S);
    EXPECT_TRUE(colourNear(image, (p28.x + p29.x) / 2, p28.y, second));
}

TEST_F(LatencyGraphTest, AClientAreaTooSmallForThePlotDrawsNoPlot) {
    sample(1, 12, "a hub with a rather long name for the legend");
    for (const wxSize size : {wxSize(60, 300), wxSize(500, 40), wxSize(1, 1)}) {
        SCOPED_TRACE(size.x);
        viewer->SetClientSize(size);
        settleWindows();
        const wxImage image = render();
        ASSERT_TRUE(plotW <= 0 || plotH <= 0);
        const wxColour colour = wxTheColourDatabase->Find(entry(1).colourName);
        // Below the title: nothing of the grid, the lines or the legend.
        EXPECT_EQ(countColour(image, kGrid, T + 10), 0);
        EXPECT_EQ(countColour(image, colour, T + 10), 0);
    }
}

TEST_F(LatencyGraphTest, HubNamesAreShownWithoutControlCharacters) {
    sample(2, 5, "evil\nhub\x1b[31m");
    const wxImage image = render();
    EXPECT_TRUE(textAt(image, "evil?hub?[31m (2)", {W - 5 - L, top},
                       wxTheColourDatabase->Find(entry(2).colourName)));
}

TEST_F(LatencyGraphTest, AClosedWindowStopsFollowingTheBus) {
    sample(5, 1);
    viewer->Destroy();
    settleWindows();
    viewer = nullptr;
    graph = nullptr;
    // Nothing handles the samples now; they pass without harm.
    postSample(5, 2);
    postState(5, 5);
    ASSERT_TRUE(recorder.waitFor(EVT_CONNECTION_CHANGED));
    ASSERT_TRUE(recorder.waitFor(EVT_CONNECTION_LATENCY_STATISTIC, 2));
}

TEST_F(LatencyGraphTest, ScreenshotOfTheStatisticsWindow) {
    const char* names[] = {"VX02-Hub.1201", "Lab hub", "Office"};
    for (int round = 0; round < 30; ++round) {
        for (uint16_t id = 1; id <= 3; ++id) {
            const float wave = static_cast<float>(std::sin(round / 3.0 + id));
            sample(id, id == 2 && round == 20 ? 0 : 4.0f * id + 2.5f * wave, names[id - 1]);
        }
    }
    EXPECT_FALSE(saveScreenshot(viewer, "statistics-window").empty());
}

}  // namespace
