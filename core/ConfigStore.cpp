/*
 * Wraps one wxFileConfig behind a mutex. initializeAndLoadConfig chooses the path, tightens file
 * modes and creates the config. Every read and write first passes its key through fileKey, without
 * the lock, and only then takes the lock for the file access and, for a write, the flush.
 * flushLocked hands each replaced file back to the invoking user. Once close has run, config_ is
 * empty, so reads return their defaults and writes return false. The certificate calls pass the
 * configuration folder to the certificate-file helpers.
 */
#include "core/ConfigStore.h"

#include <sys/stat.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/CertFiles.h"
#include "core/ConfigKey.h"
#include "core/ControlCharacters.h"
#include "core/FileOwnership.h"
#include "core/MakeFolders.h"
#include "core/TextCut.h"

namespace {

// How much of a refused key a log line shows, in characters.
constexpr size_t kLoggedKeyLength = 80;

// Removes group and other access from an existing folder or regular file of
// ours: an older installation, or the log made the folder first with 0755.
// Symbolic links are left alone.
void restrictMode(const wxString& path, mode_t wanted) {
    // lstat looks at a symbolic link itself rather than at what it points to, so links fall out at
    // the type check.
    const std::string native(path.fn_str());
    struct stat st;
    if (lstat(native.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return;
    // The mask holds the group and other bits: 0644 & 077 = 044, so the mode becomes `wanted`,
    // owner bits included; 0600 leaves it unchanged.
    if ((st.st_mode & 077) == 0)
        return;
    if (chmod(native.c_str(), wanted) != 0) {
        wxLogSysError("Cannot restrict the access rights of %s", path);
    }
}

// Makes the default folder (0700) and hands what it made to the sudo user.
void prepareDefaultFolder(const wxString& folder) {
    std::vector<std::string> created;
    // Only folders this call created are listed, so folders that already existed keep their owner.
    const int error = makeFolders(std::string(folder.fn_str()), 0700, &created);
    if (error != 0) {
        wxLogError("Cannot create the configuration folder %s (%s)", folder,
                   wxString(std::strerror(error)));
        return;
    }
    // The mode given at creation only applies to new folders, so an existing folder is restricted
    // here.
    restrictMode(folder, 0700);
    for (const std::string& made : created)
        chownToInvokingUser(wxString(made.c_str(), *wxConvFileName));
}

}  // namespace

ConfigStore::ConfigStore() = default;

ConfigStore::~ConfigStore() {
    close(false);
}

wxString ConfigStore::defaultFolder() {
    return wxStandardPaths::Get().GetUserConfigDir() + "/.Varnexa";
}

void ConfigStore::initializeAndLoadConfig(const wxString& requestedPath) {
    wxString path;
    wxString folder;
    // With a given path, `folder` stays empty, so relativeBase_ is empty and a relative key
    // resolves from the root.
    if (requestedPath.empty()) {
        folder = defaultFolder();
        prepareDefaultFolder(folder);
        path = wxFileName(folder, "vnx", "ini").GetFullPath();
    } else {
        wxFileName name(requestedPath);
        name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE |
                       wxPATH_NORM_ABSOLUTE);
        path = name.GetFullPath();
    }
    // wxFileConfig keeps the mode of the file it replaces, so a file made
    // readable by others before is restricted once, before the first flush.
    restrictMode(path, 0600);

    {
        wxMutexLocker lock(mutex_);
        config_ = std::make_unique<wxFileConfig>(wxString(), wxString(), path, wxString(),
                                                 wxCONFIG_USE_LOCAL_FILE);
        config_->SetExpandEnvVars(false);
        // New files (written through a temporary file and a rename) get 0600.
        config_->SetUmask(0077);
        // Only relative keys sent through the local control channel land here;
        // every key of the program is absolute.
        relativeBase_ = folder;
        path_ = path;
    }
    wxLogMessage("Using config at %s", path);
    chownToInvokingUser(path);
}

wxString ConfigStore::getConfigPath() const {
    wxMutexLocker lock(mutex_);
    return path_;
}

wxString ConfigStore::getConfigFolder() const {
    wxMutexLocker lock(mutex_);
    // "/home/u/cfg/vnx.ini" gives "/home/u/cfg"; a path whose only slash is at the start gives an
    // empty folder.
    const size_t slash = path_.rfind('/');
    return slash == wxString::npos ? wxString() : path_.Left(slash);
}

bool ConfigStore::flushLocked() {
    // reset and close(true) delete the file, so ownership is only changed when a file exists.
    if (config_->Flush()) {
        // Each flush replaces the file; under sudo the new one belongs to root.
        if (wxFileName::FileExists(path_))
            chownToInvokingUser(path_);
        return true;
    }
    wxLogError("The configuration could not be saved to %s", path_);
    return false;
}

Result<wxString> ConfigStore::fileKey(const wxString& key) const {
    // The key is checked before the lock is taken. The logged key is cut short and its control
    // characters replaced, so the log entry stays one short line.
    if (const Status usable = checkConfigKey(key); !usable) {
        wxLogError("Configuration key refused (%s): %s", usable.error(),
                   replaceControlCharacters(cutText(key, kLoggedKeyLength)));
        return Failure(usable.error());
    }
    // Absolute keys ignore relativeBase_. The lock is held only long enough to copy the base.
    if (key.StartsWith("/"))
        return resolveConfigKey(key).absoluteKey();
    wxString base;
    {
        wxMutexLocker lock(mutex_);
        base = relativeBase_;
    }
    return resolveConfigKey(base + "/" + key).absoluteKey();
}

template <class Write>
bool ConfigStore::write(const wxString& key, const Write& doWrite, bool flush) {
    // fileKey takes the mutex itself and the mutex is not recursive, so the key is resolved before
    // the lock is held here.
    const Result<wxString> stored = fileKey(key);
    if (!stored)
        return false;
    wxMutexLocker lock(mutex_);
    // After close, config_ is empty and every write returns false.
    if (!config_ || !doWrite(*config_, stored.value()))
        return false;
    return !flush || flushLocked();
}

bool ConfigStore::writeString(const wxString& key, const wxString& value) {
    // The value is checked first, so an oversized value is refused before its key is checked.
    if (const Status storable = checkConfigValue(value); !storable) {
        wxLogError("Configuration value of %s refused (%s)",
                   replaceControlCharacters(cutText(key, kLoggedKeyLength)), storable.error());
        return false;
    }
    return write(
        key, [&](wxFileConfig& config, const wxString& k) { return config.Write(k, value); }, true);
}

bool ConfigStore::writeBool(const wxString& key, bool value) {
    return write(
        key, [&](wxFileConfig& config, const wxString& k) { return config.Write(k, value); }, true);
}

bool ConfigStore::writeInt(const wxString& key, int value, bool flush) {
    return write(
        key,
        [&](wxFileConfig& config, const wxString& k) {
            // The int is stored through the long overload.
            return config.Write(k, static_cast<long>(value));
        },
        flush);
}

bool ConfigStore::readString(const wxString& key, wxString* out) const {
    const Result<wxString> stored = fileKey(key);
    if (!stored)
        return false;
    wxMutexLocker lock(mutex_);
    wxString value;
    // A refused or missing key returns false and leaves *out unchanged.
    if (!config_ || !config_->Read(stored.value(), &value))
        return false;
    *out = value;
    return true;
}

bool ConfigStore::readString(const wxString& key, wxString* out,
                             const wxString& defaultValue) const {
    if (readString(key, out))
        return true;
    *out = defaultValue;
    return false;
}

wxString ConfigStore::readString(const wxString& key, const wxString& defaultValue) const {
    wxString out;
    readString(key, &out, defaultValue);
    return out;
}

bool ConfigStore::readLong(const wxString& key, long* out, long defaultValue) const {
    const Result<wxString> stored = fileKey(key);
    // The lock is taken even for a refused key; `found` is then false and the default is returned.
    wxMutexLocker lock(mutex_);
    long value = defaultValue;
    const bool found = stored && config_ && config_->Read(stored.value(), &value, defaultValue);
    *out = found ? value : defaultValue;
    return found;
}

long ConfigStore::readLong(const wxString& key, long defaultValue) const {
    long out;
    readLong(key, &out, defaultValue);
    return out;
}

int ConfigStore::readInt(const wxString& key, int defaultValue) const {
    // The value is read as a long and narrowed to int.
    return static_cast<int>(readLong(key, defaultValue));
}

bool ConfigStore::readBool(const wxString& key, bool defaultValue) const {
    const Result<wxString> stored = fileKey(key);
    wxMutexLocker lock(mutex_);
    bool value = defaultValue;
    // A refused or missing key, or a closed store, gives the default.
    if (!stored || !config_ || !config_->Read(stored.value(), &value, defaultValue))
        return defaultValue;
    return value;
}

void ConfigStore::reset() {
    wxMutexLocker lock(mutex_);
    if (!config_)
        return;
    config_->DeleteAll();
    flushLocked();
}

wxString ConfigStore::toggleConfigFlag(const wxString& key) {
    const Result<wxString> stored = fileKey(key);
    if (!stored)
        return "0";  // nothing was turned on
    wxMutexLocker lock(mutex_);
    wxString value;
    // Only the exact text "1" turns into "0"; anything else, a missing entry included, becomes
    // "1": "true" gives "1".
    const wxString toggled =
        config_ && config_->Read(stored.value(), &value) && value == "1" ? "0" : "1";
    if (config_ && config_->Write(stored.value(), toggled))
        flushLocked();
    return toggled;
}

bool ConfigStore::deleteConfigGroups(const std::vector<wxString>& groups) {
    wxMutexLocker lock(mutex_);
    if (!config_)
        return false;
    bool ok = true;
    for (const wxString& group : groups) {
        // Groups that do not exist are skipped and do not count as failures. The flush runs in
        // every case, and a failed flush also makes the result false.
        if (config_->HasGroup(group) && !config_->DeleteGroup(group))
            ok = false;
    }
    return flushLocked() && ok;
}

bool ConfigStore::close(bool deleteAll) {
    wxMutexLocker lock(mutex_);
    if (!config_)
        return true;
    // The flush runs before any deletion, so the returned status describes that flush.
    const bool flushed = flushLocked();
    if (deleteAll)
        config_->DeleteAll();
    // With config_ empty, a second close returns true at once.
    config_.reset();
    return flushed;
}

wxString ConfigStore::certList(const wxString& folder) const {
    // getConfigFolder takes and releases the lock itself; the certificate helper then runs without
    // it.
    return listCertFiles(getConfigFolder(), folder);
}

bool ConfigStore::certAdd(const wxString& name, const wxString& contents) const {
    return addCertFile(getConfigFolder(), name, contents);
}

bool ConfigStore::certRemove(const wxString& name) const {
    return removeCertFile(getConfigFolder(), name);
}
