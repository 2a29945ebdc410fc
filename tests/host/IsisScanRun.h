#pragma once
// Runs the staged isis-scan as a person would, with its output (standard output and error together).

#include <string>
#include <vector>

namespace isistest {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

ProgramRun RunIsisScan(std::vector<std::string> args);

inline bool Has(const ProgramRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

}  // namespace isistest
