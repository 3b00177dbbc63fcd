/*
 * Keeps hub-supplied text inside one configuration key component, bounds the lengths of keys and
 * values, and splits a key into its groups and entry in one pass. configKeyComponent escapes text
 * before any key is built; checkConfigKey and checkConfigValue give a Status failure with a short
 * reason; resolveConfigKey and absoluteKey together turn any key into the absolute form the file
 * is given.
 */
#include "core/ConfigKey.h"

#include "core/ControlCharacters.h"

wxString configKeyComponent(const wxString& hubText) {
    wxString out;
    out.reserve(hubText.length());
    bool first = true;
    for (wxUniChar c : hubText) {
        const wxUint32 v = c.GetValue();
        // Characters below 0x20 and 0x7f are escaped; every character above 0x7f is kept as it is.
        // Only the very first character is checked for a dot.
        if (v == '/' || v == '%' || (first && v == '.') || v < 0x20 || v == 0x7f) {
            // For example "../x" becomes "%2E.%2Fx": the leading dot and the slash are escaped,
            // while the second dot is kept.
            out += wxString::Format("%%%02X", v);
        } else {
            out += c;
        }
        first = false;
    }
    return out;
}

bool isStorableConfigKey(const wxString& key) {
    return !hasControlCharacters(key);
}

Status checkConfigKey(const wxString& key) {
    if (key.length() > kMaxConfigKeyLength) {
        return Failure(wxString::Format("Configuration key longer than %lu characters",
                                        static_cast<unsigned long>(kMaxConfigKeyLength)));
    }
    if (!isStorableConfigKey(key))
        return Failure("Invalid configuration key");
    return Status();
}

Status checkConfigValue(const wxString& value) {
    if (value.length() > kMaxConfigValueLength) {
        return Failure(wxString::Format("Configuration value longer than %lu characters",
                                        static_cast<unsigned long>(kMaxConfigValueLength)));
    }
    return Status();
}

ConfigKeyPath resolveConfigKey(const wxString& key) {
    ConfigKeyPath path;
    path.relative = !key.StartsWith("/");
    const size_t lastSlash = key.rfind('/');
    const size_t groupsEnd = lastSlash == wxString::npos ? 0 : lastSlash;
    // Each character is looked at once; a part is copied once.
    size_t start = 0;
    // The loop runs up to and including groupsEnd so that the part ending at the last slash is
    // handled. With no slash, groupsEnd is 0 and the single empty part is skipped. For example,
    // "/a/../b/c" gives the groups "b" and entry "c", so absoluteKey returns "/b/c".
    for (size_t i = 0; i <= groupsEnd; ++i) {
        if (i < groupsEnd && key[i] != '/')
            continue;
        const size_t length = i - start;
        const wxString::const_iterator begin = key.begin() + start;
        start = i + 1;
        if (length == 0 || (length == 1 && *begin == '.'))
            continue;
        if (length == 2 && *begin == '.' && *(begin + 1) == '.') {
            // A ".." with nothing before it is dropped for an absolute key, but for a relative key
            // it is recorded.
            if (!path.groups.empty())
                path.groups.pop_back();
            else if (path.relative)
                path.climbsAboveStart = true;
            continue;
        }
        path.groups.emplace_back(begin, begin + length);
    }
    path.entry = lastSlash == wxString::npos ? key : key.substr(lastSlash + 1);
    return path;
}

wxString ConfigKeyPath::absoluteKey() const {
    wxString out;
    for (const wxString& group : groups)
        out << "/" << group;
    out << "/" << entry;
    return out;
}
