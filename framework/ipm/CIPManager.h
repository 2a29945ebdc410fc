#pragma once
// CIPManager: the driver's image-processing module. The sub-pipe hands each page image to the
// runtime's image functions through it, configures the outside engine (IPEngine.h) from the
// driver's tags, and has it turn the engine's recognition results into tag messages.
//
// The runtime's image and text functions go through one replaceable table, so that a platform
// without them (ours: every one answers "not available") and a test that stands in for them use
// the same paths. SDKPrintCallback, the text-drawing callback the driver registers for the
// runtime, lives here too: it uses the same text functions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ipm/IPEngine.h"

class SDKDriverBaseC;

// The runtime's image functions (dv1 304, 305, 310-313, 315, 319) and text functions (320-322, 342).
struct SDKImageRuntime {
  int32_t (*moduleEnd)(void* manager);
  int32_t (*moduleStart)(void* manager);
  int32_t (*open)(void* current, void** image);
  int32_t (*close)(void* manager, void* image);
  int32_t (*setTag)(void* manager, void* image, int32_t tag, intptr_t value);
  int32_t (*getTag)(void* manager, void* image, int32_t tag, intptr_t* value);
  int32_t (*end)(void* manager, void* image);
  int32_t (*putData)(void* manager, void* image, const void* data, int32_t count);
  void* (*textCreate)(int32_t kind);
  int32_t (*textDestroy)(void* textObject);
  int32_t (*textSetProperty)(void* textObject, int32_t property, int32_t reserved, int32_t count, intptr_t value);
  int32_t (*textDraw)(const void* text, intptr_t reserved1, intptr_t length, void* image, void* textObject,
                      intptr_t flags, const void* position, const void* extent, intptr_t reserved2,
                      intptr_t reserved3, intptr_t mode, intptr_t reserved4, intptr_t reserved5);
};

const SDKImageRuntime& SDKGetImageRuntime();
// Null: the runtime's own functions again.
void SDKSetImageRuntime(const SDKImageRuntime* runtime);

// The eight processing settings, in the order the filter gives them.
struct CIPProcessing {
  int32_t deskew = 0;
  int32_t fillColour = 0;
  int32_t direction = 0;
  int32_t blackBorder = 0;
  int32_t colourThreshold = 97;
  int32_t colourContrast = 100;
  int32_t greyThreshold = 70;
  int32_t greyContrast = 100;
};

// Messages the results are sent as, besides the tag messages.
inline constexpr uint32_t kCIPMessageBardataReady = 1585;

class CIPManager {
 public:
  static constexpr size_t kMaxSymbologies = 32;

  explicit CIPManager(SDKDriverBaseC* driver);
  virtual ~CIPManager();
  CIPManager(const CIPManager&) = delete;
  CIPManager& operator=(const CIPManager&) = delete;

  // The runtime's module protocol: 0 clears, 1 and 3 start, 2 ends; other codes answer code − 3.
  virtual int32_t Message(int32_t code);

  void SetEngineOnly(bool on) { m_EngineOnly = on; }
  void SetEngineVariant(int32_t variant) { m_EngineVariant = variant; }
  void SetOption(uint8_t option) { m_Option = option; }
  bool EngineOnly() const { return m_EngineOnly; }
  int32_t EngineVariant() const { return m_EngineVariant; }
  uint8_t Option() const { return m_Option; }
  // Each keeps a copy of a non-empty text; null or empty unsets it.
  void SetConfigText(const char* text);
  void SetBarcodeText(const char* text);
  // With the flag and no text, the patch-code reader's own text is taken.
  void SetPatchText(bool on, const char* text);
  const std::optional<std::string>& ConfigText() const { return m_Config; }
  const std::optional<std::string>& PatchText() const { return m_Patch; }
  // The barcode text; when unset, the barcode reader's own text (kept).
  std::optional<std::string> GetBarcodeText();
  void SetProcessing(const CIPProcessing& processing) { m_Processing = processing; }
  const CIPProcessing& Processing() const { return m_Processing; }
  void ClearSymbologies() { m_Symbologies.clear(); }
  // False when the list is full.
  bool AddSymbology(int32_t value);
  const std::vector<int32_t>& Symbologies() const { return m_Symbologies; }

  // The runtime's image functions on the page image; results as the runtime gives them.
  int32_t OpenImage();
  int32_t CloseImage();
  int32_t SetImageTag(int32_t tag, intptr_t value);
  int32_t PutImageData(const void* data, int32_t count);
  int32_t EndImage();
  int32_t GetImageTag(int32_t tag, intptr_t* value);
  void* GetImage() const { return m_Image; }

  // Engines (IPComError when the engine cannot be made).
  std::shared_ptr<IPEngine> CreateEngine(bool processingOnly);
  std::shared_ptr<IPEngine> CreateBarcodeEngine();
  // Sends the page's results as tag messages and 1585 through fn(user, ...).
  void ReportResults(IPPage& results, IsisMessageFunc fn, void* user);

  void SetModule(void* module, IsisMessageFunc callback);
  SDKDriverBaseC* Driver() const { return m_Driver; }

 private:
  SDKDriverBaseC* m_Driver;
  void* m_Module = nullptr;
  IsisMessageFunc m_ModuleCallback = nullptr;
  void* m_Image = nullptr;
  bool m_EngineOnly = false;
  int32_t m_EngineVariant = 1;
  uint8_t m_Option = 0;
  std::optional<std::string> m_Config, m_Barcode, m_Patch;
  CIPProcessing m_Processing;
  std::vector<int32_t> m_Symbologies;
};

// The ISIS barcode type of an engine result's symbology flags (the first matching row), or 0.
int32_t CIPBarcodeType(uint32_t flags);

// The runtime's status callback for drawing text into page images (see CIPManager.cpp).
int32_t SDKPrintCallback(uint32_t code, intptr_t argument, intptr_t user);
