#pragma once
// The model's answers to the local control channel (ModelAccess), given by
// the parts that hold them: the hub model, its information and listing
// texts, the client-state document, the auto-find switch and the auto-use
// rules. LocalApplication owns one and hands it to the channel's server
// (Application::modelAccess). Main thread only.

#include "core/ModelAccess.h"

class AutoFindSwitch;
class ClientModel;
class ClientStateXml;
class DeviceListText;
class ModelTexts;

class ModelQueries : public ModelAccess {
public:
    ModelQueries(ClientModel& model, ModelTexts& texts, DeviceListText& listing,
                 ClientStateXml& stateXml, AutoFindSwitch& autoFind);

    int getConnectionIdByHubName(const wxString& name) override;
    wxString getQualifiedHubName(uint16_t connectionId) override;
    wxString getDeviceListText(bool full) override;
    wxString getHubInfoText(uint16_t connectionId) override;
    wxString getDeviceInfoText(uint32_t address, uint16_t connectionId) override;
    wxString getGroupInfoText(uint32_t group, uint16_t connectionId) override;
    wxString getFullStateXml() override;
    void setAutoFind(bool on) override;
    void setAutoUseAll(bool on) override;
    void setAutoUseHub(uint16_t connectionId, bool on) override;
    void setAutoUseGroup(uint32_t group, uint16_t connectionId, bool on) override;

private:
    ClientModel& model_;
    ModelTexts& texts_;
    DeviceListText& listing_;
    ClientStateXml& stateXml_;
    AutoFindSwitch& autoFind_;
};
