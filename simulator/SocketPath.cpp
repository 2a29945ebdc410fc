/*
 * Places the simulator's socket in the platform's run directory.
 */
#include "platform/folders/Folders.h"
#include "simulator/Socket.h"

namespace m470sim::net {

std::filesystem::path SocketPath() { return platform::folders::RunDir() / "m470-simulator.sock"; }

}  // namespace m470sim::net
