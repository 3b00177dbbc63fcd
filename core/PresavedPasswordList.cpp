/*
 * Splits the stored value at every comma into tokens. Even-indexed tokens are names and the token
 * after each is its password. find, set and remove all locate an entry through indexOf, and text
 * joins the tokens back with commas.
 */
#include "core/PresavedPasswordList.h"

PresavedPasswordList::PresavedPasswordList(const wxString& value) {
    // An empty value gives no tokens rather than one empty token. Otherwise "a,b," yields three
    // tokens: "a", "b" and "".
    if (value.empty())
        return;
    wxString token;
    for (wxUniChar c : value) {
        if (c == ',') {
            tokens_.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    tokens_.push_back(token);
}

wxString PresavedPasswordList::entryName(const wxString& qualifiedHubName, uint32_t address) {
    return wxString::Format("%s.%u", qualifiedHubName, address);
}

long PresavedPasswordList::indexOf(const wxString& name) const {
    // The bound i + 1 < size skips a trailing name that has no password after it, so with an odd
    // token count the last token is never matched.
    for (size_t i = 0; i + 1 < tokens_.size(); i += 2) {
        if (tokens_[i] == name)
            return static_cast<long>(i);
    }
    return -1;
}

wxString PresavedPasswordList::find(const wxString& name) const {
    const long at = indexOf(name);
    return at < 0 ? wxString() : tokens_[at + 1];
}

void PresavedPasswordList::set(const wxString& name, const wxString& password) {
    const long at = indexOf(name);
    if (at >= 0) {
        tokens_[at + 1] = password;
        return;
    }
    tokens_.push_back(name);
    tokens_.push_back(password);
}

bool PresavedPasswordList::remove(const wxString& name) {
    const long at = indexOf(name);
    if (at < 0)
        return false;
    // The name and its password go together, so one comma fewer appears when the tokens are joined
    // again.
    tokens_.erase(tokens_.begin() + at, tokens_.begin() + at + 2);
    return true;
}

wxString PresavedPasswordList::text() const {
    wxString out;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        if (i != 0)
            out += ',';
        out += tokens_[i];
    }
    return out;
}
