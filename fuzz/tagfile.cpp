// Tag files are written by users and other programs: the installed driver, opened and started by
// an ISIS application, restores any file's section, and saves and restores again after it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "fuzz/FuzzSupport.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "simulator/Control.h"

namespace {

// The files are read and written into buffers kept across inputs: under the address sanitizer every
// fresh block (and a large one maps pages anew) costs more than the driver's work on the text.
void ReadFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    const size_t used = text.size();
    if (text.capacity() - used < 4096) text.reserve(std::max<size_t>(2 * text.capacity(), used + 4096));
    text.resize(text.capacity());
    const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got <= 0) {
      text.resize(used);
      break;
    }
    text.resize(used + static_cast<size_t>(got));
  }
  ::close(fd);
}

void WriteFile(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  fuzz::Check(fd >= 0);
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    fuzz::Check(put > 0);
    text.remove_prefix(static_cast<size_t>(put));
  }
  ::close(fd);
}

// A saved section's line: the tag name (the text before '=') and the whole line, both within the
// section's text.
struct TagLine {
  std::string_view name;
  std::string_view line;
};

// The lines of a saved section, in the file's order.
void TagLines(std::string_view text, std::vector<TagLine>& lines) {
  lines.clear();
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos) lines.push_back({line.substr(0, equals), line});
  }
}

struct Session {
  Session() {
    fuzz::Sysroot().InstallStage();
    Dv1HostReset();
    fuzz::Check(host.Load() == 0);
    fuzz::Check(host.Open() >= 0);
    fuzz::Check(host.LinkNextModule() == 0);
    fuzz::Check(host.Send(ZIZ_DRV_SDRIVER) >= 0);
    fuzz::Check(host.Send(ZIZ_TAG_SET_DEFAULT, 0) >= 0);
    fuzz::Check(Saved(defaults));
    fuzz::Check(!defaults.empty());
    TagLines(defaults, defaultTagLines);
    for (const TagLine& line : defaultTagLines) defaultLines.emplace(line.line);
    // The device keeps a record of the last commands it received. Until the record is full, each
    // input leaves the entries of its commands behind, which the leak detection takes for a leak
    // and checks the whole heap for, at every input: the scanner's total counter, asked of the
    // device at every read, fills the record before the first input.
    for (size_t k = 0; k < m470sim::kReceivedLogMax; ++k) {
      int32_t counter = 0;
      host.Send(ZIZ_TAG_GET_LONG, TAG_SCANNER_TOTAL_COUNTER, reinterpret_cast<intptr_t>(&counter));
    }
  }
  ~Session() {
    host.Unload();
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, const char* section, const std::string& file) {
    return host.Send(message, reinterpret_cast<intptr_t>(section), reinterpret_cast<intptr_t>(file.c_str()));
  }
  // Every tag of the section as the driver saves it now, into `text` (emptied when the save fails).
  bool Saved(std::string& text, const std::string& file) {
    ::unlink(file.c_str());  // the driver writes a fresh file, as the compared text was written
    if (Send(ZIZ_TAG_SAVE_FILE, "Scan", file) != 0) {
      text.clear();
      return false;
    }
    ReadFile(file, text);
    return true;
  }
  bool Saved(std::string& text) { return Saved(text, state); }
  // The lines of a saved section that the defaults' section does not hold as they are.
  const std::string& NotDefault(std::string_view text) {
    TagLines(text, nowLines);
    restore.assign("[Scan]\n");
    for (const TagLine& line : nowLines) {
      if (!defaultLines.contains(line.line)) restore.append(line.line).append("\n");
    }
    return restore;
  }
  // Back to the defaults, as every input starts: the tags an input changed are restored from the
  // defaults' own saved lines, which costs a fraction of resetting every tag; where that does not
  // give the defaults again, every tag is reset. `now` is what the tags hold (the section saved
  // last), or empty when that is not known.
  void Reset(std::string& now) {
    if (now.empty()) Saved(now);
    if (now == defaults) return;
    TagLines(now, nowLines);
    // The changed tags by name, each name once with its first line, in the names' order.
    changed.clear();
    for (const TagLine& line : nowLines) changed.push_back({.name = line.name, .line = line.line});
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Changed& a, const Changed& b) { return a.name < b.name; });
    changed.erase(std::unique(changed.begin(), changed.end(),
                              [](const Changed& a, const Changed& b) { return a.name == b.name; }),
                  changed.end());
    const auto find = [&](std::string_view name) -> Changed* {
      const auto at = std::lower_bound(changed.begin(), changed.end(), name,
                                       [](const Changed& c, std::string_view n) { return c.name < n; });
      return at != changed.end() && at->name == name && !at->gone ? &*at : nullptr;
    };
    restore.assign("[Scan]\n");
    for (const TagLine& line : defaultTagLines) {
      Changed* const at = find(line.name);
      if (!at || at->line != line.line) restore.append(line.line).append("\n");
      if (at) at->gone = true;
    }
    // A tag of one value saves no length: one that holds more now is given its one value back.
    bool left = false;
    for (Changed& c : changed) {
      if (c.gone) continue;
      if (!c.name.ends_with(".Length")) {
        left = true;
        continue;
      }
      restore.append(c.name).append("=1\n");
      c.gone = true;
    }
    if (!left) {
      WriteFile(back, restore);
      Send(ZIZ_TAG_RESTORE_FILE, "Scan", back);
      Saved(now);
    }
    if (now != defaults) {
      host.Send(ZIZ_TAG_SET_DEFAULT, 0);
      fuzz::Check(Saved(now) && now == defaults);
    }
  }

  struct Changed {
    std::string_view name;
    std::string_view line;
    bool gone = false;
  };

  isis::IsisHost host;
  const std::string state = (fuzz::Sysroot().Root() / "state.ini").string();
  const std::string back = (fuzz::Sysroot().Root() / "defaults.ini").string();
  const std::string input = (fuzz::Sysroot().Root() / "tags.ini").string();
  const std::string saved = (fuzz::Sysroot().Root() / "saved.ini").string();
  std::string defaults;
  std::vector<TagLine> defaultTagLines;  // within `defaults`
  std::set<std::string_view> defaultLines;  // within `defaults`
  // Kept across inputs for their memory.
  std::string now;
  std::string restore;
  std::vector<TagLine> nowLines;
  std::vector<Changed> changed;
};

