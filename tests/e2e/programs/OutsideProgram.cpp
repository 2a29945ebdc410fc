// A stand-in for the maker's outside programs (the scanner adjustment program, the scanner
// utility): it appends what it was started with to "<program>.record" beside itself, takes every
// device lock it can (as a program that opens the scanner would), and ends once "<program>.stop"
// appears beside it (or after a minute, so that a failed test leaves nothing running).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path self = argv[0];
  std::string args;
  for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
  // Each device lock file another program holds stays busy; one free is taken.
  std::vector<int> held;
  std::string device = "none";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(platform::folders::RunDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sti-device-", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held.push_back(fd);
      device = "taken";
    } else {
      close(fd);
      if (device == "none") device = "busy";
    }
  }
  {
    std::ofstream record(self.string() + ".record", std::ios::app);
    record << "start pid=" << getpid() << " cwd=" << fs::current_path(ec).string() << " args=" << args
           << " device=" << device << "\n";
  }
  const fs::path stop = self.string() + ".stop";
  for (int i = 0; i < 6000 && !fs::exists(stop, ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int fd : held) close(fd);
  return 0;
}
