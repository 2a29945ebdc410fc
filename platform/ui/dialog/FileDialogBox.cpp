// The open and save dialogs as a toolkit dialog: the folder's entries in a list (folders first, in
// brackets), a file name edit and the filter combo. As simple as is usable: one file at a time.

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/text/NoCase.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"

namespace fs = std::filesystem;

namespace platform::ui {

namespace {

constexpr int kFolderId = 1088;
constexpr int kListId = 1120;
constexpr int kNameId = 1152;
constexpr int kTypeId = 1136;

// The state of one open or save dialog, kept on ShowFileDialog's stack. WM_INITDIALOG stores its
// address in DWLP_USER, so it must outlive the window; RunModalDialog destroys the dialog before
// it returns. `request` is borrowed from the caller for the same time.
struct FileBox {
  bool save = false;
  const FileDialogRequest* request = nullptr;
  fs::path folder;
  std::string chosen;
};

// Splits a filter at its semicolons and drops leading spaces: "*.c; *.h" gives "*.c" and "*.h".
// Empty pieces are left out, so an empty list gives no patterns and Fill then lists folders alone.
std::vector<std::string> Patterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(';', start);
    std::string p = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    p.erase(0, p.find_first_not_of(' '));
    if (!p.empty()) out.push_back(p);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Asks for the length first, then copies into a buffer one longer for the terminating null and
// cuts that off. A bad index, such as the -1 of a list without a selection, makes the length
// negative and gives an empty string.
std::string ItemText(HWND list, LRESULT index) {
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, WPARAM(index), 0);
  if (length < 0) return {};
  std::string text(size_t(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

// The brackets Fill adds are the mark of a folder. Callers strip them with substr(1, size - 2),
// which the length test keeps in range.
bool IsFolderEntry(const std::string& text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

void Fill(HWND box, FileBox& f) {
  SetDlgItemTextA(box, kFolderId, f.folder.string().c_str());
  HWND list = GetDlgItem(box, kListId);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Without a selected filter this is negative, and the pattern falls back to "*".
  const LRESULT type = SendDlgItemMessageA(box, kTypeId, CB_GETCURSEL, 0, 0);
  const auto& filters = f.request->filters;
  const std::vector<std::string> patterns =
      type >= 0 && size_t(type) < filters.size() ? Patterns(filters[size_t(type)].pattern) : std::vector<std::string>{"*"};
  std::vector<std::string> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(f.folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A separate error code, so an entry whose type can't be read is handled as a file and does
    // not end the loop through `ec`.
    std::error_code kind;
    if (it->is_directory(kind)) {
      folders.push_back("[" + name + "]");
    } else if (std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                 return fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
               })) {
      files.push_back(name);
    }
  }
  text::NoCaseLess less;
  std::sort(folders.begin(), folders.end(), less);
  std::sort(files.begin(), files.end(), less);
  // Added after the sort so that it stays first. The root counts as its own parent path, hence the
  // second test: "/srv" gets "[..]" and "/" does not.
  if (f.folder.has_parent_path() && f.folder != f.folder.root_path()) folders.insert(folders.begin(), "[..]");
  for (const auto* group : {&folders, &files}) {
    for (const std::string& entry : *group) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
}

// Changes folder when the path resolves to a directory; otherwise the old folder, list and name
// stay. Resolving folds the "..": from "/srv/data", "[..]" asks for "/srv/data/.." and arrives at
// "/srv".
void Enter(HWND box, FileBox& f, const fs::path& folder) {
  std::error_code ec;
  fs::path next = fs::weakly_canonical(folder, ec);
  if (ec || !fs::is_directory(next, ec)) return;
  f.folder = next;
  // The old name belonged to the folder just left. With the edit empty, Accept goes by the list's
  // selection.
  SetDlgItemTextA(box, kNameId, "");
  Fill(box, f);
}

// Carries out OK and a double click on a file. A folder is entered and the dialog stays open; a
// file ends it with the path in `chosen`. With neither a name nor a selection nothing happens.
void Accept(HWND box, FileBox& f) {
  std::string name = GetWindowTextString(GetDlgItem(box, kNameId));
  if (name.empty()) {
    HWND list = GetDlgItem(box, kListId);
    const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    const std::string entry = ItemText(list, sel);
    if (IsFolderEntry(entry)) {
      Enter(box, f, f.folder / entry.substr(1, entry.size() - 2));
      return;
    }
    name = entry;
  }
  // An absolute name stands alone, a relative one is joined to the folder shown: "a/b.txt" in
  // "/srv" becomes "/srv/a/b.txt".
  fs::path path = fs::path(name).is_absolute() ? fs::path(name) : f.folder / name;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    Enter(box, f, path);
    return;
  }
  // Comes after the folder test, so the name of an existing folder is entered as typed. With "txt"
  // as the default, "report" becomes "report.txt" while "report.old" keeps its ending.
  if (f.save && !path.has_extension() && !f.request->defaultExt.empty()) path += "." + f.request->defaultExt;
  if (!f.save && f.request->mustExist && !fs::is_regular_file(path, ec)) {
    MessageBeep(0);
    return;
  }
  f.chosen = path.string();
  EndDialog(box, IDOK);
}

INT_PTR FileBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(box, DWLP_USER, lParam);
    auto& f = *reinterpret_cast<FileBox*>(lParam);
    HWND type = GetDlgItem(box, kTypeId);
    for (const FileFilter& filter : f.request->filters) {
      SendMessageA(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.label.c_str()));
    }
    // filterIndex counts from 1, so 3 selects entry 2, and 0 falls back to the first. Must precede
    // Fill, which reads this selection to pick its patterns.
    SendMessageA(type, CB_SETCURSEL, WPARAM(std::max(0, f.request->filterIndex - 1)), 0);
    SetDlgItemTextA(box, kNameId, f.request->fileName.c_str());
    Fill(box, f);
    SetDialogFocus(box, GetDlgItem(box, kNameId));  // a person types the name first
    return FALSE_;
  }
  auto* f = reinterpret_cast<FileBox*>(GetWindowLongPtrA(box, DWLP_USER));
  if (message != WM_COMMAND || !f) return FALSE_;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  HWND list = GetDlgItem(box, kListId);
  if (id == IDOK) {
    Accept(box, *f);
  } else if (id == IDCANCEL) {
    EndDialog(box, IDCANCEL);
  } else if (id == kTypeId && code == CBN_SELCHANGE) {
    Fill(box, *f);
  } else if (id == kListId && code == LBN_SELCHANGE) {
    const std::string entry = ItemText(list, SendMessageA(list, LB_GETCURSEL, 0, 0));
    // A click on a folder leaves a typed name alone.
    if (!IsFolderEntry(entry)) SetDlgItemTextA(box, kNameId, entry.c_str());
  } else if (id == kListId && code == LBN_DBLCLK) {
    const std::string entry = ItemText(list, SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (IsFolderEntry(entry)) {
      Enter(box, *f, f->folder / entry.substr(1, entry.size() - 2));
    } else if (!entry.empty()) {
      // Accept reads the edit, so the name has to be there first.
      SetDlgItemTextA(box, kNameId, entry.c_str());
      Accept(box, *f);
    }
  } else {
    return FALSE_;
  }
  return TRUE_;
}

// Rectangles are left, top, right, bottom in dialog units: the name edit is 150 by 12. The order
// of the items is the tab order, and a label with an Alt key stands just before the control it
// leads to.
DialogTemplate FileBoxTemplate(bool save, const std::string& title) {
  DialogTemplate d;
  d.caption = title;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;
  d.rect = {0, 0, 280, 174};
  const DWORD child = WS_VISIBLE;
  d.items = {
      ToolkitItem(kAtomStatic, IDC_STATIC, child, "Look in:", {7, 7, 47, 15}),
      ToolkitItem(kAtomStatic, kFolderId, child | SS_NOPREFIX, "", {50, 7, 273, 15}),
      ToolkitItem(kAtomListBox, kListId, child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, "", {7, 20, 273, 128}),
      ToolkitItem(kAtomStatic, IDC_STATIC, child, "File &name:", {7, 136, 57, 144}),
      ToolkitItem(kAtomEdit, kNameId, child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, "", {62, 134, 212, 146}),
      ToolkitItem(kAtomStatic, IDC_STATIC, child, "Files of &type:", {7, 154, 57, 162}),
      ToolkitItem(kAtomComboBox, kTypeId, child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "", {62, 152, 212, 230}),
      ToolkitItem(kAtomButton, IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, save ? "&Save" : "&Open",
                  {218, 133, 273, 147}),
      ToolkitItem(kAtomButton, IDCANCEL, child | WS_TABSTOP, "Cancel", {218, 151, 273, 165}),
  };
  return d;
}

}  // namespace

// Gives nullopt when nobody can answer or the window can't be made, an empty string when the
// dialog ends without IDOK, and otherwise the chosen path.
std::optional<std::string> ShowFileDialog(bool save, const FileDialogRequest& request, const std::string& title) {
  if (!PersonCanAnswer("", title)) return std::nullopt;
  FileBox f;
  f.save = save;
  f.request = &request;
  std::error_code ec;
  f.folder = request.initialDir.empty() ? fs::current_path(ec) : fs::path(request.initialDir);
  HWND box = CreateDialogFromTemplate(nullptr, FileBoxTemplate(save, title), "", request.owner, FileBoxProc,
                                      reinterpret_cast<LPARAM>(&f), false);
  if (!box) return std::nullopt;
  const INT_PTR result = RunModalDialog(box, GetWindow(box, GW_OWNER), false);
  return result == IDOK ? f.chosen : std::string();
}

}  // namespace platform::ui
