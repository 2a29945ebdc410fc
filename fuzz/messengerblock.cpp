// The messenger reads the shared counters block, which any process of the user may write: any 96
// bytes, through the installed plug-in's messenger for one tick of its timer. A warning shows only
// for a block whose flags say so, and its title holds at most 35 characters of the name.
//
// Input: the block's 96 bytes (shorter inputs are padded with zeros).
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>

#include "eventservice/MessengerAbi.h"
#include "eventservice/SharedCounters.h"
#include "fuzz/FuzzSupport.h"
#include "platform/library/Library.h"
#include "platform/memory/SharedMemory.h"
#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "wire/Bytes.h"

namespace {

namespace ui = platform::ui;

constexpr size_t kTitleTail = sizeof(" Attention!") - 1;

struct Messenger {
  Messenger() {
    ui::SetHeadless();
    fuzz::Sysroot().InstallStage();
    auto loaded = platform::library::Library::Load("M470", "M470SVC.dll");
    fuzz::Check(static_cast<bool>(loaded));
    library = loaded.Take();
    run = library.Resolve<MessengerEntryPoint>(kMessengerExport);
    shutDown = library.Resolve<MessengerEntryPoint>(kMessengerShutDownExport);
    fuzz::Check(run && shutDown);
    fuzz::Check(block.Open(svc::kSharedCountersName, svc::kSharedCountersSize) == 0);
    for (const char* dialog : {"UserMessageDlg", "UserMessageDlg1"}) {
      ui::DialogScript script;
      script.Call([this, dialog](ui::HWND d) { shown.push_back({dialog, ui::GetWindowTextString(d)}); })
          .Key(ui::VK_ESCAPE);
      ui::RegisterDialogScript(dialog, script);
    }
  }
  ~Messenger() {
    if (!thread.joinable()) return;
    shutDown(nullptr, nullptr, "", 1);
    clock.Advance(300);
    thread.join();
  }
  // The messenger runs from one input to the next, as it runs for a user: each input is written
  // while it waits and is one tick of its timer. An input that tells it to end ends it; the next
  // one starts it again before its block is written (a messenger that starts clears a request to
  // end, which was for one that has ended).
  void Start() {
    if (thread.joinable()) return;
    thread = std::thread([this] { run(nullptr, nullptr, "", 1); });
    fuzz::Check(clock.AwaitWaiters(1));
  }
  void Tick(bool endsAtOnce) {
    clock.Advance(300);
    if (endsAtOnce) {
      thread.join();
    } else {
      fuzz::Check(clock.AwaitWaiters(1));
    }
  }

  platform::library::Library library;
  MessengerEntryPoint* run = nullptr;
  MessengerEntryPoint* shutDown = nullptr;
  platform::memory::SharedMemory block;
  std::vector<std::pair<std::string, std::string>> shown;
  platform::VirtualClock clock;
  platform::ScopedClock scoped{clock};
  std::thread thread;
};

// The product name as a reader may take it: up to a NUL within its 36 bytes, else none.
std::string Name(const std::array<uint8_t, svc::kSharedCountersSize>& bytes) {
  const auto* begin = bytes.data() + svc::kProductNameOffset;
  const auto* end = begin + svc::kProductNameSize;
  const auto* nul = std::find(begin, end, uint8_t{0});
  return nul == end ? std::string() : std::string(begin, nul);
}

}  // namespace

// Fontconfig, which lays out the warning's text, keeps its caches for the whole process and holds
// them through encoded offsets the leak checker cannot follow: at exit they look lost. Said here so
// that the target runs clean with the default leak checking, as a person would run it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Messenger messenger;
  std::array<uint8_t, svc::kSharedCountersSize> bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  messenger.Start();
  fuzz::Check(messenger.block.Write(0, bytes));
  messenger.shown.clear();

  const bool endsAtOnce = wire::LoadLE32(bytes.data() + 56) == 1;
  messenger.Tick(endsAtOnce);
  fuzz::Check(messenger.thread.joinable() == !endsAtOnce);

  const bool present = wire::LoadLE32(bytes.data() + 4) == 1;
  const bool rollerDue = present && wire::LoadLE32(bytes.data() + 12) == 1 &&
                         wire::LoadLE32(bytes.data() + 16) >= wire::LoadLE32(bytes.data() + 20);
  const bool padDue = present && wire::LoadLE32(bytes.data() + 32) == 1 &&
                      wire::LoadLE32(bytes.data() + 36) >= wire::LoadLE32(bytes.data() + 40);
  const std::string name = Name(bytes).substr(0, 35);
  for (const auto& [dialog, title] : messenger.shown) {
    fuzz::Check(!endsAtOnce);
    fuzz::Check(dialog == "UserMessageDlg" ? rollerDue : padDue);
    fuzz::Check(title.size() <= 35 + kTitleTail);
    fuzz::Check(title == name + " Attention!");
  }
  return 0;
}
