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

// The two transports behind sendIPCRequest.
bool sendFifoRequest(const wxString& request, wxString& reply, wxString& error);
bool sendSocketRequest(const wxString& request, wxString& reply, wxString& error);
