#pragma once
// The saved device passwords, "/General/PresavedPasswords": entries joined by
// ",", each "<qualified hub name>.<device address>,<password>". Read as
// comma-separated tokens the value is a sequence of pairs, a name and its
// password. Names are compared whole, never as parts of another name. A name
// or password holding "," cannot be stored in this form.

#include <wx/string.h>

#include <cstdint>
#include <vector>

class PresavedPasswordList {
public:
    explicit PresavedPasswordList(const wxString& value);

    // Whether a name or password can be stored (it holds no ",").
    static bool canStore(const wxString& text) { return text.Find(',') == wxNOT_FOUND; }
    // The name of a device's entry: "%s.%u".
    static wxString entryName(const wxString& qualifiedHubName, uint32_t address);

    // The password of the first entry named `name`; empty when there is none.
    wxString find(const wxString& name) const;
    // Gives the first entry named `name` this password, or appends an entry.
    void set(const wxString& name, const wxString& password);
    // Removes the first entry named `name` with one separating comma; false
    // when there is none. Every other character stays as it was.
    bool remove(const wxString& name);

    wxString text() const;

private:
    // Index of the name token of the first entry named `name`, or -1.
    long indexOf(const wxString& name) const;

    std::vector<wxString> tokens_;
};
