#pragma once
// The records the driver and the panel library exchange, and the library's exports as C function
// types. Fields that the maker's layout gives as 32-bit pointer words are pointer-wide here; the
// order of the fields is the maker's.
//
// Exports of the panel library ("vedavavi.dll"), C calling convention:
//   intptr_t CreatePanelA(const char* name);                      the panel handle, 0 on failure
//   intptr_t CreatePanelExA(const char* name, uint32_t flags);
//   int32_t  PrescanA(intptr_t window, PanelPrescanCallback callback);
//   int32_t  SetScannerInfoW(const ScannerInfoRecord* record);
//   int32_t  DeleteScannerInfo(void* driver);
//   int32_t  DestroyPanel(intptr_t handle);                       non-zero: destroyed
//   int32_t  ShowPanel(intptr_t window, int32_t state);
//   int32_t  SetPanelState(intptr_t window, int32_t state);
//   uint32_t GetPanelState(intptr_t window, int32_t item);
//   int32_t  NotifyPanel(intptr_t window, int32_t code, intptr_t value, intptr_t value2);
//   int32_t  GetVersionA(char* buffer, int32_t size);              non-zero: the buffer holds it
//   intptr_t GetWindowHandle(int32_t kind);                        kind 1: the panel window
// and CancelPrescan, OxaMemoryAlloc, OxaMemoryFree, GetWindowType and SetScrollMode, which the
// driver resolves and never calls. The library calls back:
//   int32_t PanelRequestCallback(void* driver, intptr_t window, int32_t type, intptr_t value, void* reply);
//   int32_t PanelTextCallback(PanelTextRequest* request);

#include <cstdint>

using PanelRequestFn = int32_t(void* driver, intptr_t window, int32_t type, intptr_t value, void* reply);
struct PanelTextRequest;
using PanelTextFn = int32_t(PanelTextRequest* request);
// The pre-scan's events, on the panel's thread: (driver, event, a word or record, a result word,
// an argument). Read the page; filter it (word: the image record the driver fills); the view's
// timer (result: a key word, 0x20000 stop, 0x10000 scan); the view ends (word bit value 2: the
// user scans on). A non-zero answer to the first two ends the pre-scan with it; -4526 to the timer
// cancels it.
using PanelPrescanCallback = int32_t (*)(void* driver, int32_t event, intptr_t word, int32_t* result,
                                         intptr_t argument);
enum : int32_t {
  kPanelPrescanReadImage = 1001,
  kPanelPrescanFilterImage = 1002,
  kPanelPrescanTimer = 1003,
  kPanelPrescanViewFinish = 1004,
};

inline constexpr int32_t kPanelNameChars = 260;
// The reply buffer of a control-label request (type 22), in characters with the zero.
inline constexpr int32_t kPanelLabelChars = 260;

struct ScannerInfoRecord {
  uint32_t Size = sizeof(ScannerInfoRecord);
  void* Driver = nullptr;                      // the context the callbacks receive
  char16_t Name[kPanelNameChars] = {};          // the panel name, zero-terminated
  int32_t CapabilitySet = 0;
  PanelTextFn* TextCallback = nullptr;
  PanelRequestFn* RequestCallback = nullptr;
  uint8_t Adapter = 0;
  uint8_t Target = 0;
  uint8_t Lun = 0;
  uint8_t Reserved = 0;
  int32_t Simulated = 0;                        // the simulated device "None"
  int32_t Sti = 0;                              // reached through STI
};

// A range block and a choice list of an item record.
struct PanelRangeBlock {
  int32_t Size = sizeof(PanelRangeBlock);
  int32_t Present = 1;
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  int32_t Reserved[3] = {};
};
static_assert(sizeof(PanelRangeBlock) == 28);
struct PanelChoiceEntry {
  char Text[64] = {};
  int32_t Value = 0;
};
struct PanelChoiceHeader {
  int32_t Count = 0;
  int32_t One = 1;
};

// One panel control's value, range or choices (NotifyPanel codes 6 and 11).
struct PanelItemRecord {
  int32_t Size = sizeof(PanelItemRecord);
  int32_t ItemId = 0;
  uint32_t Flags = 0;  // 0x10 range or choices present; bits 0-1 value present; bit 2 value only
  int32_t Value = 0;
  intptr_t Text = 0;   // a text pointer or a second value
  int32_t Enabled = 0;
  void* Data = nullptr;
  void* Range = nullptr;  // a PanelRangeBlock, or a PanelChoiceHeader followed by its entries
};

// The text callback's request: size, a word the driver does not read, the driver, flags, the
// source text, a message id, and the UTF-16 destination with its length in characters.
struct PanelTextRequest {
  int32_t Size = sizeof(PanelTextRequest);
  int32_t Unused = 0;
  void* Driver = nullptr;
  uint32_t Flags = 0;  // bit 0: translate the source text; bit 1: the driver's text of the message id
  const char* Source = nullptr;
  int32_t MessageId = 0;
  char16_t* Destination = nullptr;
  int32_t DestinationChars = 0;
};
inline constexpr int32_t kPanelTextMinimumSize = 28;
