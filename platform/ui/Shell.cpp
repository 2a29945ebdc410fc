/*
 * Checks a link target against a scheme list, hands it to the desktop's opener and reports the
 * outcome through one trace line per call. The check comes before the headless test, so a bad
 * target is refused with or without a screen.
 */
#include "platform/ui/Shell.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/process/Process.h"
#include "platform/ui/Backend.h"
#include "platform/ui/UiTrace.h"

namespace platform::ui {

namespace {

constexpr const char* kOpener = "/usr/bin/xdg-open";
constexpr std::array<std::string_view, 4> kSchemes = {"http:", "https:", "mailto:", "file:"};

// Only text is lowered, so prefix must already be in lower case.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
  }
  return true;
}

INT_PTR Answer(std::string_view target, const char* outcome, INT_PTR result) {
  Trace("ShellExecute open [" + OneLine(target) + "] -> " + outcome);
  return result;
}

}  // namespace

bool IsOpenableLink(std::string_view target) {
  for (const char c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  for (std::string_view scheme : kSchemes) {
    // The colon belongs to the scheme and something must follow it: "http:" alone fails, "HTTP:x"
    // passes.
    if (StartsNoCase(target, scheme) && target.size() > scheme.size()) return true;
  }
  return false;
}

INT_PTR ShellExecuteA(HWND, const char* operation, const char* file, const char*, const char*, int) {
  const std::string_view target = file ? file : "";
  // A null operation counts as "open"; another verb is refused whatever the target.
  const std::string_view verb = operation ? operation : "open";
  if (verb != "open" || !IsOpenableLink(target)) return Answer(target, "refused", SE_ERR_ACCESSDENIED);
  if (IsHeadless()) return Answer(target, "not shown", kShellExecuteDone);
  auto started = process::Process::Spawn(kOpener, {std::string(target)});
  if (!started) {
    // Every spawn failure other than NotFound is answered with SE_ERR_FNF.
    return Answer(target, "failed",
                  started.Status() == process::SpawnStatus::NotFound ? SE_ERR_NOASSOC : SE_ERR_FNF);
  }
  started.Take().Detach();
  return Answer(target, "opened", kShellExecuteDone);
}

}  // namespace platform::ui
