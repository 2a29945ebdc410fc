#pragma once
// What the device keeps across power cycles: the two banks of the service-data page, the
// registration pairs and the light-adjustment block the tool saved into flash. They live in
// one small text file in the sysroot, replaced whole on every change, so that a restart of the
// simulator (program or in-process) finds the counters it had.

#include <array>
#include <filesystem>
#include <map>
#include <vector>
#include <string>

#include "wire/ServiceDataPage.h"

namespace m470sim {

inline constexpr size_t kLightAdjustmentSize = 176;

struct PersistentState {
  std::array<wire::ServiceDataPage, 2> banks;
  // The registration pairs of the feeder and of the imprinter (service commands 0x47/0x48).
  std::array<uint16_t, 2> registration{};
  std::array<uint16_t, 2> imprinterRegistration{};
  // The scan set-up the device keeps (windows, scan-mode pages, adjustment blocks), by name.
  std::map<std::string, std::vector<uint8_t>> scanSetup;
  // The paper path's calibration values (double-feed block and emitter, feed sensor), by name.
  std::map<std::string, std::vector<uint8_t>> paperPath;
  bool operator==(const PersistentState& other) const;
};

class StateStore {
 public:
  // The sysroot's state file: <sysroot>/simulator/M-470.state.
  static std::filesystem::path DefaultPath();
  // A device fresh from the factory.
  static PersistentState Factory();

  explicit StateStore(std::filesystem::path file) : m_File(std::move(file)) {}

  const std::filesystem::path& File() const { return m_File; }
  // The stored state; the factory state when there is no file. A file that cannot be read or does
  // not follow the format also gives the factory state, with *problem saying why.
  PersistentState Load(std::string* problem = nullptr) const;
  // Writes the whole state (temporary file, then rename). Returns 0 or an errno.
  int Save(const PersistentState& state) const;

  static std::string Format(const PersistentState& state);
  // False when the text does not follow the format.
  static bool Parse(const std::string& text, PersistentState* out);

 private:
  std::filesystem::path m_File;
};

}  // namespace m470sim
