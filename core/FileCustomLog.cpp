/*
 * Writes log records to a file with plain POSIX calls, keeping the descriptor, path and failed
 * state behind one mutex. Opening creates missing folders and hands new folders and files to the
 * sudo user. It falls back from the chosen path to the default one, collecting each failure. The
 * failures are shown to the user only after the mutex is released. Each record first goes to the
 * view through postLogItem, and then, unless logging has failed, it rotates the file if it is too
 * large and is appended as one stamped line.
 */
#include "core/FileCustomLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/strconv.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "core/FileOwnership.h"
#include "core/Language.h"
#include "core/MakeFolders.h"
#include "core/records/MessageBoxEvent.h"

namespace {

const char* const kLineEnd = "\n";

// "%Y-%m-%d %H:%M:%S" in local time.
std::string timeStamp(time_t when = time(nullptr)) {
    struct tm local;
    localtime_r(&when, &local);
    char text[32];
    // The stamp is 19 characters, so it fits in 32 bytes; `n` counts the characters without the
    // terminator.
    const size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

std::string nativePath(const wxString& path) {
    return std::string(path.fn_str());
}

// lstat does not follow a symbolic link, so a link counts as existing even when its target is
// missing.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The whole file as text; nothing when it is missing or unreadable. Bytes that
// are not UTF-8 (a file written by something else) show as octal escapes
// instead of losing the whole text.
wxString readText(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by child processes started later.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return wxString();
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried; end of file or any other error stops reading
        // and keeps what was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // Made once and shared by every call.
    static const wxMBConvUTF8 lenient(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL);
    return wxString(bytes.data(), lenient, bytes.size());
}

}  // namespace

// The file is opened under the lock, but the failures are reported only after the locker's scope
// ends.
FileCustomLog::FileCustomLog(const wxString& path, const wxString& defaultPath)
    : defaultPath_(defaultPath), currentPath_(path) {
    OpenFailures failures;
    {
        wxMutexLocker lock(mutex_);
        openLogFile(&failures);
    }
    reportOpenFailures(failures);
}

FileCustomLog::~FileCustomLog() {
    wxMutexLocker lock(mutex_);
    closeLogFile();
}

wxString FileCustomLog::getCurrentPath() {
    wxMutexLocker lock(mutex_);
    return currentPath_;
}

bool FileCustomLog::hasFailed() {
    wxMutexLocker lock(mutex_);
    return failed_;
}

// Called with the mutex held. The loop runs at most twice: once for the current path, and once for
// the default. For example, if "/x/a.log" fails with EACCES and the default opens, one failure is
// collected and currentPath_ becomes the default. If both fail, there are two failures and failed_
// is set.
void FileCustomLog::openLogFile(OpenFailures* failures) {
    for (;;) {
        const std::string path = nativePath(currentPath_);
        int error = 0;
        const wxString folder = wxFileName(currentPath_).GetPath();
        std::vector<std::string> created;
        if (!folder.empty())
            error = makeFolders(nativePath(folder), 0755, &created);
        // Folders created here are handed over even when the open that follows fails.
        for (const std::string& made : created) {
            chownToInvokingUser(wxString(made.c_str(), *wxConvFileName));
        }
        if (error == 0) {
            // The check is made before open, so only a file this call creates is handed to the
            // sudo user.
            const bool existed = exists(path);
            fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
            if (fd_ < 0) {
                error = errno;
            } else if (!existed) {
                chownToInvokingUser(currentPath_);
            }
        }
        if (error == 0) {
            failed_ = false;
            wxFileName absolute(currentPath_);
            absolute.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE);
            writeLine(timeStamp() + " INFO  :Logging to " + absolute.GetFullPath().utf8_string() +
                      kLineEnd);
            return;
        }
        failures->emplace_back(currentPath_, error);
        // When the default path itself fails, there is nothing left to try.
        if (currentPath_ == defaultPath_) {
            failed_ = true;
            return;
        }
        currentPath_ = defaultPath_;
    }
}

void FileCustomLog::reportOpenFailures(const OpenFailures& failures) {
    for (const auto& [path, error] : failures) {
        const wxString text =
            wxString::Format(getLanguageString("LOGFILE_OPEN_ERROR_MSG"), path, error);
        postMessage(EVT_DISPLAY_SINGLE_MESSAGE_BOX, MessageBoxEvent(text, kErrorBoxStyle));
    }
}

void FileCustomLog::closeLogFile() {
    if (fd_ >= 0)
        close(fd_);
    // Marking failed stops DoLogRecord from writing until openLogFile succeeds again.
    fd_ = -1;
    failed_ = true;
}

void FileCustomLog::writeLine(const std::string& line) {
    // One write per line: with O_APPEND the line lands whole at the end.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a line that cannot be written is dropped
        done += static_cast<size_t>(n);
    }
    // Each line is synced to disk before the call returns.
    fsync(fd_);
}

void FileCustomLog::DoLogRecord(wxLogLevel level, const wxString& msg,
                                const wxLogRecordInfo& info) {
    OpenFailures failures;
    {
        wxMutexLocker lock(mutex_);
        // The record reaches the view before the failed check, so it is shown even when the file
        // cannot take it.
        postLogItem(level, msg, info);
        if (failed_)
            return;
        struct stat st;
        // The size is checked before the line is written: a file at 32770 bytes is renamed to ".0"
        // first, and the line starts a new file. Reopening can fall back to the default path.
        if (fstat(fd_, &st) == 0 && static_cast<long long>(st.st_size) > kRotateAbove) {
            closeLogFile();
            const std::string path = nativePath(currentPath_);
            rename(path.c_str(), (path + ".0").c_str());
            openLogFile(&failures);
        }
        if (!failed_) {
            // Stamped with the time the record was made, which may be a
            // moment before a record of another thread got the lock.
            const time_t made =
                info.timestampMS > 0 ? time_t(info.timestampMS / 1000) : time(nullptr);
            writeLine(timeStamp(made) + " " + logLevelTag(level) + msg.utf8_string() + kLineEnd);
        }
    }
    reportOpenFailures(failures);
}

wxString FileCustomLog::getLogText() {
    wxMutexLocker lock(mutex_);
    // A failed log has no file to read, so a single error text stands in for its contents.
    if (failed_) {
        return wxString::Format("%s %sUnable to log to file %s!%s", timeStamp(),
                                "ERROR :", currentPath_, kLineEnd);
    }
    const std::string path = nativePath(currentPath_);
    // A missing ".0" file reads as empty, so only the current file's text is returned.
    return readText(path + ".0") + readText(path);
}

void FileCustomLog::clearLog() {
    OpenFailures failures;
    {
        wxMutexLocker lock(mutex_);
        // With logging failed there is no file to clear, and no reopen is tried.
        if (failed_)
            return;
        closeLogFile();
        const std::string path = nativePath(currentPath_);
        unlink(path.c_str());
        unlink((path + ".0").c_str());
        openLogFile(&failures);
    }
    reportOpenFailures(failures);
}
