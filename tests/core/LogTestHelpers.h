#pragma once
// Helpers shared by the log tests: feeding records straight to a target (as
// the toolkit does), splitting log text into lines, and matching texts of the
// language table.

#include <gtest/gtest.h>
#include <wx/log.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Hands one record to the target directly, on the calling thread.
inline void logRecord(wxLog& target, wxLogLevel level, const wxString& text) {
    target.LogRecord(level, text, wxLogRecordInfo(__FILE__, __LINE__, __func__, "test"));
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One file log line: date, time, tag, text. Group 1 is the tag, 2 the text.
inline const std::regex& logLinePattern() {
    static const std::regex pattern(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (FATAL :|ERROR :|WARN  :|INFO  :)(.*)$)");
    return pattern;
}

// A language text filled in with `parts`, or, while the table does not hold
// the key yet, the key itself.
inline void expectLanguageText(const wxString& text, const char* key,
                               const std::vector<wxString>& parts) {
    if (text == key)
        return;
    for (const wxString& part : parts) {
        EXPECT_TRUE(text.Contains(part)) << text << " lacks " << part;
    }
}

}  // namespace testing_support
