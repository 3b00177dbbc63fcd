#pragma once
// What the local control channel's commands use of the model: the hub names
// that addresses resolve against, the listing, information and client-state
// texts, and the auto-find and auto-use settings, which a command sets to the
// value it was asked for in one step. ModelQueries implements it over the
// parts that do the work; the channel's server asks the Application it is
// given for it (Application::modelAccess). Main thread only.

#include <wx/string.h>

#include <cstdint>

class ModelAccess {
public:
    virtual ~ModelAccess() = default;

    // The first connected hub whose name equals `name` ignoring case, or -1.
    virtual int getConnectionIdByHubName(const wxString& name) = 0;
    // The qualified hub name of a connection; empty when it is not connected.
    virtual wxString getQualifiedHubName(uint16_t connectionId) = 0;

    // The listing of hubs, groups and devices; `full` adds their information blocks.
    virtual wxString getDeviceListText(bool full) = 0;
    // The information blocks; empty when the model has no such item.
    virtual wxString getHubInfoText(uint16_t connectionId) = 0;
    virtual wxString getDeviceInfoText(uint32_t address, uint16_t connectionId) = 0;
    virtual wxString getGroupInfoText(uint32_t group, uint16_t connectionId) = 0;
    // The client-state XML document.
    virtual wxString getFullStateXml() = 0;

    // Auto-find on or off, the finder started or stopped with it.
    virtual void setAutoFind(bool on) = 0;
    // Auto-use of every hub, of one connected hub, of one group of a
    // connected hub; switching on takes the free groups it now covers.
    virtual void setAutoUseAll(bool on) = 0;
    virtual void setAutoUseHub(uint16_t connectionId, bool on) = 0;
    virtual void setAutoUseGroup(uint32_t group, uint16_t connectionId, bool on) = 0;
};
