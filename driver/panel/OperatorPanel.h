#pragma once
// The operator panel as the driver sees it: the key flags every wait and check tests, the model's
// operation-panel record, and the scope that keeps the start LED on during a wait.
//
// Latch rules (ReadOperationPanel and GetReadPanel): a start key sets the start latch; a stop key
// sets the stop latch with ScanAhead on, or when read on the scan thread while the page loop runs
// (unless the deferred latch is already set); otherwise the deferred stop latch (unless the stop
// latch is set). CheckButton and PollPanelOperation consume them.

#include <cstdint>

class OxaDriverC;

inline constexpr uint32_t kPanelKeyStart = 0x10000;
inline constexpr uint32_t kPanelKeyStop = 0x20000;
inline constexpr uint32_t kPanelKeyNewFile = 0x40000;
inline constexpr uint32_t kPanelKeyMask = kPanelKeyStart | kPanelKeyStop | kPanelKeyNewFile;

// The model's panel as ReadOperationPanel fills it; each word 0 or 1 except the counter.
struct OperationPanelState {
  int32_t PanelCounter = 0;
  int32_t StartLED = 0;
  int32_t StartKey = 0;
  int32_t StopKey = 0;
  int32_t SeparationKey = 0;
  int32_t CountOnlyKey = 0;
  int32_t MFKey = 0;
};

// Sets the start LED for its lifetime and puts the previous value back afterwards, also when the
// code in between throws. Device errors of either change are swallowed: no previous value is
// kept when the first one fails.
class StartLEDScopeC {
 public:
  StartLEDScopeC(OxaDriverC& driver, int32_t value);
  ~StartLEDScopeC();
  StartLEDScopeC(const StartLEDScopeC&) = delete;
  StartLEDScopeC& operator=(const StartLEDScopeC&) = delete;

 private:
  OxaDriverC& m_Driver;
  int32_t m_Previous = 0;
  bool m_Kept = false;
};
