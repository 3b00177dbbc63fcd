/*
 * Keeps an O_PATH handle on the resolved folder and on the file found there for each path a dialog
 * gave. These pins sit in one map per purpose, keyed by the path as given. Every operation first
 * gets the pin for its purpose through pinFor. It then opens or stats the name inside the pinned
 * folder without following a link, and compares device and inode with the pin before acting.
 * Refusals are logged as lines of the hub set by logAs.
 */
#include "admin/ChosenFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <memory>

#include "admin/ShownText.h"
#include "core/ControlCharacters.h"
#include "core/LogHubLine.h"
#include "core/TextCut.h"

namespace {

// Opening never follows a link, never makes a terminal ours, and never
// waits (on a pipe put in the file's place): the file is compared first.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A path for a log line: a script's path of megabytes is cut.
wxString shown(const std::string& path) {
    return replaceControlCharacters(shownText(path, ScriptEncoding::Utf8, kShownTextLimit));
}

// The path with its links resolved, as it leads now; for a file that is not
// there yet, its resolved folder and its name.
std::string resolved(const std::string& path) {
    // realpath fails for a file that does not exist yet. In that case only the folder is resolved
    // and the name is appended: "docs/new.txt", whose folder resolves to "/data/docs", gives
    // "/data/docs/new.txt".
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (real)
        return real.get();
    const std::size_t slash = path.rfind('/');
    // A path without a slash has its folder taken as the current one. "/x.txt" gives an empty
    // folder, which is resolved as "/".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::unique_ptr<char, decltype(&free)> realFolder(
        realpath(folder.empty() ? "/" : folder.c_str(), nullptr), &free);
    // When even the folder cannot be resolved, the path is kept as given, and choose pins whatever
    // it names.
    if (!realFolder)
        return path;
    const std::string base = realFolder.get();
    // A root folder is dropped before the slash, so the result is "/x.txt" rather than "//x.txt".
    return (base == "/" ? "" : base) + "/" + name;
}

