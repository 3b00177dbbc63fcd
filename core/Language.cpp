#include "core/Language.h"

#include <wx/log.h>

#include <mutex>

#include "core/LanguageTable.h"

namespace {

// Parsed on first use from the built-in file; afterwards only read, so every
// thread may look keys up without a lock.
const LanguageTable& table() {
    static const LanguageTable instance(getResource("language.txt"));
    return instance;
}

// The current section is set during start-up, but the service front-end may
// set it again while worker threads read it.
std::mutex sectionMutex;
wxString currentSection;

wxString section() {
    std::lock_guard<std::mutex> lock(sectionMutex);
    return currentSection;
}

}  // namespace

void setLanguage(const wxString& code) {
    // Said once, where it is chosen: every lookup then falls back quietly.
    if (!code.empty() && !table().hasSection(code))
        wxLogWarning("The language \"%s\" is not in the language table; English is used", code);
    std::lock_guard<std::mutex> lock(sectionMutex);
    currentSection = code;
}

wxString getLanguageString(const wxString& key) {
    return table().lookup(section(), key);
}

wxString translateLanguageKeys(const wxString& text) {
    return table().translate(section(), text);
}
