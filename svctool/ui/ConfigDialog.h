#pragma once
// The device chooser (103): shown while no device of the user's names is there, "&Rescan" (1000)
// asks the still-image service to look again.

#include <functional>
#include <string>
#include <vector>

#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CConfig : public CToolDialog {
 public:
  static constexpr int kTemplate = 103;
  static constexpr int kRescan = 1000;
  static constexpr int kNotice = 1001;

  explicit CConfig(std::vector<std::string> deviceNames, platform::ui::HWND owner = nullptr);

  // Tries `connect` (which connects to the first of the names that is there) until it succeeds,
  // showing the chooser between the tries; 1 when connected, 0 when the user gave up.
  int ConnectDevice(const std::function<bool()>& connect);

  const std::vector<std::string>& DeviceNames() const { return m_DeviceNames; }

 protected:
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void OnRescan();
  std::vector<std::string> m_DeviceNames;
};

}  // namespace brisko
