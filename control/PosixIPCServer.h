#pragma once
// The transports of the local control channel:
// - a FIFO pair: requests are lines written into the request FIFO, each
//   reply is written into the reply FIFO followed by the byte 0x01 (in a
//   frame naming the request's tag when our client tagged it, so a reply
//   never reaches a client that did not ask for it); one thread serves it,
//   one request at a time, our client's before plain ones. A burst of plain
//   requests whose replies are left unread, or of more tagged ones than our
//   client sends, is dropped with one log line (FifoRequestQueue), so it
//   holds the channel for a few seconds at most;
// - a Unix-domain stream socket "socket" in its own folder: one request per
//   connection, ended by the byte 0x04, the reply ended by closing the
//   stream; one accepting thread and one thread per connection (at most
//   MAX_SOCKET_CLIENTS at once).
// Every path comes from PlatformInfo. The channel is owner-only (FIFOs and
// socket 0600, folder 0700); a socket peer that is neither root nor this
// process's user gets access level 0. Every thread is woken by stop and
// joined there.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "control/FifoRequestQueue.h"
#include "control/IPCServer.h"
#include "control/OwnedPath.h"
#include "control/UniqueFd.h"
#include "core/JoinableThread.h"

class PosixIPCServer : public IPCServer {
public:
    static constexpr int MAX_SOCKET_CLIENTS = 16;

    PosixIPCServer(Application* application, bool isService);
    ~PosixIPCServer() override;

    // Makes (or reuses) the FIFO pair, the socket folder and the socket and
    // starts the threads. False, with a logged reason and nothing left
    // behind, when any part cannot be set up. Main thread.
    bool start() override;

    // Ends both transports and joins every thread: a request still waiting
    // is answered with STOPPING_REPLY, a silent client is dropped. Removes
    // the files it made. Main thread; idempotent.
    void stop() override;

    // Socket connections being served now.
    int activeSocketClients();

protected:
    void connectionThreadRoutine() override;  // the FIFO thread

private:
    struct SocketClient {
        UniqueFd fd;
        JoinableThread thread;
        bool finished = false;  // guarded by clientsMutex_
    };

    bool prepareFifos();
    bool prepareSocket();
    // Reads what the request FIFO holds now into the queue, without waiting;
    // false when the FIFO failed.
    bool readFifoRequests(FifoRequestQueue* queue);
    // A request line, tagged by our client or plain (FifoExchange.h). False
    // when the reply to a plain request was left unread.
    bool serveFifoRequest(const std::string& line);
    // Writes the reply once a reader has the reply FIFO open, waiting at most
    // readerWait for one; a reply nobody opened for is dropped. False when
    // nobody opened the FIFO in time or the reader did not take the reply.
    bool writeFifoReply(const std::string& bytes, std::chrono::milliseconds readerWait);
    // The one log line of each burst that was dropped.
    static void logDroppedBursts(const FifoRequestQueue::Dropped& dropped);

    void afLocalConnectionThreadRoutine();
    void afSocketHandlerThreadRoutine(SocketClient* client);
    bool receiveSocketRequest(int fd, std::string* request);
    bool waitForClientSlot();
    int countActiveClients() const;  // clientsMutex_ held
    void reapClients(bool all);
    void removeFiles();

    std::string requestPath_;
    std::string responsePath_;
    std::string socketDir_;
    std::string socketPath_;
    OwnedPath requestFifo_;
    OwnedPath responseFifo_;
    OwnedPath socketFolder_;
    OwnedPath socketFile_;

    UniqueFd requestFd_;  // the request FIFO, held open read-write while running
    UniqueFd stopFd_;     // an eventfd: readable once stop has begun
    UniqueFd listenSocket;
    JoinableThread socketThread;
    bool started_ = false;

    std::mutex clientsMutex_;
    std::condition_variable clientsChanged_;
    std::list<std::unique_ptr<SocketClient>> clients_;  // guarded by clientsMutex_
};
