#include "tests/host/IsisScanRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestSysroot.h"

extern char** environ;

namespace isistest {

IsisScanProcess::IsisScanProcess(std::vector<std::string> args) {
  const std::string program = (m470test::TestSysroot::StageDir() / "bin" / "isis-scan").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  m_Output = fds[0];
  if (spawned == 0) m_Pid = pid;
}

IsisScanProcess::~IsisScanProcess() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
  }
  if (m_Output >= 0) close(m_Output);
}

ProgramRun IsisScanProcess::Finish() {
  ProgramRun run;
  if (m_Output >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_Output, buffer, sizeof buffer)) > 0) m_Out.append(buffer, static_cast<size_t>(n));
    close(m_Output);
    m_Output = -1;
  }
  run.out = m_Out;
  if (m_Pid <= 0) return run;
  int status = 0;
  waitpid(m_Pid, &status, 0);
  m_Pid = -1;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun IsisScanProcess::Stop() {
  if (m_Pid > 0) kill(m_Pid, SIGKILL);
  return Finish();
}

ProgramRun RunIsisScan(std::vector<std::string> args) { return IsisScanProcess(std::move(args)).Finish(); }

}  // namespace isistest
