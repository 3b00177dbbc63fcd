/*
 * Copies one debug period's lines from the system log into a fresh extract file. The system log is
 * opened first, then the old extract is unlinked and a new one created exclusively. Lines are
 * copied from the one holding the opening marker through the one holding the closing marker.
 */
#include "core/DebugLogExtract.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/log.h>

#include <cerrno>
#include <fstream>

#include "core/FileOwnership.h"
#include "core/WriteAll.h"

DebugLogExtract::Outcome DebugLogExtract::write(const std::string& systemLogPath,
                                                const std::string& extractPath,
                                                const std::string& marker) {
    std::ifstream systemLog(systemLogPath);
    if (!systemLog) {
        wxLogError("The debug log cannot be collected: the system log %s cannot be read",
                   wxString::FromUTF8(systemLogPath));
        return Outcome::NoSystemLog;
    }
    const wxString shownExtract = wxString::FromUTF8(extractPath);
    // ENOENT is fine, since there was no old extract. Any other failure leaves the old file in
    // place, where O_EXCL below would fail on it.
    if (unlink(extractPath.c_str()) != 0 && errno != ENOENT) {
        wxLogSysError("Cannot replace the debug log %s", shownExtract);
        return Outcome::CannotWrite;
    }
    const int fd =
        open(extractPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        wxLogSysError("Cannot create the debug log %s", shownExtract);
        return Outcome::CannotWrite;
    }
    const std::string opening = marker + ", 1";
    const std::string closing = marker + ", 0";
    bool inPeriod = false;
    bool ok = true;
    std::string line;
    while (ok && std::getline(systemLog, line)) {
        // Outside a period, lines without the opening text are skipped; for marker 123 a period
        // opens at the first line holding "123, 1".
        if (!inPeriod && line.find(opening) == std::string::npos)
            continue;
        // The closing line is looked for from the line after the opening one on.
        const bool ends = inPeriod && line.find(closing) != std::string::npos;
        // The closing line is written too, and copying then waits for another opening line; a
        // period with no closing line runs to the end of the log.
        inPeriod = !ends;
        ok = writeAll(fd, line + "\n");
    }
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        wxLogSysError("Cannot write the debug log %s", shownExtract);
        return Outcome::CannotWrite;
    }
    // Under sudo the user who asked for it can read it.
    chownToInvokingUser(shownExtract);
    return Outcome::Written;
}
