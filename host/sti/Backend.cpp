#include "host/sti/Backend.h"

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

// Whether the sysroot's simulator program is the device: its socket is there, whether or not
// anybody answers at it. A program that went away leaves the device unreachable; a simulator in this
// process would be another device, with another tray and other counters.
bool ProgramIsTheDevice(const std::filesystem::path& path) { return m470sim::net::SocketExists(path); }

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
  return ProgramIsTheDevice(m470sim::net::SocketPath()) ? STI_BACKEND_SOCKET : STI_BACKEND_IN_PROCESS;
}

Backend ChooseBackend() {
  std::lock_guard g(g_lock);
  if (g_host) return {std::shared_ptr<m470sim::Access>(g_host, [](m470sim::Access*) {}), STI_BACKEND_HOST};
  const std::filesystem::path socket = m470sim::net::SocketPath();
  // A server that does not answer, or is not ours, is still the device here: it lists nothing and
  // opens nothing (the device list says why) rather than being passed over for a private simulator.
  if (ProgramIsTheDevice(socket)) return {std::make_shared<m470sim::Client>(socket), STI_BACKEND_SOCKET};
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
