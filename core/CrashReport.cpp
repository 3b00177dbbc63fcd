#include "core/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kMaxFrames = 16;
// LOG_USER | LOG_ERR, as the system-log protocol writes it.
const char* const kSyslogPrefix = "<11>Varnexa Manager: ";
const char* const kUserText =
    "Unfortunately Varnexa Manager has crashed.\n\nPlease see syslog for more information.\n";

int syslogFd = -1;
int symbolPipe[2] = {-1, -1};
char responseFile[PATH_MAX] = {0};
std::atomic<bool> written{false};

// Room for the report's own frames (the backtrace, its symbol text) and for
// the toolkit's handler that calls it; the thread's own stack may be used up.
constexpr size_t kAlternateStackSize = 256 * 1024;
alignas(16) char alternateStack[kAlternateStackSize];

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// One record to the system log (when its socket is there) and to standard
// error; the text is copied as it is, never used as a format.
void logLine(const char* prefix, const char* text, size_t length) {
    char record[1024];
    const size_t prefixLength = std::strlen(kSyslogPrefix);
    const size_t extraLength = std::strlen(prefix);
    size_t used = 0;
    std::memcpy(record, kSyslogPrefix, prefixLength);
    used += prefixLength;
    std::memcpy(record + used, prefix, extraLength);
    used += extraLength;
    if (length > sizeof record - used)
        length = sizeof record - used;
    std::memcpy(record + used, text, length);
    used += length;
    if (syslogFd >= 0)
        send(syslogFd, record, used, MSG_NOSIGNAL | MSG_DONTWAIT);
    writeAll(STDERR_FILENO, record + prefixLength, used - prefixLength);
    writeAll(STDERR_FILENO, "\n", 1);
}

void logText(const char* text) {
    logLine("", text, std::strlen(text));
}

void logFrames() {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    if (count <= 0 || symbolPipe[1] < 0)
        return;
    backtrace_symbols_fd(frames, count, symbolPipe[1]);
    char symbols[8192];
    const ssize_t n = read(symbolPipe[0], symbols, sizeof symbols);
    if (n <= 0)
        return;
    const char* line = symbols;
    const char* end = symbols + n;
    while (line < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (!lineEnd)
            lineEnd = end;
        logLine("[bt]: ", line, static_cast<size_t>(lineEnd - line));
        line = lineEnd + 1;
    }
}

void tellUser() {
    if (responseFile[0] == '\0') {
        writeAll(STDOUT_FILENO, kUserText, std::strlen(kUserText));
        return;
    }
    const int fd = open(responseFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, kUserText, std::strlen(kUserText));
    close(fd);
}

}  // namespace

void CrashReport::prepare() {
    if (syslogFd < 0) {
        syslogFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
        if (syslogFd >= 0 && connect(syslogFd, reinterpret_cast<const struct sockaddr*>(&address),
                                     sizeof address) != 0) {
            close(syslogFd);
            syslogFd = -1;
        }
    }
    if (symbolPipe[0] < 0 && pipe2(symbolPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        symbolPipe[0] = symbolPipe[1] = -1;
    }
    // The first backtrace loads the unwinder; it must not happen in the
    // signal. One frame loads it as well as a whole stack, without the walk.
    void* frame = nullptr;
    backtrace(&frame, 1);
}

void CrashReport::useAlternateStack() {
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (sigaltstack(&stack, nullptr) != 0)
        return;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        struct sigaction action = {};
        if (sigaction(signal, nullptr, &action) != 0)
            continue;
        action.sa_flags |= SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    }
}

void CrashReport::setResponseFile(const std::string& path) {
    if (path.size() >= sizeof responseFile) {
        responseFile[0] = '\0';
        return;
    }
    std::memcpy(responseFile, path.c_str(), path.size() + 1);
}

void CrashReport::write() {
    if (written.exchange(true))
        return;
    logText("Varnexa Manager crashed, backtrace follows...");
    logFrames();
    logText("Varnexa Manager backtrace complete");
    tellUser();
}
