#pragma once
// The rows of the info panel right of the tree, for the focused item: a
// program summary for the root, the record's details for a hub, group or
// device. Pure functions of the records (and of the current language), so
// they are tested without a display; GUIController puts them on screen.
//
// Hub-supplied texts have their control characters replaced; the panel's
// own line breaks stay.

#include <wx/string.h>

#include <array>
#include <map>

class ConnectionEvent;
class DeviceEvent;
class GroupEvent;

enum class PaneColour { Black, DarkGreen, Red };

struct PaneRow {
    wxString label;
    wxString value;
};

struct InfoPanelContent {
    static constexpr int ROWS = 15;
    std::array<PaneRow, ROWS> rows;
    // The text colour of row 0's value, when the panel sets one.
    bool colourRow0 = false;
    PaneColour row0Colour = PaneColour::Black;
    // Whether the frame is laid out again for the new texts.
    bool relayout = false;
};

// Dark green for "Active...", black for the states on the way there, red
// for everything else (closed, refused).
PaneColour hubStateColour(const wxString& stateText);

// No focused item: "Varnexa" alone.
InfoPanelContent emptyPanel();
// The root: version lines and one row per hub state with its count.
InfoPanelContent rootPanel(bool serviceMode, const wxString& serviceVersion,
                           const std::map<wxString, int>& hubStateCounts);
// A hub. Its `peer` is used as the address when set (the caller fills it in).
InfoPanelContent hubPanel(const ConnectionEvent& hub);
InfoPanelContent groupPanel(const GroupEvent& group);
InfoPanelContent devicePanel(const DeviceEvent& device);

// "ADDRESS:PORT" of a hub: its peer text, else its host, else its name.
wxString hubAddressText(const ConnectionEvent& hub);
// The hub's version: the build string up to its first blank, else
// "major.minor.revision", else empty.
wxString hubVersionText(const ConnectionEvent& hub);
