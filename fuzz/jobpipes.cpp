// The job pipes read whatever a local client sends: conversations of any bytes, cut anywhere,
// through both servers of the installed plug-in. After each input both still answer.
//
// Input: repeated { u8 flags (bit 0: the function pipe, bit 1: hang up without reading),
//                   u8 length, bytes }.
#include <sys/socket.h>

#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/eventsvc/EventServiceAbi.h"
#include "platform/library/Library.h"
#include "platform/net/Socket.h"
#include "platform/pipe/NamedPipe.h"
#include "wire/Bytes.h"

namespace {

constexpr const char* kPipes[] = {"M-470 Service Pipe for Quorvel", "M-470 Service Pipe for Skendra"};

struct Plugin {
  Plugin() {
    fuzz::Sysroot().InstallStage();
    auto loaded = platform::library::Library::Load("M470", "M470SVC.dll");
    fuzz::Check(static_cast<bool>(loaded));
    library = loaded.Take();
    auto* poll = library.Resolve<StiPluginGetNotification>("GetNotification");
    fuzz::Check(poll != nullptr);
    // A poll without a device makes the pipes and finds no event.
    fuzz::Check(poll(nullptr) == kStiNoEvent);
  }
  platform::library::Library library;
};

platform::net::Deadline Soon() { return platform::net::After(std::chrono::seconds(30)); }

// One conversation; the server hangs up when the client has said all it had to say.
void Converse(const char* pipe, std::span<const uint8_t> bytes, bool hangUp) {
  platform::net::Fd fd(platform::pipe::ConnectPipe(pipe));
  fuzz::Check(fd.Valid());
  platform::net::WriteAll(fd.Get(), bytes, Soon());
  if (hangUp) return;
  shutdown(fd.Get(), SHUT_WR);
  uint8_t answers[256];
  while (platform::net::ReadAll(fd.Get(), std::span(answers, 1), Soon())) {
  }
}

// Connects and sends one message with its argument; the connection stays open for the answer.
platform::net::Fd Send(const char* pipe, uint32_t message) {
  platform::net::Fd fd(platform::pipe::ConnectPipe(pipe));
  fuzz::Check(fd.Valid());
  uint8_t bytes[8];
  wire::StoreLE32(bytes, message);
  wire::StoreLE32(bytes + 4, 5);
  fuzz::Check(platform::net::WriteAll(fd.Get(), bytes, Soon()));
  return fd;
}

// Says one message that has no answer and waits until the server hangs up.
void Tell(const char* pipe, uint32_t message) {
  const platform::net::Fd fd = Send(pipe, message);
  uint8_t byte = 0;
  fuzz::Check(!platform::net::ReadAll(fd.Get(), std::span(&byte, 1), Soon()));
}

uint32_t Ask(const char* pipe, uint32_t message) {
  const platform::net::Fd fd = Send(pipe, message);
  uint8_t bytes[4];
  fuzz::Check(platform::net::ReadAll(fd.Get(), std::span(bytes, 4), Soon()));
  return wire::LoadLE32(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Plugin plugin;
  fuzz::Input input(data, size);
  for (int conversations = 0; !input.Empty() && conversations < 8; ++conversations) {
    const uint8_t flags = input.U8();
    const auto bytes = input.Bytes(input.U8());
    Converse(kPipes[flags & 1], bytes, (flags & 2) != 0);
  }
  // Both still serve; the lock a conversation may have taken is taken back.
  Tell(kPipes[0], 4);
  fuzz::Check(Ask(kPipes[0], 2) == 0);
  fuzz::Check(Ask(kPipes[1], 6) == 0);
  return 0;
}
