// The simulator program reads its socket as the server: any bytes from a client, in frames or not,
// get answers or end the connection, never more. A real server over a real socket, one connection
// per input; the input is what the client sends.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/Protocol.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"

namespace {

struct Harness {
  Harness() : simulator({.stateFile = fuzz::Sysroot().Root() / "server.state"}), server(simulator) {
    path = fuzz::Sysroot().Root() / "fuzz.sock";
    fuzz::Check(server.Listen(path) == 0);
    thread = std::thread([this] { server.Run(); });
  }
  ~Harness() {
    server.RequestStop();
    thread.join();
  }

  std::filesystem::path path;
  m470sim::Simulator simulator;
  m470sim::Server server;
  std::thread thread;
};

// A stop request would end the server for every later input: it becomes a clear-received request.
void KeepServing(std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + 5 <= bytes.size();) {
    const uint32_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
    if (length == 0 || length > m470sim::proto::kMaxFrame) return;
    if (bytes[at + 4] == static_cast<uint8_t>(m470sim::VerbRequest::Stop)) {
      bytes[at + 4] = static_cast<uint8_t>(m470sim::VerbRequest::ClearReceived);
    }
    at += 4 + size_t{length};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  // Kept for the run: an input costs no fresh memory of its own.
  static std::vector<uint8_t> bytes;
  static std::vector<uint8_t> answer(64 * 1024);
  bytes.assign(data, data + size);
  KeepServing(bytes);

  m470sim::net::Fd fd(m470sim::net::Connect(harness.path));
  fuzz::Check(fd.Valid());
  // Writes and reads at once: a client that does not read its answers would stall the server.
  size_t sent = 0;
  if (bytes.empty()) shutdown(fd.Get(), SHUT_WR);
  for (;;) {
    pollfd p{fd.Get(), static_cast<short>(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((p.revents & POLLOUT) && sent < bytes.size()) {
      const ssize_t n = send(fd.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) sent = bytes.size();  // the server hung up
      if (sent == bytes.size()) shutdown(fd.Get(), SHUT_WR);
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(fd.Get(), answer.data(), answer.size(), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;  // the server ended the connection
    }
  }
  // The server hangs up once it holds nothing of the connection. The device's log of the commands
  // an input sent goes with the input, so that the next one starts from the same device.
  harness.simulator.GetDevice().ClearReceived();
  return 0;
}
