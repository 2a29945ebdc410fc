#pragma once
// Open and save file dialogs. A dialog answers at once with a scripted answer; else, when a person
// can answer (as for message boxes, MessageBox.h), it is a toolkit dialog (the folder's entries, a
// file name edit, the filter combo); else it cancels (no person chose a file). Every dialog writes
// the trace line
//   GetOpenFileName [title] -> cancel          or   -> path | path ...

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WindowHandle.h"

namespace platform::ui {

struct FileFilter {
  std::string label;    // "ISIS Driver Presets (*.IDP)"
  std::string pattern;  // "*.IDP"
};

struct FileDialogRequest {
  HWND owner = nullptr;
  std::string title;  // empty: "Open" or "Save As"
  std::vector<FileFilter> filters;
  int filterIndex = 1;  // 1-based, as Windows counts
  std::string initialDir;
  std::string fileName;  // the name the dialog starts with
  std::string defaultExt;
  bool multiSelect = false;
  bool mustExist = false;  // open: the chosen files must exist
};

struct FileDialogResult {
  bool accepted = false;
  std::vector<std::string> paths;  // full paths; one unless multi-select

  explicit operator bool() const { return accepted; }
  static FileDialogResult Cancel() { return {}; }
  static FileDialogResult Select(std::vector<std::string> paths) { return {true, std::move(paths)}; }
};

FileDialogResult GetOpenFileNameA(const FileDialogRequest& request);
FileDialogResult GetSaveFileNameA(const FileDialogRequest& request);

// The Windows filter list: label and pattern strings, each zero-terminated, ended by an extra zero.
std::vector<FileFilter> ParseFilterList(const char* list);

// Returns the answer, or nullopt for the default (cancel). `save` tells the two dialogs apart.
using FileDialogScript = std::function<std::optional<FileDialogResult>(bool save, const FileDialogRequest&)>;

// Scripted answers come first from the queue, then from the script. A relative path in an answer is
// taken inside the request's initial folder. An answer the dialog could not give is refused and the
// dialog cancels (the trace says why): several files without multi-select, no file at all, or a file
// that does not exist when the request says it must.
void QueueFileDialogAnswer(FileDialogResult answer);
void SetFileDialogScript(FileDialogScript script);
void ResetFileDialogScript();

}  // namespace platform::ui
