#pragma once
// The file log: one line per record ("2024-05-01 13:45:07 WARN  :text"),
// flushed to the disk after every line. Once the file holds more than 32768
// bytes it is renamed to the same name plus ".0" (replacing the older one) and
// a new file starts, so the log stays at about two such files.
//
// A file that cannot be opened is reported to the user and the default file is
// tried instead; when that fails too the log is "failed" for good: records
// still reach the system-messages view but are not written.

#include <string>
#include <utility>
#include <vector>

#include "core/CustomLog.h"

class FileCustomLog : public CustomLog {
public:
    // Opens `path` at once, falling back to `defaultPath`.
    FileCustomLog(const wxString& path, const wxString& defaultPath);
    ~FileCustomLog() override;

    // Older lines first: the ".0" file, then the current one.
    wxString getLogText() override;
    // Removes both files and starts a new one.
    void clearLog() override;

    // The file in use (the default one after a fall-back).
    wxString getCurrentPath();
    bool hasFailed();

    // The size above which the file is rotated before the next line.
    static constexpr long long kRotateAbove = 0x8000;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    // A path that could not be opened and the error number.
    using OpenFailures = std::vector<std::pair<wxString, int>>;

    // Opens the current path, else the default one; the failures are told to
    // the user by reportOpenFailures once the lock is released, since the
    // language table is not ours to call under it.
    void openLogFile(OpenFailures* failures);
    static void reportOpenFailures(const OpenFailures& failures);
    void closeLogFile();
    void writeLine(const std::string& line);

    wxString defaultPath_;
    wxString currentPath_;
    bool failed_ = true;
    int fd_ = -1;
};
