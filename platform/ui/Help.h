#pragma once
// Help viewers: what the HTML Help entry, WinHelp and the help program would show. Every request
// writes the trace line
//   Help [file] topic "topic" command 0 context 0x0000
// and goes to the sink a test installs. Without one, a process with a display opens the file
// with xdg-open, started with an argument vector (never a shell); headless, nothing is shown.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/WindowHandle.h"

namespace platform::ui {

enum class HelpKind { Html, WinHelp };

struct HelpRequest {
  HelpKind kind = HelpKind::Html;
  HWND owner = nullptr;
  std::string file;    // the help file
  std::string topic;   // the topic inside it ("page.htm"), empty for none
  uint32_t command = 0;
  uint32_t controlId = 0;  // WinHelp: the control's id and its context
  uint32_t contextId = 0;
  uint32_t languageId = 0;  // the UI language the help was asked in, 0 when not told
};

using HelpSink = std::function<void(const HelpRequest&)>;
// Installs the sink (null: the default). Safe from any thread.
void SetHelpSink(HelpSink sink);
// Shows the request; returns 1 when it went anywhere (a sink or a started viewer), else 0.
int ShowHelpRequest(const HelpRequest& request);

// The Windows help call's commands.
enum : uint32_t {
  HELP_CONTEXT = 0x0001,
  HELP_QUIT = 0x0002,
  HELP_CONTENTS = 0x0003,
  HELP_CONTEXTPOPUP = 0x0008,
  HELP_FINDER = 0x000B,
};
// The Windows help call: a WinHelp request for the file (HELP_CONTEXT and HELP_CONTEXTPOPUP give
// `data` as the context). HELP_QUIT closes what the help shows: no viewer stays open here, so it
// goes nowhere and is answered TRUE. A null or empty file is refused (FALSE).
int WinHelpA(HWND owner, const char* file, uint32_t command, uintptr_t data, uint32_t languageId = 0);

}  // namespace platform::ui
