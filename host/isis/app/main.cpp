// isis-scan: our ISIS application. It loads the M-470 driver, opens an instance and reports what
// it finds; setting tags and scanning a batch into image files come with the driver's dispatch.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"

namespace fs = std::filesystem;

namespace {

// A failed open still ends in kOk, because Run ignores that outcome for the exit code; kNoDriver
// covers only a failed load.
enum ExitCode { kOk = 0, kNoDriver = 1, kUsage = 2 };

struct Options {
  fs::path driver;
  bool help = false;
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: isis-scan [--driver PATH]\n"
               "Loads the M-470 ISIS driver, opens an instance and reports what it finds.\n"
               "\n"
               "  --driver PATH  the driver library (default: %s)\n"
               "  --help         show this text\n",
               isis::IsisHost::DefaultDriverPath().c_str());
}

// Null means the offending argument has already been named on stderr, and main adds the usage
// text. Parsing goes on after --help, so a bad argument later on the line still wins over it. A
// repeated --driver replaces the earlier path.
std::optional<Options> ParseArgs(int argc, char** argv) {
  Options options;
  options.driver = isis::IsisHost::DefaultDriverPath();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(arg, "--driver") == 0 && i + 1 < argc) {
      // The increment consumes the path, so the loop does not test it as an option. A trailing
      // --driver without a path falls through to the error branch.
      options.driver = argv[++i];
    } else if (std::strncmp(arg, "--driver=", 9) == 0 && arg[9]) {
      // The prefix is 9 characters long: "--driver=a.so" gives "a.so", while a bare "--driver=" is
      // refused.
      options.driver = arg + 9;
    } else {
      std::fprintf(stderr, "isis-scan: unknown or incomplete argument \"%s\"\n", arg);
      return std::nullopt;
    }
  }
  return options;
}

// For example, -4500 becomes "-4500 (Not enough memory.)".
std::string Describe(int32_t result) {
  return std::to_string(result) + " (" + isis::IsisHost::ErrorText(result) + ")";
}

bool LoadDriver(isis::IsisHost& host, const fs::path& driver) {
  const int32_t result = host.Load(driver);
  if (result < 0) {
    std::fprintf(stderr, "isis-scan: cannot load the driver: %s\n  %s\n", Describe(result).c_str(),
                 host.LastError().c_str());
    return false;
  }
  std::printf("driver: %s\n", host.DriverPath().c_str());
  std::printf("module: %s\n", host.ModuleName().c_str());
  std::printf("DivOrod: resolved\n");
  std::printf("runtime language: %d\n", Dv1GetLanguage());
  return true;
}

bool OpenInstance(isis::IsisHost& host) {
  const int32_t result = host.Open();
  if (result < 0) {
    std::printf("open: failed, %s\n", Describe(result).c_str());
    return false;
  }
  std::printf("open: instance opened (%d)\n", result);
  return true;
}

void CloseInstance(isis::IsisHost& host) {
  const int32_t result = host.Close();
  // Both strings are temporaries that live until the printf call ends, so their c_str() pointers
  // must not be kept beyond this statement.
  std::printf("close: %s\n", result < 0 ? Describe(result).c_str() : std::to_string(result).c_str());
}

int Run(const Options& options) {
  // The host is local, so its destructor unloads the driver on each return path.
  isis::IsisHost host;
  if (!LoadDriver(host, options.driver)) return kNoDriver;
  if (OpenInstance(host)) {
    // Next: print the tags, start the driver and scan a batch into image files.
    CloseInstance(host);
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseArgs(argc, argv);
  if (!options) {
    PrintUsage(stderr);
    return kUsage;
  }
  if (options->help) {
    PrintUsage(stdout);
    return kOk;
  }
  return Run(*options);
}
