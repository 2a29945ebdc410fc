#pragma once
// Runs the staged isis-scan as a person would, with its output (standard output and error together).

#include <sys/types.h>

#include <string>
#include <vector>

namespace isistest {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

ProgramRun RunIsisScan(std::vector<std::string> args);

// isis-scan started in the background, for a test that plays the person while it runs. Finish
// waits for its end; one still running when the object goes is killed (a failed test does not
// leave it waiting for a person).
class IsisScanProcess {
 public:
  explicit IsisScanProcess(std::vector<std::string> args);
  ~IsisScanProcess();
  IsisScanProcess(const IsisScanProcess&) = delete;
  IsisScanProcess& operator=(const IsisScanProcess&) = delete;

  bool Started() const { return m_Pid > 0; }
  // Waits for its end; with a guard, one still running after `guardSeconds` is killed (a failed
  // test, not a measurement) and its output says so.
  ProgramRun Finish(int guardSeconds = 0);
  // Ends it at once (SIGKILL) and gives what it printed until then.
  ProgramRun Stop();

 private:
  pid_t m_Pid = -1;
  int m_Output = -1;
  std::string m_Out;
};

inline bool Has(const ProgramRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

}  // namespace isistest
