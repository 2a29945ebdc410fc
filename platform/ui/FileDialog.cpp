/*
 * Answers open and save requests through one routine, Show, which the two public calls enter with
 * a flag telling them apart. An answer is sought in the queue, then the script, then the toolkit
 * dialog, and whatever comes back passes the same path completion and checks before it is traced
 * and returned. The queue and script are shared by the whole process under one mutex, so answers
 * must be set before the dialog that is to use them is requested.
 */
#include "platform/ui/FileDialog.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/ToolkitDialogs.h"

namespace fs = std::filesystem;

namespace platform::ui {

namespace {

std::mutex g_lock;
std::deque<FileDialogResult> g_queue;
FileDialogScript g_script;

// A queued answer is used up by the next dialog of either kind, since the queue does not record
// whether it was meant for open or save. nullopt means that neither source answered.
std::optional<FileDialogResult> Scripted(bool save, const FileDialogRequest& request) {
  FileDialogScript script;
  {
    std::lock_guard g(g_lock);
    if (!g_queue.empty()) {
      FileDialogResult answer = std::move(g_queue.front());
      g_queue.pop_front();
      return answer;
    }
    script = g_script;  // called unlocked: a script may show boxes of its own
  }
  if (script) return script(save, request);
  return std::nullopt;
}

// Why the dialog could not have given this answer; empty when it could.
std::string Refusal(bool save, const FileDialogRequest& request, const FileDialogResult& answer) {
  if (answer.paths.empty()) return "no file chosen";
  if (answer.paths.size() > 1 && (save || !request.multiSelect)) return "several files without multi-select";
  if (!save && request.mustExist) {
    for (const auto& p : answer.paths) {
      std::error_code ec;
      // The error_code overload reports a failed lookup as false instead of throwing, so an
      // unreadable path is refused like a missing one. A folder is refused too, as it is no
      // regular file.
      if (!fs::is_regular_file(p, ec)) return "\"" + OneLine(p) + "\" does not exist";
    }
  }
  return {};
}

FileDialogResult Show(bool save, const FileDialogRequest& request) {
  const char* kind = save ? "GetSaveFileName" : "GetOpenFileName";
  const std::string title = request.title.empty() ? (save ? "Save As" : "Open") : request.title;
  const std::string head = std::string(kind) + " [" + OneLine(title) + "] -> ";

  std::optional<FileDialogResult> answer = Scripted(save, request);
  if (!answer) {
    // A person (or a script registered for this dialog) chooses in the toolkit's dialog.
    std::optional<std::string> chosen;
    // An exception from the toolkit dialog ends here and counts as no choice, so the caller sees a
    // cancel.
    try {
      chosen = ShowFileDialog(save, request, title);
    } catch (...) {
      chosen.reset();
    }
    if (chosen && !chosen->empty()) answer = FileDialogResult::Select({*chosen});
  }
  if (!answer || !answer->accepted) {
    Trace(head + "cancel");
    return FileDialogResult::Cancel();
  }
  // Completed before Refusal runs, so the existence check looks in the initial folder and not the
  // process's current one: "a.idp" with "/data" becomes "/data/a.idp".
  for (auto& p : answer->paths) {
    if (!request.initialDir.empty() && !p.empty() && fs::path(p).is_relative()) {
      p = (fs::path(request.initialDir) / p).string();
    }
  }
  if (const std::string why = Refusal(save, request, *answer); !why.empty()) {
    Trace(head + "cancel (" + why + ")");
    return FileDialogResult::Cancel();
  }
  std::string line = head;
  for (size_t i = 0; i < answer->paths.size(); ++i) {
    if (i) line += " | ";
    line += OneLine(answer->paths[i]);
  }
  Trace(line);
  return std::move(*answer);
}

}  // namespace

FileDialogResult GetOpenFileNameA(const FileDialogRequest& request) { return Show(false, request); }
FileDialogResult GetSaveFileNameA(const FileDialogRequest& request) { return Show(true, request); }

// Each label and pattern is copied up to its zero, and the pointer then steps over that zero.
// "Text\0*.txt\0\0" gives one filter: after the pattern the pointer rests on the extra zero, which
// ends the loop. The list must have that final zero, or reading runs on past its end.
std::vector<FileFilter> ParseFilterList(const char* list) {
  std::vector<FileFilter> out;
  if (!list) return out;
  while (*list) {
    FileFilter f;
    f.label = list;
    list += f.label.size() + 1;
    if (!*list) break;  // a label without pattern ends the list
    f.pattern = list;
    list += f.pattern.size() + 1;
    out.push_back(std::move(f));
  }
  return out;
}

void QueueFileDialogAnswer(FileDialogResult answer) {
  std::lock_guard g(g_lock);
  g_queue.push_back(std::move(answer));
}

void SetFileDialogScript(FileDialogScript script) {
  std::lock_guard g(g_lock);
  g_script = std::move(script);
}

void ResetFileDialogScript() {
  std::lock_guard g(g_lock);
  g_queue.clear();
  g_script = nullptr;
}

}  // namespace platform::ui
