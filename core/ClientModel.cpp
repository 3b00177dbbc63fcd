#include "core/ClientModel.h"

#include "core/ShellHookRunner.h"

ClientModel::ClientModel(Application& app, ConfigTransactions& transactions,
                         std::chrono::milliseconds hookTimeout)
    : hookRunner_(std::make_unique<ShellHookRunner>(hookTimeout)),
      model_(app),
      hooks_(app, *hookRunner_),
      autoUse_(app, transactions, model_, delays_),
      retries_(app, model_, autoUse_, delays_),
      passwords_(app, model_, seams_, delays_),
      deviceUse_(model_, hooks_, delays_, seams_),
      bindAcks_(app, model_, hooks_, passwords_, retries_) {
    seams_.prompter = &daemonPrompter_;
    model_.setFreeGroupDecision([this](const GroupEvent& group, const ConnectionEvent& connection) {
        return autoUse_.decideFreeGroup(group, connection);
    });
    model_.addConnectionEndedListener([this](uint16_t connectionId) {
        passwords_.connectionEnded(connectionId);
        retries_.connectionEnded(connectionId);
    });
}

ClientModel::~ClientModel() {
    stop();
}

void ClientModel::bindEvents() {
    if (stopped_ || !bindings_.empty())
        return;
    autoUse_.bindEvents(bindings_);
    deviceUse_.bindEvents(bindings_);
    passwords_.bindEvents(bindings_);
    model_.bindEvents(bindings_);
    bindAcks_.bindEvents(bindings_);
}

void ClientModel::stop() {
    bindings_.unbindAll();
    delays_.cancelAll();
    hookRunner_->stop();
    // Calls queued for the main thread look at this and do nothing; they are
    // freed with the model (deleting them now would leave the toolkit's list
    // of handlers with pending calls naming one that has none).
    stopped_ = true;
}

void ClientModel::setHookTimeout(std::chrono::milliseconds timeout) {
    hookRunner_->setTimeout(timeout);
}

void ClientModel::deviceAttached(uint32_t address, uint16_t connectionId) {
    mainThread_.CallAfter([this, address, connectionId] {
        if (!stopped_)
            deviceUse_.handleDeviceAttached(address, connectionId);
    });
}
