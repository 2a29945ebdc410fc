#include "svctool/app/HeadlessDialogs.h"

#include <algorithm>
#include <atomic>
#include <string>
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

// A text as a terminal shows it: its own line breaks kept (CR LF and CR as LF), any other control
// character as '?', so that a device's text cannot drive the terminal.
std::string ForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      out.push_back('\n');
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(text[i]);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

// A traced line (escaped to one line) back as the text it traced, for the terminal.
std::string Unescaped(std::string_view traced) {
  std::string text;
  text.reserve(traced.size());
  for (size_t i = 0; i < traced.size(); ++i) {
    if (traced[i] != '\\' || i + 1 == traced.size()) {
      text.push_back(traced[i]);
      continue;
    }
    const char next = traced[++i];
    switch (next) {
      case 'n': text.push_back('\n'); break;
      case 'r': text.push_back('\r'); break;
      case 't': text.push_back('\t'); break;
      case '\\': text.push_back('\\'); break;
      case 'x':
        // A control character: shown as '?' below.
        text.push_back('\x01');
        i += std::min<size_t>(2, traced.size() - 1 - i);
        break;
      default:
        text.push_back('\\');
        text.push_back(next);
    }
  }
  return ForTerminal(text);
}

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
    if (line.starts_with("MessageBox [")) Line(Unescaped(line));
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
  if (g_Headless && !text.empty()) Line(ForTerminal(text));
}

}  // namespace brisko
