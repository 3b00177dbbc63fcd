#include "core/LocalApplication.h"

#include <wx/filename.h>

#include "core/FileCustomLog.h"
#include "core/MemoryCustomLog.h"
#include "core/PosixEventLog.h"

LocalApplication::LocalApplication(wxAppConsole* applicationObject)
    : applicationObject(applicationObject) {
    setApplication(this);
}

LocalApplication::~LocalApplication() {
    if (log_) {
        // Records buffered for our target are written before it goes.
        if (wxLog::GetActiveTarget() == log_.get())
            wxLog::SetActiveTarget(previousLog_);
        log_.reset();
    }
    if (getApplication() == this)
        setApplication(nullptr);
}

void LocalApplication::initLog() {
    wxFileName defaultFile(ConfigStore::defaultFolder(), "vnx.log");
    defaultFile.MakeAbsolute();
    const wxString defaultPath = defaultFile.GetFullPath();

    std::unique_ptr<CustomLog> target;
    if (logTarget.empty()) {
        logTarget = defaultPath;
        target = std::make_unique<FileCustomLog>(defaultPath, defaultPath);
    } else if (logTarget == "OSEventLog") {
        target = std::make_unique<PosixEventLog>();
    } else if (logTarget == "MemoryLog") {
        target = std::make_unique<MemoryCustomLog>();
    } else {
        target = std::make_unique<FileCustomLog>(logTarget, defaultPath);
    }

    wxLog* previous = wxLog::SetActiveTarget(target.get());
    if (!log_)
        previousLog_ = previous;
    log_ = std::move(target);
}

void LocalApplication::initializeAndLoadConfig() {
    config_.initializeAndLoadConfig(configPath);
    configPath = config_.getConfigPath();
}

bool LocalApplication::configWriteString(const wxString& key, const wxString& value) {
    return config_.writeString(key, value);
}

bool LocalApplication::configWriteBool(const wxString& key, bool value) {
    return config_.writeBool(key, value);
}

bool LocalApplication::configWriteInt(const wxString& key, int value, bool flush) {
    return config_.writeInt(key, value, flush);
}

bool LocalApplication::configReadString(const wxString& key, wxString* out) {
    return config_.readString(key, out);
}

bool LocalApplication::configReadString(const wxString& key, wxString* out,
                                        const wxString& defaultValue) {
    return config_.readString(key, out, defaultValue);
}

wxString LocalApplication::configReadString(const wxString& key, const wxString& defaultValue) {
    return config_.readString(key, defaultValue);
}

bool LocalApplication::configReadLong(const wxString& key, long* out, long defaultValue) {
    return config_.readLong(key, out, defaultValue);
}

long LocalApplication::configReadLong(const wxString& key, long defaultValue) {
    return config_.readLong(key, defaultValue);
}

int LocalApplication::configReadInt(const wxString& key, int defaultValue) {
    return config_.readInt(key, defaultValue);
}

bool LocalApplication::configReadBool(const wxString& key, bool defaultValue) {
    return config_.readBool(key, defaultValue);
}

void LocalApplication::configReset() {
    config_.reset();
}

// The connection manager answers these once hub connections exist.
wxString LocalApplication::getConnectionIpAsString(uint16_t) {
    return wxString();
}

wxString LocalApplication::getSslPeerInfoString(uint16_t) {
    return wxString();
}

wxString LocalApplication::certList(const wxString& folder) {
    return config_.certList(folder);
}

bool LocalApplication::certAdd(const wxString& name, const wxString& contents) {
    return config_.certAdd(name, contents);
}

bool LocalApplication::certRemove(const wxString& name) {
    return config_.certRemove(name);
}

wxString LocalApplication::showLog() {
    return log_ ? log_->getLogText() : wxString();
}

wxString LocalApplication::getConfigPath() {
    return config_.getConfigPath();
}

wxString LocalApplication::getConfigFolder() {
    return config_.getConfigFolder();
}

void LocalApplication::bindModelEvents() { model_->bindEvents(); }

void LocalApplication::stopModel() { model_->stop(); }

int LocalApplication::getConnectionIdByHubName(const wxString& name) {
    return model_->model().getConnectionIdByHubName(name);
}

wxString LocalApplication::getQualifiedHubName(uint16_t connectionId) {
    return model_->model().getQualifiedHubName(connectionId);
}

void LocalApplication::deviceAttached(uint32_t address, uint16_t connectionId) {
    model_->deviceAttached(address, connectionId);
}
