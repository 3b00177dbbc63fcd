/*
 * Replaces the process-wide application object for the length of a test. The constructor saves the
 * current one and installs itself through setApplication, and the destructor puts the saved one
 * back, so instances must be destroyed in reverse order of creation. Configuration values live in
 * a mutex-guarded map of strings; booleans and integers are stored as text and parsed back on
 * read. A missing or unparsable key falls back to the caller's default. Certificate calls work on
 * real files below the folder given at construction.
 */
#include "tests/support/FakeApplication.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

namespace testing_support {

FakeApplication::FakeApplication(const wxString& configFolder) : configFolder_(configFolder) {
    previous_ = getApplication();
    setApplication(this);
}

FakeApplication::~FakeApplication() {
    setApplication(previous_);
}

bool FakeApplication::configWriteString(const wxString& key, const wxString& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
    return true;
}

bool FakeApplication::configWriteBool(const wxString& key, bool value) {
    // Stored as "1" or "0"; configReadBool parses through configReadLong, so any other non-zero
    // number also reads as true.
    return configWriteString(key, value ? "1" : "0");
}

// The third parameter is accepted and ignored; the value is stored as decimal text.
bool FakeApplication::configWriteInt(const wxString& key, int value, bool) {
    return configWriteString(key, wxString::Format("%d", value));
}

bool FakeApplication::configReadString(const wxString& key, wxString* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return false;
    *out = it->second;
    return true;
}

// A missing key gives out the default and returns false, so callers can tell a default from a
// stored value.
bool FakeApplication::configReadString(const wxString& key, wxString* out, const wxString& def) {
    if (configReadString(key, out))
        return true;
    *out = def;
    return false;
}

wxString FakeApplication::configReadString(const wxString& key, const wxString& def) {
    wxString out;
    configReadString(key, &out, def);
    return out;
}

bool FakeApplication::configReadLong(const wxString& key, long* out, long def) {
    wxString text;
    // A missing key and text ToLong cannot parse, such as "abc", both give def and false.
    if (configReadString(key, &text) && text.ToLong(out))
        return true;
    *out = def;
    return false;
}

long FakeApplication::configReadLong(const wxString& key, long def) {
    long out;
    configReadLong(key, &out, def);
    return out;
}

int FakeApplication::configReadInt(const wxString& key, int def) {
    return static_cast<int>(configReadLong(key, def));
}

bool FakeApplication::configReadBool(const wxString& key, bool def) {
    long out;
    // A key holding "abc" reads as def, and any non-zero number as true.
    configReadLong(key, &out, def ? 1 : 0);
    return out != 0;
}

void FakeApplication::configReset() {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.clear();
}

wxString FakeApplication::certList(const wxString& folder) {
    wxString result;
    // Lists only *.pem files directly in the subfolder, each name followed by a newline; a folder
    // that cannot be opened gives an empty string.
    wxDir dir(configFolder_ + "/" + folder);
    if (!dir.IsOpened())
        return result;
    wxString name;
    for (bool ok = dir.GetFirst(&name, "*.pem", wxDIR_FILES); ok; ok = dir.GetNext(&name)) {
        result += name + "\n";
    }
    return result;
}

bool FakeApplication::certAdd(const wxString& name, const wxString& contents) {
    wxFile file;
    // Overwrite is on, so an existing file is replaced; the file is readable and writable by its
    // owner only, and name is taken relative to the configuration folder.
    if (!file.Create(configFolder_ + "/" + name, true, wxS_IRUSR | wxS_IWUSR))
        return false;
    return file.Write(contents, wxConvUTF8);
}

bool FakeApplication::certRemove(const wxString& name) {
    return wxRemoveFile(configFolder_ + "/" + name);
}

// Returns a copy taken under the lock, so callers can inspect it without holding the mutex.
std::map<wxString, wxString> FakeApplication::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

bool FakeApplication::has(const wxString& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(key) != 0;
}

}  // namespace testing_support
