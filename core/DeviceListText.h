#pragma once
// The listing of hubs, groups and devices that "LIST" and "LIST FULL" put
// between their header and legend: one line per hub, per group of the hub
// and per device of the group, each with its auto-use marker and use mark;
// the full form adds every item's information block, indented under its
// line. Hub-supplied text is made printable.
//
// Main thread; the whole listing is built under one hold of the model lock.

#include <wx/string.h>

class Application;
class ConnectionState;
class HubModel;
class ModelTexts;

class DeviceListText {
public:
    DeviceListText(Application& app, HubModel& model, ModelTexts& blocks);

    // Empty when the model holds no connection.
    wxString getDeviceListText(bool full);

private:
    wxString hubListing(const ConnectionState& state, const wxString& all, bool full);

    Application& app_;
    HubModel& model_;
    ModelTexts& blocks_;
};
