// A failure that leaves a component travels as Result<T> or Status
// (core/Result.h). This reads the program's own sources and fails on a
// signature that reports a failure another way: a text handed back through
// an out-parameter (beside a bool, a null pointer or anything else), or a
// text whose emptiness means success. The rules look at signatures only, so
// they are cheap and name the line to change.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program; tests and tools report as they like.
const char* const kFolders[] = {"core", "hub", "usb", "control", "admin", "gui", "app"};

// Lines that may keep the old form, each with the reason.
struct Allowed {
    const char* file;      // relative to the source folder
    const char* fragment;  // a part of the line; empty: the whole file
};
// None now; an entry names the file and a part of the line, with the reason.
const std::vector<Allowed> kAllowed;

// A parameter that takes a failure's text: a non-const wxString or
// std::string, by reference or pointer, named for an error.
const std::regex kTextOut(
    R"((const\s+)?\b(wxString|std::string)\s*[&*]\s*)"
    R"((\w*([eE]rr|[wW]hy|[rR]eason|[fF]ailure|[rR]efusal)\w*)\s*(,|\)|=\s*nullptr))");
// A function that answers a check with a text, empty for success.
const std::regex kEmptyForSuccess(
    R"(^\s*(static\s+|virtual\s+|inline\s+)*(wxString|std::string)\s+)"
    R"((\w+::)*((check|verify|validate|ensure)([A-Z]\w*)?|\w*Refusal)\s*\()");

bool mentionsAny(const std::string& line, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (line.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// Which rule the line breaks, or null.
const char* brokenRule(const std::string& line) {
    if (!mentionsAny(line, {"wxString", "std::string"}))
        return nullptr;
    if (mentionsAny(line, {"rr", "hy", "eason", "ailure", "efusal"})) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kTextOut);
             it != std::sregex_iterator(); ++it) {
            if (!(*it)[1].matched)
                return "an error text as an out-parameter";
        }
    }
    if (mentionsAny(line, {"check", "verify", "validate", "ensure", "Refusal"}) &&
        std::regex_search(line, kEmptyForSuccess))
        return "an empty text for success";
    return nullptr;
}

bool allowed(const std::string& file, const std::string& line) {
    for (const Allowed& a : kAllowed) {
        if (file == a.file && line.find(a.fragment) != std::string::npos)
            return true;
    }
    return false;
}

TEST(ErrorForm, TheRulesTellTheFormsApart) {
    struct Case {
        const char* line;
        bool broken;
    };
    const Case cases[] = {
        {"bool sendRequest(const wxString& request, wxString& reply, wxString& error);", true},
        {"bool writeFile(const std::string& path, std::string* error);", true},
        {"    static std::unique_ptr<Key> create(unsigned bits, std::string* err);", true},
        {"    std::function<bool(const wxString& request, wxString& errorText)> send;", true},
        {"bool parse(const wxString& text, wxString* why = nullptr) const;", true},
        {"void fetch(const wxString& request, wxString& reply, wxString& lastError);", true},
        {"    std::string keyPem() const;", false},
        {"    wxString check(const wxString& serial, X509* certificate);", true},
        {"static wxString serialRefusal(const wxString& serial);", true},
        {"std::string validateName(const std::string& name) {", true},
        {"Result<wxString> sendRequest(const wxString& request);", false},
        {"Status check(const wxString& serial, X509* certificate);", false},
        {"void serviceLost(const wxString& error);", false},
        {"    std::function<void(const wxString& error)> serviceLost;", false},
        {"static wxString lostServiceText(const wxString& error);", false},
        {"wxString replyTooLongError();", false},
        {"wxString checkedLanguageFormat(const wxString& format);", false},
        {"    const wxString& error() const { return error_; }", false},
        {"bool isNotRunningError(const wxString& error);", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brokenRule(c.line) != nullptr, c.broken) << c.line;
}

TEST(ErrorForm, NoSourceReportsAFailureAnotherWay) {
    const fs::path root(VNX_SOURCE_DIR);
    size_t files = 0;
    std::vector<std::string> found;
    for (const char* folder : kFolders) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << (root / folder);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            ++files;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const char* rule = brokenRule(line);
                if (rule && !allowed(file, line))
                    found.push_back(file + ":" + std::to_string(number) + ": " + rule + ": " +
                                    line);
            }
        }
    }
    // The folders were read, not missed.
    EXPECT_GT(files, 100u);
    std::string list;
    for (const std::string& f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << "Return Result<T> or Status (core/Result.h) instead:\n" << list;
}

}  // namespace
