#pragma once
// Packages served to the window by the vnx-simhub program, one row each:
// what the hub serves and what must come of it. The window runs in the test
// process on its private display, with a real connection to the hub; the
// row's package arrives, the password is typed, and the run is checked: the
// process lives, what the user is told (one message box, its text), what is
// logged, the peak memory it took, and that the window handles its queue
// again at once afterwards.
//
//     serve(ServedPackage("an empty package").servingBytes("").withoutPrompt()
//               .tells("The hub sent an empty administration package."));

#include <wx/dialog.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/WindowCommandsFixture.h"

namespace admin_test {

// The administrator password of the served packages.
extern const char* const kServedPassword;

// One row: set up with its name, then the calls below that apply.
struct ServedPackage {
    explicit ServedPackage(const char* name) : name(name) {}

    // The hub serves the dialog objects (kTestDialog when none) and the
    // script, put together as a hub does and enciphered under
    // kServedPassword.
    ServedPackage& serving(const std::string& script, const std::string& objects = std::string()) {
        this->script = script;
        if (!objects.empty())
            layout = objects;
        return *this;
    }
    // The hub serves these bytes as they are.
    ServedPackage& servingBytes(const std::string& bytes) {
        package = bytes;
        return *this;
    }
    // A setting of the client for this row (an "/Admin/" key: afterwards it
    // is what it was, or 0, which stands for its default).
    ServedPackage& setting(const std::string& key, const std::string& value) {
        settings.emplace_back(key, value);
        return *this;
    }
    // The package is refused before the password is asked.
    ServedPackage& withoutPrompt() {
        prompt = false;
        return *this;
    }
    // The hub's dialog opens; `work` works on it, then it is closed.
    ServedPackage& opens(std::function<void(wxDialog&)> work = nullptr) {
        dialog = true;
        whileOpen = std::move(work);
        return *this;
    }
    // The one message box the user sees holds `text`.
    ServedPackage& tells(const std::string& text) {
        told = text;
        return *this;
    }
    // More arguments of vnx-simhub ("--admin-result", "COMMAND=RESULT").
    ServedPackage& hubArguments(std::vector<std::string> arguments) {
        hubArgs = std::move(arguments);
        return *this;
    }
    // A dialog that the script's set-up opens, answered as given, in order.
    ServedPackage& asks(testing_support::ExpectedModal modal) {
        during.push_back(std::move(modal));
        return *this;
    }
    // A line of the log (any level) holds `text`; the first such call says
    // when a run that shows nothing is over.
    ServedPackage& logs(const std::string& text) {
        logged.push_back(text);
        return *this;
    }
    // No line of the log holds `text`.
    ServedPackage& neverLogs(const std::string& text) {
        neverLogged.push_back(text);
        return *this;
    }
    // The lines the hub printed for what it received, in order.
    ServedPackage& hubSees(std::vector<std::string> lines) {
        hubSaw = std::move(lines);
        return *this;
    }
    // The most the process's peak memory may grow over its size before.
    ServedPackage& memoryWithin(std::size_t bytes) {
        memoryMargin = bytes;
        return *this;
    }

    const char* name;
    std::string layout;
    std::string script;
    std::optional<std::string> package;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> hubArgs;
    std::vector<testing_support::ExpectedModal> during;
    bool prompt = true;
    bool dialog = false;
    std::function<void(wxDialog&)> whileOpen;
    std::string told;
    std::vector<std::string> logged;
    std::vector<std::string> neverLogged;
    std::vector<std::string> hubSaw;
    // Room for what the sanitizers keep of freed memory and for the
    // toolkit's windows; far below what piles up without a bound.
    std::size_t memoryMargin = std::size_t{384} << 20;
};

class ServedPackageTest : public testing_support::WindowCommandsTest {
protected:
    // Serves the row's package to the window and checks what came of it.
    void serve(const ServedPackage& row);
    // The rows in turn, each with its name in failure messages.
    void serveAll(const std::vector<ServedPackage>& rows);

    // Script text that makes `s` a text of `bytes` bytes of "x" (doubling).
    static std::string bigText(const std::string& variable, std::size_t bytes);
};

}  // namespace admin_test
