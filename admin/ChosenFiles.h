#pragma once
// The files the user chose for an administration script in one run, each
// for what it was chosen: a file chosen to open may be read, one chosen to
// save may be written, appended to and deleted; the sizes of both may be
// asked. Any other path is refused.
//
// A choice pins the file: its folder and the file that is there (links
// resolved as the user chose) are held open, so the file's device and inode
// stay its own (no file made later can be given them). Every later use
// opens the name inside that folder without following a link and compares
// the device and inode, so a file swapped for another, or for a link, after
// the choice is refused. A file chosen to save that did not exist is
// created only where none is yet, and is then the file pinned.
//
// Refusals are logged with the operation's name, as lines of the hub whose
// script asked (held to a few a period, HubLineLimiter); a missing file is
// no refusal, the operation reports what it reports for it.

#include <sys/stat.h>
#include <sys/types.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "control/UniqueFd.h"
#include "core/HubLineSource.h"

class ChosenFiles {
public:
    enum class Purpose { Open, Save };

    // The hub whose script uses the files, for the lines of its refusals.
    void logAs(const HubLineSource& source) { source_ = source; }
    // The path a file dialog gave for the purpose.
    void choose(const std::string& path, Purpose purpose);

    // Open for reading (chosen to open); invalid when refused or missing.
    UniqueFd openToRead(const std::string& path, const char* operation);
    // Open for appending, created when missing (chosen to save); invalid
    // when refused or when it cannot be opened.
    UniqueFd openToAppend(const std::string& path, const char* operation);
    // Removes it (chosen to save): true when it is gone or was not there.
    bool remove(const std::string& path, const char* operation);
    // Its size (chosen for either); none when refused or missing.
    std::optional<std::uint64_t> size(const std::string& path, const char* operation);

private:
    struct Pin {
        UniqueFd folder;  // O_PATH
        std::string name;
        UniqueFd file;  // O_PATH; invalid while there is no file
        dev_t device = 0;
        ino_t inode = 0;
        // Holds `file` open as the one pinned.
        void hold(UniqueFd opened);
    };
    using Pins = std::map<std::string, Pin>;

    // The pin of `path` for the purpose, or null (logged).
    Pin* pinFor(const std::string& path, Purpose purpose, const char* operation);
    static bool same(const Pin& pin, const struct stat& now);
    void logSwapped(const std::string& path, const char* operation) const;
    void logRefusal(const wxString& line) const;

    HubLineSource source_;
    Pins opened_;
    Pins saved_;
};
