#pragma once
// An Application for unit tests of components that read settings: the
// configuration lives in memory, certificates in a folder of the test's choice.
// It installs itself as the process's Application while it lives.

#include <map>
#include <mutex>

#include "core/Application.h"

namespace testing_support {

class FakeApplication : public Application {
public:
    // configFolder: where certificates go (usually a TempDir).
    explicit FakeApplication(const wxString& configFolder = wxString());
    ~FakeApplication() override;

    bool configWriteString(const wxString& key, const wxString& value) override;
    bool configWriteBool(const wxString& key, bool value) override;
    bool configWriteInt(const wxString& key, int value, bool flush) override;
    bool configReadString(const wxString& key, wxString* out) override;
    bool configReadString(const wxString& key, wxString* out, const wxString& def) override;
    wxString configReadString(const wxString& key, const wxString& def) override;
    bool configReadLong(const wxString& key, long* out, long def) override;
    long configReadLong(const wxString& key, long def) override;
    int configReadInt(const wxString& key, int def) override;
    bool configReadBool(const wxString& key, bool def) override;
    void configReset() override;
    wxString getConnectionIpAsString(uint16_t) override { return wxString(); }
    wxString getSslPeerInfoString(uint16_t) override { return wxString(); }
    wxString certList(const wxString& folder) override;
    bool certAdd(const wxString& name, const wxString& contents) override;
    bool certRemove(const wxString& name) override;
    wxString showLog() override { return wxString(); }
    wxString getConfigPath() override { return configFolder_ + "/vnx.ini"; }
    wxString getConfigFolder() override { return configFolder_; }

    // Test access to the whole store.
    std::map<wxString, wxString> entries() const;
    bool has(const wxString& key) const;

private:
    mutable std::mutex mutex_;
    std::map<wxString, wxString> values_;
    wxString configFolder_;
    Application* previous_;
};

}  // namespace testing_support
