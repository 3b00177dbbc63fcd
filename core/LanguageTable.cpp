/*
 * Parses the language table line by line into sections of key/text entries, then answers lookups
 * with a fallback order: the asked section, then EN-US, then the key itself. translate builds one
 * key-to-text map from the asked section and EN-US, then rewrites a whole XML text in a single
 * scan. The table is only read after construction.
 */
#include "core/LanguageTable.h"

#include <initializer_list>
#include <string>

namespace {

const wxString FALLBACK_SECTION = "EN-US";

// Only ASCII letters, figures and "_" count, so any other character ends a word.
bool isWordChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'_';
}

// An all-blank text gives an empty result, which the parser treats as no key.
wxString trimBlanks(const wxString& text) {
    static const wxString blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == wxString::npos)
        return wxString();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::wstring xmlEscape(const wxString& text) {
    std::wstring out;
    for (wxUniChar uc : text) {
        const wchar_t c = static_cast<wchar_t>(uc.GetValue());
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            case L'\'':
                out += L"&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// While `current` is null, the next non-empty line opens a section; an empty line resets it.
// `current` points into sections_ only until the next push_back, which happens only after it was
// reset, so a reallocation never leaves it dangling.
LanguageTable::LanguageTable(const wxString& tableText) {
    Section* current = nullptr;
    size_t start = 0;
    while (start < tableText.length()) {
        size_t end = tableText.find('\n', start);
        if (end == wxString::npos)
            end = tableText.length();
        wxString line = tableText.substr(start, end - start);
        start = end + 1;
        // CRLF files give the same keys and texts as LF files.
        if (line.EndsWith("\r"))
            line.RemoveLast();

        if (line.empty()) {
            current = nullptr;
        } else if (current == nullptr) {
            sections_.push_back(Section{trimBlanks(line), {}});
            current = &sections_.back();
        } else {
            // A line without "=" inside a section is skipped; the key drops its tabs and blanks,
            // but the text keeps everything after the first "=".
            const size_t eq = line.find('=');
            if (eq == wxString::npos)
                continue;
            const wxString key = trimBlanks(line.substr(0, eq));
            // The first entry of a key wins, as a reader of the table expects.
            if (key.empty() || findText(*current, key) != nullptr)
                continue;
            current->entries.push_back(Entry{key, line.substr(eq + 1)});
        }
    }
}

// Linear and case-insensitive; with two sections of the same code, the first one wins.
const LanguageTable::Section* LanguageTable::findSection(const wxString& code) const {
    for (const Section& section : sections_) {
        if (section.code.CmpNoCase(code) == 0)
            return &section;
    }
    return nullptr;
}

const wxString* LanguageTable::findText(const Section& section, const wxString& key) {
    for (const Entry& entry : section.entries) {
        if (entry.key == key)
            return &entry.text;
    }
    return nullptr;
}

wxString LanguageTable::lookup(const wxString& section, const wxString& key) const {
    const wxString* text = nullptr;
    // Example: section "fr-fr" without key "OK" falls to EN-US's "OK"; if EN-US lacks it too, "OK"
    // itself comes back.
    if (const Section* current = findSection(section))
        text = findText(*current, key);
    if (text == nullptr) {
        if (const Section* fallback = findSection(FALLBACK_SECTION)) {
            text = findText(*fallback, key);
        }
    }
    if (text == nullptr)
        return key;
    wxString result = *text;
    // The table's two characters backslash and n become a real line feed, so a text can hold line
    // breaks on one table line.
    result.Replace("\\n", "\n");
    return result;
}

wxString LanguageTable::translate(const wxString& section, const wxString& text) const {
    // The section's texts first: emplace keeps them over the English ones.
    std::map<std::wstring, std::wstring> replacements;
    // When the asked section is EN-US itself, it is visited twice, and emplace simply ignores the
    // second pass.
    for (const Section* source : {findSection(section), findSection(FALLBACK_SECTION)}) {
        if (source == nullptr)
            continue;
        for (const Entry& entry : source->entries)
            replacements.emplace(entry.key.ToStdWstring(), xmlEscape(trimBlanks(entry.text)));
    }
    // With no section found, the text comes back unchanged and unescaped.
    if (replacements.empty())
        return text;

    // One pass over the text: inserted texts are never searched again, so a
    // translation can neither be translated twice nor break the escaping.
    const std::wstring in = text.ToStdWstring();
    std::wstring out;
    out.reserve(in.size() + in.size() / 4);
    size_t i = 0;
    while (i < in.size()) {
        const wchar_t c = in[i];
        // The backslash and the character after it are copied as a pair, so "\nOK" never yields a
        // word "nOK" or "OK". A trailing lone backslash is copied alone, because append clamps the
        // count, and i then passes the end.
        if (c == L'\\') {
            out.append(in, i, 2);
            i += 2;
        } else if (isWordChar(c)) {
            // The whole run of word characters is read before the lookup. For example, "wxID_OK"
            // is one word with no entry, so its "OK" is never replaced.
            size_t end = i;
            while (end < in.size() && isWordChar(in[end]))
                ++end;
            const std::wstring word = in.substr(i, end - i);
            const auto found = replacements.find(word);
            out += found != replacements.end() ? found->second : word;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return wxString(out);
}
