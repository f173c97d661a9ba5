#pragma once
// Whole-buffer reads and writes on a blocking stream socket, for the local links that
// carry fixed-size messages (a short read or write would split a message).
#include <cstdint>

// Writes all length bytes; false when the peer is gone. Never raises SIGPIPE.
bool SocketWriteAll(int fd, const std::uint8_t* data, int length);
// Reads exactly length bytes, waiting for them; false when the peer is gone first.
bool SocketReadAll(int fd, std::uint8_t* data, int length);
