#pragma once
// The client of the local control channel: sends one request text to the
// running instance and returns its reply. Holds no connection between calls.
// The FIFO pair is the default transport; the service front-end switches the
// process to the socket. Blocks the calling thread; nothing is logged here,
// the caller decides what to show.

#include <wx/string.h>

#include <cstddef>

// The largest reply either transport accepts. The longest replies are the
// client state ("GET FULL STATE") and the full listing ("LIST FULL"); the
// bound carries either for 16 hubs of 256 devices each at 4 KiB a device,
// its record with every text a hub sends at full length plus its share of
// the group records: several times what real names take.
constexpr size_t MAX_IPC_REPLY = 16 * 256 * 4096;

// True with the reply when a complete reply came; false with an error text
// otherwise (`reply` is then untouched).
bool sendIPCRequest(const wxString& request, wxString& reply, wxString& error);

// The process-wide transport switch (false: FIFO pair).
void setIPCUseSocket(bool useSocket);

// The two transports behind sendIPCRequest. The socket exchange is bounded
// (SOCKET_EXCHANGE_TIME for connect, request and the whole reply) and ends
// early, with CANCELLED_ERROR, once `stopFd` (when not -1) becomes readable,
// so a thread waiting in it can always be joined.
bool sendFifoRequest(const wxString& request, wxString& reply, wxString& error);
bool sendSocketRequest(const wxString& request, wxString& reply, wxString& error, int stopFd = -1);

// How long one socket exchange may take in all.
constexpr int SOCKET_EXCHANGE_SECONDS = 15;
extern const char* const CANCELLED_ERROR;

// The error of a request whose reply was longer than the limit: the
// instance answered, only too much.
wxString replyTooLongError();

// Test seam; the program never calls it. The limit both transports apply,
// MAX_IPC_REPLY unless a test makes it smaller to try its edge cheaply.
void setIpcReplyLimit(size_t limit);

// Whether the error of a failed request says that no instance serves the
// channel any more (nothing listens at its address, or it is shutting down),
// rather than that one answered too late or broke off.
bool isNotRunningError(const wxString& error);
