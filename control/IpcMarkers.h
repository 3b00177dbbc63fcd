#pragma once
// The bytes that end a message on the local control channel, shared by the
// server and the command-line client: a FIFO reply ends with 0x01, a request
// sent over the socket with 0x04.

namespace ipcmarkers {
constexpr char FIFO_REPLY_END = '\x01';
constexpr char SOCKET_REQUEST_END = '\x04';
}  // namespace ipcmarkers
