/*
 * Turns a WinHelp call into a HelpRequest, traces it and passes it to the sink, if one is set, or
 * else to the desktop's viewer. A sink gets the request before any check of the file. Without one,
 * a missing file is reported in a message box, and a headless run starts no viewer. The sink is
 * shared state, guarded by g_HelpLock.
 */
#include "platform/ui/Help.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/process/Process.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTrace.h"

namespace platform::ui {

namespace {

std::mutex g_HelpLock;
HelpSink g_HelpSink;

// Only a viewer at a fixed place is started: no search of PATH.
constexpr const char* kViewers[] = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"};

int OpenWithViewer(const std::string& file) {
  if (file.empty() || !std::filesystem::is_regular_file(file)) return 0;
  for (const char* viewer : kViewers) {
    if (!std::filesystem::exists(viewer)) continue;
    platform::process::SpawnResult started = platform::process::Process::Spawn(viewer, {file});
    // The first viewer that exists decides: if it fails to start, the next is not tried.
    if (!started) return 0;
    started.Take().Detach();
    return 1;
  }
  return 0;
}

}  // namespace

void SetHelpSink(HelpSink sink) {
  std::lock_guard lock(g_HelpLock);
  g_HelpSink = std::move(sink);
}

int ShowHelpRequest(const HelpRequest& request) {
  char tail[96];
  std::snprintf(tail, sizeof tail, "\" command %u context 0x%04X", request.command, request.contextId);
  Trace("Help [" + OneLine(request.file) + "] topic \"" + OneLine(request.topic) + tail);
  HelpSink sink;
  {
    std::lock_guard lock(g_HelpLock);
    // Copied under the lock and called outside it, so a sink may itself call SetHelpSink or ask
    // for help without deadlocking.
    sink = g_HelpSink;
  }
  if (sink) {
    sink(request);
    return 1;
  }
  // As the desktop's help does: a file that is not there is said so, rather than nothing shown.
  if (request.file.empty() || !std::filesystem::is_regular_file(request.file)) {
    MessageBoxA(request.owner, ("The help file \"" + request.file + "\" is not installed.").c_str(), "Help",
                MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (IsHeadless()) return 0;
  return OpenWithViewer(request.file);
}

int WinHelpA(HWND owner, const char* file, uint32_t command, uintptr_t data, uint32_t languageId) {
  if (!file || !*file) return 0;
  char line[160];
  std::snprintf(line, sizeof line, "WinHelp command %u data %llu language %u", command,
                static_cast<unsigned long long>(data), languageId);
  Trace(line);
  if (command == HELP_QUIT) return 1;
  HelpRequest request;
  request.kind = HelpKind::WinHelp;
  request.owner = owner;
  request.file = file;
  request.command = command;
  // Only these commands carry a context number in `data`; for others, such as HELP_KEY, WinHelp
  // defines it as a pointer.
  if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) request.contextId = static_cast<uint32_t>(data);
  request.languageId = languageId;
  return ShowHelpRequest(request);
}

}  // namespace platform::ui
