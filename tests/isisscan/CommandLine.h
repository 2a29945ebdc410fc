#pragma once
// isis-scan's options as its command line gives them (the program's name is put first).

#include <optional>
#include <string>
#include <vector>

#include "host/isisscan/ScanOptions.h"

namespace scantest {

inline std::optional<isisscan::ScanOptions> ParseCommandLine(std::vector<std::string> args) {
  args.insert(args.begin(), "isis-scan");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return isisscan::ParseScanOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace scantest
