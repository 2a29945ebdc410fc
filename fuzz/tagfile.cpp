// Tag files are written by users and other programs: the installed driver, opened and started by
// an ISIS application, restores any file's section, and saves and restores again after it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The lines of a saved section by tag name (the text before '='), in the file's order.
std::vector<std::pair<std::string, std::string>> TagLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos) lines.emplace_back(line.substr(0, equals), line);
  }
  return lines;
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
    defaults = Saved();
    fuzz::Check(!defaults.empty());
    for (const auto& [name, line] : TagLines(defaults)) defaultLines.emplace(line);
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
  // Every tag of the section as the driver saves it now.
  std::string Saved() {
    std::error_code ec;
    std::filesystem::remove(state, ec);
    return Send(ZIZ_TAG_SAVE_FILE, "Scan", state) == 0 ? ReadFile(state) : std::string();
  }
  // The lines of a saved section that the defaults' section does not hold as they are.
  std::string NotDefault(std::string_view text) const {
    std::string lines = "[Scan]\n";
    for (const auto& [name, line] : TagLines(text)) {
      if (!defaultLines.contains(line)) lines.append(line).append("\n");
    }
    return lines;
  }
  // Back to the defaults, as every input starts: the tags an input changed are restored from the
  // defaults' own saved lines, which costs a fraction of resetting every tag; where that does not
  // give the defaults again, every tag is reset. `now` is what the tags hold (the section saved
  // last), or empty when that is not known.
  void Reset(std::string now) {
    if (now.empty()) now = Saved();
    if (now == defaults) return;
    const auto before = TagLines(defaults);
    const auto after = TagLines(now);
    std::map<std::string_view, std::string_view> changed;
    for (const auto& [name, line] : after) changed.emplace(name, line);
    std::string restore = "[Scan]\n";
    for (const auto& [name, line] : before) {
      const auto at = changed.find(name);
      if (at == changed.end() || at->second != line) restore.append(line).append("\n");
      if (at != changed.end()) changed.erase(at);
    }
    // A tag of one value saves no length: one that holds more now is given its one value back.
    for (auto it = changed.begin(); it != changed.end();) {
      if (!it->first.ends_with(".Length")) {
        ++it;
        continue;
      }
      restore.append(it->first).append("=1\n");
      it = changed.erase(it);
    }
    if (changed.empty()) {
      WriteFile(back, restore);
      Send(ZIZ_TAG_RESTORE_FILE, "Scan", back);
      now = Saved();
    }
    if (now != defaults) {
      host.Send(ZIZ_TAG_SET_DEFAULT, 0);
      fuzz::Check(Saved() == defaults);
    }
  }

  isis::IsisHost host;
  const std::string state = (fuzz::Sysroot().Root() / "state.ini").string();
  const std::string back = (fuzz::Sysroot().Root() / "defaults.ini").string();
  std::string defaults;
  std::set<std::string, std::less<>> defaultLines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  const std::string file = (fuzz::Sysroot().Root() / "tags.ini").string();
  WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", file);
  const std::string saved = (fuzz::Sysroot().Root() / "saved.ini").string();
  std::string now;
  std::error_code ec;
  std::filesystem::remove(saved, ec);  // compared as Saved() writes it
  if (session.Send(ZIZ_TAG_SAVE_FILE, "Scan", saved) == 0) {
    now = ReadFile(saved);
    // What the driver wrote is read back: the lines the input changed (the others the defaults'
    // restores read), which leave the tags as saved, or tell the reset to look.
    if (now != session.defaults) {
      WriteFile(saved, session.NotDefault(now));
      if (session.Send(ZIZ_TAG_RESTORE_FILE, "Scan", saved) != 0) now.clear();
    }
  }
  session.Reset(std::move(now));  // every input from the same tags
  return 0;
}
