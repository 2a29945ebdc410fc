// m470-jobapp: a job application that speaks the event plug-in's job pipes and nothing else.
//
//   m470-jobapp            the conversation after a button event: job number, lock, "job N",
//                          unlock, function id ("function N"), disconnect
//   m470-jobapp --lock     lock the button out (3), disconnect
//   m470-jobapp --unlock   unlock (4), disconnect
//   m470-jobapp --job      ask the job number and print "job N", disconnect
//   m470-jobapp --register / --unregister
//                          the event service starts this program on the scan button of every
//                          listed scanner, or no longer does
//
// Exit code 0, or 1 when a pipe cannot be reached or a message fails.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/sti/Sti.h"
#include "platform/pipe/NamedPipe.h"
#include "platform/process/HostProgram.h"
#include "platform/process/Usage.h"
#include "wire/Bytes.h"

namespace {

constexpr const char* kQuorvel = "M-470 Service Pipe for Quorvel";
constexpr const char* kSkendra = "M-470 Service Pipe for Skendra";
constexpr uint32_t kGetJobNumber = 2, kLock = 3, kUnlock = 4, kDisconnect = 5, kGetFunctionId = 6;
constexpr auto kAnswerWait = std::chrono::seconds(10);

class PipeClient {
 public:
  explicit PipeClient(const char* name) : m_Name(name), m_Fd(platform::pipe::ConnectPipe(name)) {
    if (!m_Fd.Valid()) std::fprintf(stderr, "m470-jobapp: cannot reach \"%s\"\n", name);
  }
  bool Valid() const { return m_Fd.Valid(); }

  bool Send(uint32_t message) {
    uint8_t bytes[4];
    wire::StoreLE32(bytes, message);
    if (platform::net::WriteAll(m_Fd.Get(), bytes, platform::net::After(kAnswerWait))) return true;
    std::fprintf(stderr, "m470-jobapp: \"%s\" did not take message %u\n", m_Name, message);
    return false;
  }
  bool Receive(uint32_t* answer) {
    uint8_t bytes[4];
    if (!platform::net::ReadAll(m_Fd.Get(), bytes, platform::net::After(kAnswerWait))) {
      std::fprintf(stderr, "m470-jobapp: \"%s\" gave no answer\n", m_Name);
      return false;
    }
    *answer = wire::LoadLE32(bytes);
    return true;
  }

 private:
  const char* m_Name;
  platform::net::Fd m_Fd;
};

bool AskJob(PipeClient& quorvel) {
  uint32_t job = 0;
  if (!quorvel.Send(kGetJobNumber) || !quorvel.Receive(&job)) return false;
  std::printf("job %u\n", job);
  std::fflush(stdout);
  return true;
}

int Conversation() {
  PipeClient quorvel(kQuorvel);
  if (!quorvel.Valid()) return 1;
  uint32_t job = 0;
  if (!quorvel.Send(kGetJobNumber) || !quorvel.Receive(&job) || !quorvel.Send(kLock)) return 1;
  std::printf("job %u\n", job);
  std::fflush(stdout);
  if (!quorvel.Send(kUnlock) || !quorvel.Send(kDisconnect)) return 1;
  PipeClient skendra(kSkendra);
  uint32_t function = 0;
  if (!skendra.Valid() || !skendra.Send(kGetFunctionId) || !skendra.Receive(&function)) return 1;
  std::printf("function %u\n", function);
  std::fflush(stdout);
  return skendra.Send(kDisconnect) ? 0 : 1;
}

constexpr const char* kLaunchName = "m470-jobapp";

// Registers this program (its absolute path, started without arguments) as the scan button's
// program of every listed scanner, or takes it off.
int Register(bool on) {
  const auto program = platform::process::HostProgramPath();
  if (!program) {
    std::fprintf(stderr, "m470-jobapp: cannot tell where this program is\n");
    return 1;
  }
  IStillImageW* sti = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) != wire::kStiOk || sti == nullptr) {
    std::fprintf(stderr, "m470-jobapp: the still-image service is not available\n");
    return 1;
  }
  const wire::StiResult result = on ? sti->RegisterLaunchApplication(kLaunchName, program->c_str())
                                    : sti->UnregisterLaunchApplication(kLaunchName);
  sti->Release();
  if (result != wire::kStiOk) {
    std::fprintf(stderr, "m470-jobapp: the scan button's program could not be %s (%d)\n",
                 on ? "registered" : "unregistered", static_cast<int>(result));
    return 1;
  }
  std::printf("%s %s\n", on ? "registered" : "unregistered", program->c_str());
  return 0;
}

int One(uint32_t message) {
  PipeClient quorvel(kQuorvel);
  if (!quorvel.Valid()) return 1;
  if (message == kGetJobNumber) {
    if (!AskJob(quorvel)) return 1;
  } else if (!quorvel.Send(message)) {
    return 1;
  }
  return quorvel.Send(kDisconnect) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return Conversation();
  const std::string_view option = argv[1];
  if (argc == 2 && option == "--lock") return One(kLock);
  if (argc == 2 && option == "--unlock") return One(kUnlock);
  if (argc == 2 && option == "--job") return One(kGetJobNumber);
  if (argc == 2 && option == "--register") return Register(true);
  if (argc == 2 && option == "--unregister") return Register(false);
  if (argc == 2 && option == "--help") {
    return platform::process::PrintHelp(
        "usage: m470-jobapp [--lock | --unlock | --job | --register | --unregister]\n"
        "A job application on the event plug-in's job pipes.\n"
        "  (none)     the conversation after a button event: job number, lock, unlock, function id\n"
        "  --lock     lock the scanner's button out\n"
        "  --unlock   unlock it\n"
        "  --job      print the job number (\"job N\")\n"
        "  --register    the event service starts this program on the scan button of every listed\n"
        "                scanner (--unregister: no longer)\n");
  }
  return platform::process::BadUsage("m470-jobapp", argc > 2 ? std::string("one option at most")
                                                             : "unknown option " + std::string(option));
}
