#pragma once
// The simulator program's socket. The socket helpers themselves are the platform's.

#include <filesystem>

#include "platform/net/Socket.h"

namespace m470sim::net {

using namespace platform::net;

// The simulator's socket: <run directory>/m470-simulator.sock.
std::filesystem::path SocketPath();

}  // namespace m470sim::net
