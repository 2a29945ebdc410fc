/*
 * Answers a driver dialog without showing it: the run calls the installed script and falls back to
 * cancel when there is none or it gives no result. A mutex guards the one script all callers
 * share.
 */
#include "framework/dialogs/SDKDialogRunner.h"

#include <cstdio>
#include <mutex>

#include "framework/SDKErrors.h"
#include "platform/ui/UiTrace.h"

namespace {

std::mutex g_mutex;
SDKDialogScript g_script;

}  // namespace

void SDKSetDialogScript(SDKDialogScript script) {
  std::lock_guard lock(g_mutex);
  g_script = std::move(script);
}

void SDKResetDialogScript() { SDKSetDialogScript(nullptr); }

bool SDKHasDialogRunnerScript() {
  std::lock_guard lock(g_mutex);
  return static_cast<bool>(g_script);
}

int32_t SDKRunModalDialog(const SDKDialogRun& run) {
  SDKDialogScript script;
  {
    std::lock_guard lock(g_mutex);
    // The copy keeps the callable alive if another thread replaces the script during the run.
    script = g_script;
  }
  // The script runs unlocked: it may well send messages to the driver.
  const std::optional<int32_t> answer = script ? script(run) : std::nullopt;
  const int32_t result = answer.value_or(ZIZ_ERR_CANCEL);
  char line[64];
  std::snprintf(line, sizeof line, "] flags 0x%X -> %d", run.flags, result);
  platform::ui::Trace("Dialog [" + platform::ui::OneLine(run.name) + line);
  return result;
}
