#include "tests/support/ScriptedIpcServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

ScriptedIpcServer::ScriptedIpcServer(std::string requestPath, std::string responsePath,
                                     Script script)
    : requestPath_(std::move(requestPath)),
      responsePath_(std::move(responsePath)),
      script_(std::move(script)) {
    if (mkfifo(requestPath_.c_str(), 0600) != 0 || mkfifo(responsePath_.c_str(), 0600) != 0)
        return;
    // Held open for reading and writing: the FIFO never reads as ended.
    requestFd_ = open(requestPath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (requestFd_ >= 0 && stopFd_ >= 0)
        thread_ = std::thread(&ScriptedIpcServer::serve, this);
}

ScriptedIpcServer::~ScriptedIpcServer() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        const ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
        thread_.join();
    }
    if (requestFd_ >= 0)
        close(requestFd_);
    if (stopFd_ >= 0)
        close(stopFd_);
    unlink(requestPath_.c_str());
    unlink(responsePath_.c_str());
}

std::vector<std::string> ScriptedIpcServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ScriptedIpcServer::serve() {
    std::string pending;
    for (;;) {
        struct pollfd fds[2] = {{requestFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        char buffer[4096];
        const ssize_t n = read(requestFd_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.append(buffer, static_cast<size_t>(n));
        size_t lineEnd;
        while ((lineEnd = pending.find('\n')) != std::string::npos) {
            const std::string request = pending.substr(0, lineEnd);
            pending.erase(0, lineEnd + 1);
            answer(request);
        }
    }
}

// The client opens the reply FIFO for reading before it sends, so it can be
// opened without waiting; the reply ends with 0x01 and the close. A request
// our client tagged (0x02 <tag> 0x02 <request>) is answered in the frame
// that names the tag (0x02 <tag> ':' <length> 0x02 <reply> 0x01).
void ScriptedIpcServer::answer(const std::string& line) {
    std::string request = line;
    std::string tag;
    if (line.size() > 1 && line[0] == '\x02') {
        const size_t end = line.find('\x02', 1);
        if (end != std::string::npos) {
            tag = line.substr(1, end - 1);
            request = line.substr(end + 1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    const std::string text = script_(request);
    const std::string reply =
        tag.empty() ? text + '\x01'
                    : '\x02' + tag + ':' + std::to_string(text.size()) + '\x02' + text + '\x01';
    const int fd = open(responsePath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t ignored = write(fd, reply.data(), reply.size());
    (void)ignored;
    close(fd);
}

}  // namespace testing_support
