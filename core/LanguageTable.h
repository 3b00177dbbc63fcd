#pragma once
// The language table held in memory: one section per language code, each a
// list of keys and their texts, parsed once from the text of "language.txt".
//
// Format: a line holding only a section code starts a section, an empty line
// ends it; inside, an entry line is a key, one or more tabs (blanks may follow
// them), "=" and the text up to the end of the line.

#include <wx/string.h>

#include <map>
#include <vector>

class LanguageTable {
public:
    struct Entry {
        wxString key;
        wxString text;  // as written after "=", blanks kept, backslash-n kept
    };
    struct Section {
        wxString code;
        std::vector<Entry> entries;  // in table order, one per key
    };

    LanguageTable() = default;
    explicit LanguageTable(const wxString& tableText);

    // A section's code is found in any letter case ("fr-fr" is "FR-FR"): a
    // configuration written by hand spells it as it likes.
    //
    // The text of `key` in `section`, falling back to the "EN-US" section and
    // then to the key itself; never another language and never a partial
    // match. A backslash followed by n becomes a line break; nothing is
    // trimmed.
    wxString lookup(const wxString& section, const wxString& key) const;

    // `text` with every whole key replaced by its text in `section`, or in
    // "EN-US" where the section lacks the key or the table lacks the section
    // (a label never shows its key), trimmed and XML-escaped (the text is an
    // XML document). A key is whole when no letter, figure or "_" touches it
    // on either side, so "OK" inside "OK_BUTTON_LABEL" or "wxID_OK" stays as
    // it is. Backslash escapes of the text ("\n", "\t") are left untouched
    // and never glue onto a key.
    wxString translate(const wxString& section, const wxString& text) const;

    // Whether the table holds the section, in any letter case.
    bool hasSection(const wxString& code) const { return findSection(code) != nullptr; }

    const std::vector<Section>& sections() const { return sections_; }

private:
    const Section* findSection(const wxString& code) const;
    static const wxString* findText(const Section& section, const wxString& key);

    std::vector<Section> sections_;
};
