/*
 * Starts another program from its full path and blocks until that program has ended. The path is
 * checked before anything is started, and each refusal puts its reason in problem and returns
 * false.
 */
#include "svctool/factory/FactoryHandOver.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/process/Process.h"
#include "platform/time/Clock.h"

namespace brisko {

bool RunHandOverProgram(const std::filesystem::path& program, std::string& problem) {
  namespace process = platform::process;
  if (program.empty()) {
    problem = "No application is selected.";
    return false;
  }
  std::error_code error;
  // The error_code form does not throw: a missing or unreadable path simply gives false and is
  // reported below as no program file.
  const bool regular = std::filesystem::is_regular_file(program, error);
  if (!program.is_absolute()) {
    problem = "The application is not given by its full path: " + program.string();
    return false;
  }
  if (!regular) {
    problem = "The application is not a program file: " + program.string();
    return false;
  }
  process::SpawnResult started = process::Process::Spawn(program, {});
  switch (started.Status()) {
    case process::SpawnStatus::Started: break;
    case process::SpawnStatus::NotFound: problem = "The application was not found: " + program.string(); return false;
    case process::SpawnStatus::NotExecutable:
      problem = "The application may not be run: " + program.string();
      return false;
    default:
      problem = "The application could not be started: " + program.string() +
                (started.Error() != 0 ? std::string(" (") + std::strerror(started.Error()) + ")" : std::string());
      return false;
  }
  process::Process running = started.Take();
  // The exit status is not looked at; true means that the program was started and has ended, not
  // that it succeeded.
  running.Wait(platform::kInfinite);
  return true;
}

}  // namespace brisko
