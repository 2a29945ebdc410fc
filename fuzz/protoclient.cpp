// The still-image stand-in and the control role read the simulator's replies as the client: any
// bytes from a server give an answer or a failure, never a crash or a hang. A fake server writes
// the input as its replies to whatever it is asked, then ends its side.
//
// Input: u8 call, u8 escapes, u16 out size, then the server's bytes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/Client.h"
#include "simulator/Socket.h"

namespace {

class FakeServer {
 public:
  FakeServer() : m_Path(fuzz::Sysroot().Root() / "fake.sock"), m_Listen(m470sim::net::Listen(m_Path)) {
    fuzz::Check(m_Listen.Valid() && pipe(m_Wake) == 0);
    m_Thread = std::thread([this] { Run(); });
  }
  ~FakeServer() {
    (void)!write(m_Wake[1], "x", 1);
    m_Thread.join();
    close(m_Wake[0]);
    close(m_Wake[1]);
  }

  const std::filesystem::path& Path() const { return m_Path; }
  // What the next connection gets.
  void SetReplies(std::span<const uint8_t> bytes) {
    std::lock_guard g(m_Lock);
    m_Replies.assign(bytes.begin(), bytes.end());
  }

 private:
  void Run() {
    for (;;) {
      pollfd p[2] = {{m_Listen.Get(), POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      m470sim::net::Fd fd(accept4(m_Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!fd.Valid()) continue;
      std::vector<uint8_t> replies;
      {
        std::lock_guard g(m_Lock);
        replies = m_Replies;
      }
      // Everything at once, then the end: the client reads its replies from the stream in order.
      m470sim::net::WriteAll(fd.Get(), replies);
      shutdown(fd.Get(), SHUT_WR);
      uint8_t drain[4096];
      while (read(fd.Get(), drain, sizeof drain) > 0) {
      }
    }
  }

  std::filesystem::path m_Path;
  m470sim::net::Fd m_Listen;
  int m_Wake[2] = {-1, -1};
  std::mutex m_Lock;
  std::vector<uint8_t> m_Replies;
  std::thread m_Thread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeServer server;
  fuzz::Input input(data, size);
  const uint8_t call = input.U8();
  const uint8_t escapes = input.U8() % 8;
  const uint16_t outSize = input.U16();
  server.SetReplies(input.Rest());

  // One connection per input: a fresh client, and either one control call or an opened device.
  m470sim::Client client(server.Path());
  // A reply that makes no sense is an error the caller is told of: that is the point.
  try {
    switch (call % 8) {
      case 0: {
        const auto devices = client.Devices();
        for (const auto& d : devices) fuzz::Check(d.internalName.size() <= m470sim::proto::kMaxText);
        break;
      }
      case 1:
        client.Status();
        break;
      case 2:
        if (const auto received = client.Received()) fuzz::Check(received->size() <= m470sim::kReceivedLogMax);
        break;
      case 3:
        client.PressButton(m470sim::PanelKey{});
        break;
      case 4:
        client.LoadSheets(3);
        break;
      case 5:
        client.Stop();
        break;
      default: {
        auto port = client.Open("fuzz");
        if (!port) break;
        std::vector<uint8_t> in(28, 0x62), out(outSize);
        for (uint8_t i = 0; i < escapes; ++i) {
          const m470sim::EscapeResult r = port->Escape(wire::kStiEscapeScsi, in, out);
          fuzz::Check(r.returned <= out.size());
        }
        break;
      }
    }
  } catch (const m470sim::Unreachable&) {
  }
  return 0;
}
