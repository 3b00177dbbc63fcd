/*
 * Answers each ModelAccess call by forwarding it unchanged to the part that holds the answer. Hub
 * lookups go to the client model's hub model, and the information blocks go to ModelTexts. The
 * listing goes to DeviceListText, the state document to ClientStateXml, auto-find to its switch,
 * and auto-use to the model's rules. No method adds locking or checks of its own.
 */
#include "core/ModelQueries.h"

#include "core/AutoFindSwitch.h"
#include "core/ClientModel.h"
#include "core/ClientStateXml.h"
#include "core/DeviceListText.h"
#include "core/ModelTexts.h"

// Only references are kept, so every part passed in must outlive this object.
ModelQueries::ModelQueries(ClientModel& model, ModelTexts& texts, DeviceListText& listing,
                           ClientStateXml& stateXml, AutoFindSwitch& autoFind)
    : model_(model), texts_(texts), listing_(listing), stateXml_(stateXml), autoFind_(autoFind) {}

int ModelQueries::getConnectionIdByHubName(const wxString& name) {
    return model_.model().getConnectionIdByHubName(name);
}

wxString ModelQueries::getQualifiedHubName(uint16_t connectionId) {
    return model_.model().getQualifiedHubName(connectionId);
}

wxString ModelQueries::getDeviceListText(bool full) {
    return listing_.getDeviceListText(full);
}

wxString ModelQueries::getHubInfoText(uint16_t connectionId) {
    return texts_.getHubInfoText(connectionId);
}

wxString ModelQueries::getDeviceInfoText(uint32_t address, uint16_t connectionId) {
    return texts_.getDeviceInfoText(address, connectionId);
}

wxString ModelQueries::getGroupInfoText(uint32_t group, uint16_t connectionId) {
    return texts_.getGroupInfoText(group, connectionId);
}

wxString ModelQueries::getFullStateXml() {
    return stateXml_.getFullStateXml();
}

void ModelQueries::setAutoFind(bool on) {
    autoFind_.set(on);
}

// Auto-use changes reach the rules through the model on each call, rather than through a reference
// held here.
void ModelQueries::setAutoUseAll(bool on) {
    model_.autoUse().setAll(on);
}

void ModelQueries::setAutoUseHub(uint16_t connectionId, bool on) {
    model_.autoUse().setHub(connectionId, on);
}

void ModelQueries::setAutoUseGroup(uint32_t group, uint16_t connectionId, bool on) {
    model_.autoUse().setGroup(group, connectionId, on);
}
