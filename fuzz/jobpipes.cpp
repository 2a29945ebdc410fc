// The job pipes read whatever a local client sends: conversations of any bytes, cut anywhere,
// through both servers of the installed plug-in. After each input both still answer.
//
// Input: repeated { u8 flags (bit 0: the function pipe, bit 1: hang up without reading),
//                   u8 length, bytes }.
#include <sys/socket.h>

#include <cerrno>

#include <initializer_list>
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
  // Whatever the answers, until the server hangs up: taken as they come, a wait only when none is there.
  const platform::net::Deadline deadline = Soon();
  uint8_t answers[256];
  for (;;) {
    const ssize_t n = recv(fd.Get(), answers, sizeof answers, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && platform::net::WaitReadable(fd.Get(), deadline)) continue;
    break;
  }
}

// Sends the messages and a disconnect in one conversation; the answer to the last message that
// has one, read before the server hangs up.
uint32_t Ask(const char* pipe, std::initializer_list<uint32_t> messages) {
  platform::net::Fd fd(platform::pipe::ConnectPipe(pipe));
  fuzz::Check(fd.Valid());
  std::vector<uint8_t> bytes;
  for (const uint32_t message : messages) {
    bytes.resize(bytes.size() + 4);
    wire::StoreLE32(bytes.data() + bytes.size() - 4, message);
  }
  bytes.resize(bytes.size() + 4);
  wire::StoreLE32(bytes.data() + bytes.size() - 4, 5);
  fuzz::Check(platform::net::WriteAll(fd.Get(), bytes, Soon()));
  uint8_t answer[4];
  fuzz::Check(platform::net::ReadAll(fd.Get(), std::span(answer, 4), Soon()));
  uint8_t more = 0;
  fuzz::Check(!platform::net::ReadAll(fd.Get(), std::span(&more, 1), Soon()));
  return wire::LoadLE32(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Plugin plugin;
  fuzz::Input input(data, size);
  bool spokenTo[2] = {false, false};
  for (int conversations = 0; !input.Empty() && conversations < 8; ++conversations) {
    const uint8_t flags = input.U8();
    const auto bytes = input.Bytes(input.U8());
    Converse(kPipes[flags & 1], bytes, (flags & 2) != 0);
    spokenTo[flags & 1] = true;
  }
  // Each server the input spoke to still serves (one it did not is as the last input left it); the
  // lock a conversation may have taken is taken back before the job number is asked.
  if (spokenTo[0]) fuzz::Check(Ask(kPipes[0], {4, 2}) == 0);
  if (spokenTo[1]) fuzz::Check(Ask(kPipes[1], {6}) == 0);
  return 0;
}
