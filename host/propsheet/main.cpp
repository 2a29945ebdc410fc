// m470-properties: the scanner's property sheet, as the system opens it from the scanner's icon.
//
//   m470-properties [--device=INTERNAL_NAME] [--headless --render=FILE.png]
//
// Without --device the first scanner of the still-image device list. --headless shows no window:
// the sheet is rendered into the PNG file and cancelled. Exit status: 0 the sheet was closed, 1 no
// scanner or a failure (said), 2 usage, 8 no window can be shown (the cause is said).

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/propsheet/DeviceProperties.h"
#include "host/sti/Sti.h"
#include "platform/process/Usage.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"

namespace {

struct Options {
  std::string device;
  bool headless = false;
  std::string render;
  bool help = false;
};

constexpr const char* kUsage =
    "usage: m470-properties [--device=INTERNAL_NAME] [--headless --render=FILE.png]\n"
    "Shows the scanner's property sheet; --headless renders it into FILE.png instead.\n"
    "Exit status: 0 the sheet was closed, 1 no scanner or a failure (said), 2 usage, 8 no window\n"
    "can be shown (the cause is said).\n";


bool Parse(int argc, char** argv, Options* options, std::string* problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      options->help = true;
    } else if (arg.rfind("--device=", 0) == 0) {
      options->device = arg.substr(9);
    } else if (arg == "--headless") {
      options->headless = true;
    } else if (arg.rfind("--render=", 0) == 0) {
      options->render = arg.substr(9);
    } else {
      *problem = "unknown argument " + std::string(arg);
      return false;
    }
  }
  if (options->headless != !options->render.empty()) {
    *problem = "--headless and --render go together";
    return false;
  }
  if (options->device.size() >= STI_MAX_NAME) {
    *problem = "the device name is too long";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string problem;
  if (!Parse(argc, argv, &options, &problem)) return platform::process::BadUsage("m470-properties", problem);
  if (options.help) return platform::process::PrintHelp(kUsage);

  IStillImageW* sti = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) != wire::kStiOk || !sti) {
    std::fprintf(stderr, "m470-properties: the still-image service is not available\n");
    return 1;
  }
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  const StiDeviceInformation* chosen = nullptr;
  if (sti->GetDeviceList(STI_DEVICE_TYPE_SCANNER, 0, &count, &list) == wire::kStiOk && list) {
    for (uint32_t i = 0; i < count && !chosen; ++i) {
      if (options.device.empty() || options.device == list[i].internalName) chosen = &list[i];
    }
  }
  if (!chosen) {
    std::fprintf(stderr, "m470-properties: %s\n", options.device.empty() ? "no scanner is connected"
                                                                          : "no scanner of that name is connected");
    sti->Release();
    return 1;
  }
  const StiDeviceInformation device = *chosen;
  sti->Release();

  if (options.headless) {
    platform::ui::SetHeadless();
    platform::ui::RegisterDialogScript(propsheet::SheetCaption(device),
                                       platform::ui::DialogScript().Render(options.render).Click(platform::ui::IDCANCEL));
  } else if (const platform::ui::HeadlessReason why = platform::ui::WhyHeadless();
             why.cause != platform::ui::HeadlessCause::None) {
    // Nobody could close a sheet that nobody sees.
    std::fprintf(stderr,
                 "m470-properties: the sheet cannot be shown: %s; --headless --render=FILE.png renders it\n",
                 why.text.c_str());
    return platform::ui::kExitNoWindows;
  }
  const int result = propsheet::ShowDeviceProperties(device, &problem);
  if (result < 0) {
    std::fprintf(stderr, "m470-properties: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
