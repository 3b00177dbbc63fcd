#pragma once
// The client of the local control channel: sends one request text to the
// running instance and returns its reply. Holds no connection between calls.
// The FIFO pair is the default transport; the service front-end switches the
// process to the socket. Blocks the calling thread; nothing is logged here,
// the caller decides what to show.

#include <wx/string.h>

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
bool sendSocketRequest(const wxString& request, wxString& reply, wxString& error,
                       int stopFd = -1);

// How long one socket exchange may take in all.
constexpr int SOCKET_EXCHANGE_SECONDS = 15;
extern const char* const CANCELLED_ERROR;