// libFuzzer's own mutator: defined only in the libFuzzer program, not in the replay.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Every input walks the whole tag set (the save, the reset), so nearly every feature is hit by
// every input and stays as rare as the rarest: with libFuzzer's defaults its rare-feature list then
// grows to every feature, and each input searched it once per feature it touched, more than half
// of a run. Fewer rare features, dropped once seen twice, keep the list short. Flags given on the
// command line come after these and win.
constexpr const char* kFuzzerDefaults[] = {"-entropic_feature_frequency_threshold=1",
                                           "-entropic_number_of_rarest_features=10"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!LLVMFuzzerMutate || *argc < 1) return 0;
  static std::vector<char*> args;
  args.assign(*argv, *argv + 1);
  for (const char* flag : kFuzzerDefaults) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), *argv + 1, *argv + *argc);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  WriteFile(session.input, std::string_view(reinterpret_cast<const char*>(data), size));
  session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", session.input);
  std::string& now = session.now;
  if (session.Saved(now, session.saved)) {
    // What the driver wrote is read back: the lines the input changed (the others the defaults'
    // restores read), which leave the tags as saved, or tell the reset to look.
    if (now != session.defaults) {
      WriteFile(session.saved, session.NotDefault(now));
      if (session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", session.saved) != 0) now.clear();
    }
  }
  session.Reset(now);  // every input from the same tags
  return 0;
}
