#pragma once
// One connection's line in the latency graph: its name, its colour and its
// last 30 samples.

#include <wx/object.h>
#include <wx/string.h>

#include <array>

class LatencyEntry : public wxObject {
public:
    static constexpr size_t kSamples = 30;

    // The connection name of the entry's first sample; never updated.
    wxString name;
    // A name of the graph's colour palette.
    wxString colourName;
    // Milliseconds, index 0 oldest, index 29 newest; 0 means no sample.
    std::array<float, kSamples> latencies{};
};
