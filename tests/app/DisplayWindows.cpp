/*
 * Watches and drives a display's top-level windows by running xdotool command lines through
 * xdotool(display_, …) and parsing their output. visible is the base query; onScreen and
 * waitForNew build on it, and the wait methods poll with waitUntil. seen_ is the only state kept
 * between calls: every id waitForNew has looked at. The methods that take a window focus it in the
 * same xdotool command as their keys or text.
 */
#include "tests/app/DisplayWindows.h"

#include <algorithm>
#include <sstream>

#include "tests/app/DaemonSetup.h"

namespace app_test {

namespace {

// A text as one argument of the shell line xdotool runs in.
std::string quoted(const std::string& text) {
    // Each quote becomes '\'' (close, escaped quote, reopen), so "it's" becomes 'it'\''s' and
    // reaches xdotool as one argument.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::vector<std::string> DisplayWindows::visible(const std::string& title) const {
    // xdotool prints one id per line; blank lines, as when nothing matches, are dropped.
    std::istringstream lines(xdotool(display_, "search --onlyvisible --name " + quoted(title)));
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            ids.push_back(line);
    }
    return ids;
}

std::string DisplayWindows::waitForNew(const std::string& title,
                                       std::chrono::milliseconds deadline) {
    std::string found;
    testing_support::waitUntil(
        [&] {
            const std::vector<std::string> ids = visible(title);
            for (const std::string& id : ids) {
                // When several new ids appear at once, the last in xdotool's order is returned;
                // all of them go into seen_, so later calls skip them.
                if (seen_.count(id) == 0)
                    found = id;
            }
            seen_.insert(ids.begin(), ids.end());
            return !found.empty();
        },
        deadline);
    return found;
}

bool DisplayWindows::onScreen(const std::string& window) const {
    // ".*" matches every title, so this checks membership among all windows on screen.
    const std::vector<std::string> ids = visible(".*");
    return std::find(ids.begin(), ids.end(), window) != ids.end();
}

bool DisplayWindows::waitUntilGone(const std::string& window,
                                   std::chrono::milliseconds deadline) const {
    return testing_support::waitUntil([&] { return !onScreen(window); }, deadline);
}

void DisplayWindows::focus(const std::string& window) const {
    xdotool(display_, "windowfocus --sync " + window);
}

void DisplayWindows::press(const std::string& window, const std::string& keys) const {
    xdotool(display_, "windowfocus --sync " + window + " key --clearmodifiers " + keys);
}

void DisplayWindows::pressInTurn(const std::string& window, const std::string& keys,
                                 const std::string& then, const std::string& thenKeys) const {
    xdotool(display_, "windowfocus --sync " + window + " key --clearmodifiers " + keys +
                          " windowfocus --sync " + then + " key --clearmodifiers " + thenKeys);
}

void DisplayWindows::press(const std::string& keys) const {
    xdotool(display_, "key --clearmodifiers " + keys);
}

void DisplayWindows::type(const std::string& window, const std::string& text) const {
    xdotool(display_, "windowfocus --sync " + window + " type --delay 20 " + quoted(text));
}

// ctrl+a selects the field's text so that type replaces it; readSeconds reaches xdotool's sleep as
// text, such as "0.5".
void DisplayWindows::enter(const std::string& window, const std::string& text,
                           const std::string& readSeconds) const {
    // Typing takes the rest of the command: its carriage return is the
    // Return key.
    xdotool(display_, "windowfocus --sync " + window + " sleep " + readSeconds +
                          " key --clearmodifiers ctrl+a type --delay 1 " + quoted(text + "\r"));
}

void DisplayWindows::type(const std::string& text) const {
    xdotool(display_, "type --delay 20 " + quoted(text));
}

std::string DisplayWindows::active() const {
    std::string id = xdotool(display_, "getactivewindow");
    // Strips the newline and spaces xdotool prints, so the id compares equal to those visible
    // returns.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

bool DisplayWindows::waitUntilActive(const std::string& window,
                                     std::chrono::milliseconds deadline) const {
    return testing_support::waitUntil([&] { return active() == window; }, deadline);
}

}  // namespace app_test