// Waiting is fine once the file is known to be the chosen one.
void blocking(int fd) {
    // If the flags cannot be read, the descriptor stays non-blocking.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

void ChosenFiles::choose(const std::string& path, Purpose purpose) {
    // The pin is stored under the path as given, not the resolved one, because later calls name
    // the file the way the dialog gave it.
    const std::string real = resolved(path);
    const std::size_t slash = real.rfind('/');
    Pin pin;
    // A slash at position 0 means the file lies in the root folder: "/x.txt" gives the folder "/"
    // and the name "x.txt".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : real.substr(0, slash));
    pin.name = slash == std::string::npos ? real : real.substr(slash + 1);
    // If the folder cannot be opened, the pin is still stored with an invalid folder, and pinFor
    // then treats the path as never chosen.
    pin.folder.reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A missing file leaves the pin's file invalid. For a file chosen to save, openToAppend fills
    // it in when it creates the file.
    if (pin.folder.valid() && !pin.name.empty()) {
        pin.hold(
            UniqueFd(openat(pin.folder.get(), pin.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
    }
    (purpose == Purpose::Open ? opened_ : saved_)[path] = std::move(pin);
}

void ChosenFiles::Pin::hold(UniqueFd opened) {
    struct stat status;
    // On failure the pin holds no file, so same() rejects every comparison until a later hold
    // succeeds.
    if (!opened.valid() || fstat(opened.get(), &status) != 0) {
        file.reset();
        return;
    }
    file = std::move(opened);
    device = status.st_dev;
    inode = status.st_ino;
}

ChosenFiles::Pin* ChosenFiles::pinFor(const std::string& path, Purpose purpose,
                                      const char* operation) {
    Pins& pins = purpose == Purpose::Open ? opened_ : saved_;
    const auto found = pins.find(path);
    // A pin whose folder failed to open counts as not chosen, and falls through to the refusal
    // below.
    if (found != pins.end() && found->second.folder.valid())
        return &found->second;
    const Pins& other = purpose == Purpose::Open ? saved_ : opened_;
    // The message tells the script the path was chosen for the other purpose, so the purposes
    // never mix.
    if (other.count(path) != 0) {
        logRefusal(
            wxString::Format(purpose == Purpose::Open
                                 ? "%s refused: the user chose the file %s to save, not to read"
                                 : "%s refused: the user chose the file %s to read, not to change",
                             operation, shown(path)));
    } else {
        logRefusal(wxString::Format("%s refused: the user did not choose the file %s", operation,
                                    shown(path)));
    }
    return nullptr;
}

bool ChosenFiles::same(const Pin& pin, const struct stat& now) {
    // An invalid file never matches. A file chosen to open that was missing at the choice is
    // therefore refused, even if it appears later.
    return pin.file.valid() && now.st_dev == pin.device && now.st_ino == pin.inode;
}

void ChosenFiles::logSwapped(const std::string& path, const char* operation) const {
    logRefusal(wxString::Format("%s refused: the file %s is no longer the file the user chose",
                                operation, shown(path)));
}

// A script can ask for what it may not have without end.
void ChosenFiles::logRefusal(const wxString& line) const {
    logHubLine(HubLineKind::AdminScript, source_, wxLOG_Error, line);
}

UniqueFd ChosenFiles::openToRead(const std::string& path, const char* operation) {
    Pin* pin = pinFor(path, Purpose::Open, operation);
    if (!pin)
        return UniqueFd();
    // Because of O_NOFOLLOW, a name that is now a link fails with ELOOP, and that is logged as a
    // swap. Any other failure, such as a missing file, returns unlogged.
    UniqueFd file(openat(pin->folder.get(), pin->name.c_str(), O_RDONLY | kOpenFlags));
    if (!file.valid()) {
        if (errno == ELOOP)
            logSwapped(path, operation);
        return UniqueFd();
    }
    struct stat now;
    if (fstat(file.get(), &now) != 0 || !same(*pin, now)) {
        logSwapped(path, operation);
        return UniqueFd();
    }
    // Blocking is restored only after the comparison, so a pipe put in the file's place cannot
    // make the open wait.
    blocking(file.get());
    return file;
}

UniqueFd ChosenFiles::openToAppend(const std::string& path, const char* operation) {
    Pin* pin = pinFor(path, Purpose::Save, operation);
    if (!pin)
        return UniqueFd();
    UniqueFd file(openat(pin->folder.get(), pin->name.c_str(), O_WRONLY | O_APPEND | kOpenFlags));
    // O_EXCL creates the file only if nothing has appeared under the name since the first open. If
    // something has, the call fails and an invalid descriptor is returned without a log.
    if (!file.valid() && errno == ENOENT) {
        // Created only where nothing is: the new file is the one pinned.
        file.reset(openat(pin->folder.get(), pin->name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kOpenFlags, 0666));
        if (file.valid())
            pin->hold(UniqueFd(fcntl(file.get(), F_DUPFD_CLOEXEC, 0)));
    } else if (!file.valid()) {
        if (errno == ELOOP)
            logSwapped(path, operation);
        return UniqueFd();
    } else {
        struct stat now;
        if (fstat(file.get(), &now) != 0 || !same(*pin, now)) {
            logSwapped(path, operation);
            return UniqueFd();
        }
    }
    if (file.valid())
        blocking(file.get());
    return file;
}

bool ChosenFiles::remove(const std::string& path, const char* operation) {
    Pin* pin = pinFor(path, Purpose::Save, operation);
    if (!pin)
        return false;
    struct stat now;
    // A missing file counts as removed and returns true; any other stat failure returns false.
    if (fstatat(pin->folder.get(), pin->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!same(*pin, now)) {
        logSwapped(path, operation);
        return false;
    }
    if (unlinkat(pin->folder.get(), pin->name.c_str(), 0) != 0)
        return false;
    // With the pin cleared, a later openToAppend creates a new file and pins that one.
    pin->file.reset();
    return true;
}

std::optional<std::uint64_t> ChosenFiles::size(const std::string& path, const char* operation) {
    // A path chosen for both purposes is checked against its open pin first, then against its save
    // pin.
    const bool forOpen = opened_.count(path) != 0;
    Pin* pin = pinFor(path, forOpen ? Purpose::Open : Purpose::Save, operation);
    if (!pin)
        return std::nullopt;
    struct stat now;
    if (fstatat(pin->folder.get(), pin->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (!same(*pin, now)) {
        // Chosen for both: the other choice may be the one that matches.
        const Pins& other = forOpen ? saved_ : opened_;
        const auto found = other.find(path);
        if (found == other.end() || !same(found->second, now)) {
            logSwapped(path, operation);
            return std::nullopt;
        }
    }
    return static_cast<std::uint64_t>(now.st_size);
}
