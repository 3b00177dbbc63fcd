#pragma once
// The configuration store: one wxFileConfig on a local INI file, reached by
// every component through the Application interface, from any thread.
//
// Every access holds one non-recursive lock for its whole run (the write and
// its flush, the reset, the final flush), and no operation calls another while
// holding it. The file holds device passwords and hook commands: it is kept
// 0600 in a 0700 folder, and values are never expanded (a "$" in a password or
// a hook command reads back unchanged).
//
// Keys and values are bounded (core/ConfigKey.h): a key longer than
// kMaxConfigKeyLength or holding a control character is refused by every
// operation (a read gives its default, a write fails and writes nothing), as
// is a value longer than kMaxConfigValueLength. The file is only ever given
// an absolute key whose group path holds no "." or ".." (resolveConfigKey),
// since its own handling of them grows with the square of their number.

#include <wx/string.h>
#include <wx/thread.h>

#include <memory>

#include "core/ConfigTransactions.h"
#include "core/Result.h"

class wxFileConfig;

class ConfigStore : public ConfigTransactions {
public:
    ConfigStore();
    ~ConfigStore() override;
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // Opens the configuration: `requestedPath` is the -c value, or empty for
    // vnx.ini in the folder .Varnexa of the user's home (made 0700). A given
    // path is made absolute; its folder is neither made nor changed. An absent
    // file gives an empty configuration, written by the first flush.
    void initializeAndLoadConfig(const wxString& requestedPath);

    // ~/.Varnexa: the default place of the configuration and of the log.
    static wxString defaultFolder();

    // The absolute path of the configuration file, and that path up to its
    // last "/" (empty before initializeAndLoadConfig).
    wxString getConfigPath() const;
    wxString getConfigFolder() const;

    // Writes flush at once; a failed flush is logged and returns false (the
    // value stays in memory and reaches the file with the next good flush).
    bool writeString(const wxString& key, const wxString& value);
    bool writeBool(const wxString& key, bool value);
    bool writeInt(const wxString& key, int value, bool flush);

    bool readString(const wxString& key, wxString* out) const;
    bool readString(const wxString& key, wxString* out, const wxString& defaultValue) const;
    wxString readString(const wxString& key, const wxString& defaultValue) const;
    bool readLong(const wxString& key, long* out, long defaultValue) const;
    long readLong(const wxString& key, long defaultValue) const;
    int readInt(const wxString& key, int defaultValue) const;
    bool readBool(const wxString& key, bool defaultValue) const;

    // Deletes every entry and the file; the next write makes the file again.
    void reset();

    wxString toggleConfigFlag(const wxString& key) override;
    bool deleteConfigGroups(const std::vector<wxString>& groups) override;

    // The final flush at shut-down; with `deleteAll` every entry and the file
    // are deleted as well. The store is closed afterwards: reads give their
    // defaults and writes fail. Returns whether the flush succeeded.
    bool close(bool deleteAll);

    wxString certList(const wxString& folder) const;
    bool certAdd(const wxString& name, const wxString& contents) const;
    bool certRemove(const wxString& name) const;

private:
    // The key as the file is given it: checked (checkConfigKey, a refusal is
    // logged in one short line) and resolved, a relative key below the
    // folder of the default configuration.
    Result<wxString> fileKey(const wxString& key) const;
    // `doWrite` (config, file key) writes; nothing is written for a refused key.
    template <class Write>
    bool write(const wxString& key, const Write& doWrite, bool flush);
    bool flushLocked();

    mutable wxMutex mutex_;
    std::unique_ptr<wxFileConfig> config_;  // guarded by mutex_
    wxString path_;                         // guarded by mutex_
    wxString relativeBase_;                 // guarded by mutex_
};
