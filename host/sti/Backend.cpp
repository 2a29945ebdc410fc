#include "host/sti/Backend.h"

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "host/sti/Sti.h"
#include "platform/folders/Folders.h"
#include "simulator/Client.h"
#include "simulator/Simulator.h"

namespace sti {

namespace {

std::mutex g_lock;
m470sim::Access* g_host = nullptr;
// The in-process simulator lives while instances use it; a later instance of another sysroot gets
// its own.
std::weak_ptr<m470sim::Simulator> g_inProcess;
std::filesystem::path g_inProcessRoot;

// Whether the sysroot's simulator program answers: 1 yes, 0 nobody there, -1 there but unusable.
int ProgramAnswers(const std::filesystem::path& path) {
  if (!m470sim::net::SocketExists(path)) return 0;
  m470sim::net::Fd fd;
  const int result = m470sim::Client::ConnectChecked(path, &fd);
  if (result == 0) return 1;
  return result == -ECONNREFUSED || result == -ENOENT ? 0 : -1;
}

}  // namespace

void SetHostAccess(m470sim::Access* access) {
  std::lock_guard g(g_lock);
  g_host = access;
}

int32_t ChooseBackendKind() {
  {
    std::lock_guard g(g_lock);
    if (g_host) return STI_BACKEND_HOST;
  }
  return ProgramAnswers(m470sim::net::SocketPath()) != 0 ? STI_BACKEND_SOCKET : STI_BACKEND_IN_PROCESS;
}

Backend ChooseBackend() {
  std::lock_guard g(g_lock);
  if (g_host) return {std::shared_ptr<m470sim::Access>(g_host, [](m470sim::Access*) {}), STI_BACKEND_HOST};
  const std::filesystem::path socket = m470sim::net::SocketPath();
  // A server that answers but is not ours is still the device here: it lists nothing rather than
  // being passed over for a private simulator.
  if (ProgramAnswers(socket) != 0) return {std::make_shared<m470sim::Client>(socket), STI_BACKEND_SOCKET};
  const std::filesystem::path root = platform::folders::Sysroot();
  std::shared_ptr<m470sim::Simulator> simulator = g_inProcess.lock();
  if (!simulator || g_inProcessRoot != root) {
    simulator = std::make_shared<m470sim::Simulator>();
    g_inProcess = simulator;
    g_inProcessRoot = root;
  }
  return {simulator, STI_BACKEND_IN_PROCESS};
}

}  // namespace sti
