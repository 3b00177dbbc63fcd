#pragma once
// Configuration changes that must happen in one step under the
// configuration lock, so that no other reader or writer sees them half done.

#include <wx/string.h>

#include <vector>

class ConfigTransactions {
public:
    virtual ~ConfigTransactions() = default;

    // Reads `key` and writes "0" when it held exactly "1", else "1"; flushes
    // and returns the text written.
    virtual wxString toggleConfigFlag(const wxString& key) = 0;

    // Deletes the groups (absolute paths) with every key in them and
    // flushes. False when a group could not be deleted or the flush failed.
    virtual bool deleteConfigGroups(const std::vector<wxString>& groups) = 0;
};
