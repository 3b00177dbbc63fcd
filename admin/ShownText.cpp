#include "admin/ShownText.h"

#include "admin/ScriptStrings.h"

namespace {

// No character of UTF-8, nor of the multi-byte locales in use, takes more.
constexpr std::size_t kLongestCharacter = 4;

wxString converted(const char* bytes, std::size_t count, ScriptEncoding encoding) {
    const std::string part(bytes, count);
    return encoding == ScriptEncoding::Utf8 ? utf8Text(part) : localeText(part);
}

}  // namespace

wxString shownText(const wxString& text, std::size_t limit, bool* cut) {
    const bool longer = text.length() > limit;
    if (cut)
        *cut = longer;
    return longer ? cutText(text, limit) : text;
}

wxString shownText(const std::string& bytes, ScriptEncoding encoding, std::size_t limit,
                   bool* cut) {
    // One character more than is kept, whole, lies within these bytes.
    const std::size_t enough = (limit + 2) * kLongestCharacter;
    if (bytes.size() <= enough)
        return shownText(converted(bytes.data(), bytes.size(), encoding), limit, cut);
    // The conversion refuses a character cut in two: the last one goes.
    wxString text;
    for (std::size_t back = 0; back < kLongestCharacter && text.empty(); ++back)
        text = converted(bytes.data(), enough - back, encoding);
    if (cut)
        *cut = true;
    // Bytes that are no text in this encoding give no text, whole or cut.
    if (text.empty())
        return text;
    return text.length() > limit ? cutText(text, limit) : text + wxString::FromUTF8(kCutMarkUtf8);
}

wxString shownPageText(const wxString& text, bool* cut) {
    bool shortened = false;
    const wxString whole = shownText(text, kShownValueLimit, &shortened);
    const wxString mark = wxString::FromUTF8(kCutMarkUtf8);
    wxString page;
    page.reserve(whole.length());
    std::size_t run = 0;
    bool inCutRun = false;
    for (const wxUniChar c : whole) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        run = blank ? 0 : run + 1;
        if (blank)
            inCutRun = false;
        if (run > kShownRunLimit) {
            if (!inCutRun)
                page += mark;
            inCutRun = true;
            shortened = true;
            continue;
        }
        page += c;
    }
    if (cut)
        *cut = shortened;
    return page;
}
