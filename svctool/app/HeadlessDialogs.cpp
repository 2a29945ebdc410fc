#include "svctool/app/HeadlessDialogs.h"

#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiTrace.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

std::mutex g_Lock;
std::FILE* g_Out = nullptr;  // guarded by g_Lock
std::atomic<bool> g_Headless{false};

void Line(std::string_view text) {
  std::lock_guard g(g_Lock);
  if (g_Out == nullptr) return;
  std::fprintf(g_Out, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(g_Out);
}

}  // namespace

int RunDialogsHeadless(const std::function<int()>& body, std::FILE* out) {
  ui::SetHeadless();
  {
    std::lock_guard g(g_Lock);
    g_Out = out;
  }
  g_Headless = true;
  // Message boxes answer at once with their default and trace what they said.
  ui::ScopedTraceSink sink([](std::string_view line) {
    if (line.starts_with("MessageBox [")) Line(line);
  });
  struct Reset {
    ~Reset() {
      g_Headless = false;
      std::lock_guard g(g_Lock);
      g_Out = nullptr;
    }
  } reset;
  return body();
}

bool DialogsRunHeadless() { return g_Headless.load(); }

void ShowProgressText(ui::HWND dialog, int id, const std::string& text) {
  ui::SetDlgItemTextA(dialog, id, text.c_str());
  if (g_Headless && !text.empty()) Line(ui::OneLine(text));
}

}  // namespace brisko
