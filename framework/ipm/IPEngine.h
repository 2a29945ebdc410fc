#pragma once
// The outside image-processing engine, as the driver uses it: objects made by class id and asked
// for an interface, each interface with the operations the driver calls (the method numbers of
// the engine's own interfaces are noted beside them). There is no engine on this platform: the
// default provider makes no object, which the driver sees as the engine's COM error. Tests and a
// platform that has an engine install a provider (SDKSetIPEngineProvider).
//
// An engine call that fails throws IPComError with the interface id of the failing object.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/isis/IsisAbi.h"

struct IPComError : std::runtime_error {
  explicit IPComError(const char* interfaceId) : std::runtime_error(interfaceId), interface(interfaceId) {}
  const char* interface;
};

// Class and interface ids of the engine's objects.
namespace ipclass {
inline constexpr const char* kEngine = "{69FAB274-9608-4026-9A56-8910401F4A61}";
inline constexpr const char* kBarcodeReader1 = "{A363E080-8C26-4703-8E75-531B2C7BF99B}";
inline constexpr const char* kBarcodeReader2 = "{D0E6E695-7728-450F-8A08-F92B310D4C6E}";
inline constexpr const char* kPatchReader = "{14293E82-081B-45DF-8F2A-4D764D19041B}";
inline constexpr const char* kDeskew = "{A41AFC58-D28F-4ABF-BBA4-4BB76426E051}";
inline constexpr const char* kBlackBorder = "{1C48F3E0-CC3C-446F-AB94-F8FD5E7A2618}";
inline constexpr const char* kPage = "{7472B8A5-AD0E-45EA-881D-56FCC9657924}";
}  // namespace ipclass
namespace ipinterface {
inline constexpr const char* kEngine = "{04E3B08F-82C0-4240-9320-13A789E8AA71}";
inline constexpr const char* kBarcodeReader1 = "{CD821052-1334-43DF-866C-11A836597182}";
inline constexpr const char* kBarcodeReader2 = "{FF816CEC-6EF8-4940-8FF4-B7F743346838}";
inline constexpr const char* kPatchReaderRead = "{8709061B-99A4-4DCE-97DB-440548E2BD7E}";
inline constexpr const char* kPatchReaderWrite = "{4BDDD6AA-1D92-4EE6-B9B8-068A9A641C21}";
inline constexpr const char* kDeskew = "{20FC237A-880B-43E7-8F59-7C05D8A74302}";
inline constexpr const char* kBlackBorder = "{366CB892-0DAC-4BDE-B289-8927A15948AD}";
inline constexpr const char* kPage = "{62C2F7D0-25E5-4101-A9DF-88C822FF712B}";
inline constexpr const char* kPageResults = "{F19989C9-2665-4533-A4BB-E623A8A0393E}";
inline constexpr const char* kResultCollection = "{8C5B610D-09AE-413E-8C11-70014A988D44}";
inline constexpr const char* kBarcodeResult = "{F90F3AB2-63F3-4315-A1AF-FD8851CFF4CB}";
}  // namespace ipinterface

// Every object: what the engine may add to an engine as a processing step.
class IPObject {
 public:
  virtual ~IPObject() = default;
};

// A reader's settings (barcode readers, patch-code reader: methods 9 and 10).
class IPSettings : public virtual IPObject {
 public:
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
};

class IPDeskew : public virtual IPObject {
 public:
  virtual void Enable(int32_t on) = 0;              // 22
  virtual void SetFillColour(uint32_t rgb) = 0;     // 27
  virtual void SetDirection(int32_t code) = 0;      // 29
};

class IPBlackBorder : public virtual IPObject {
 public:
  virtual void SetColourThreshold(int32_t v) = 0;   // 25
  virtual void SetGreyThreshold(int32_t v) = 0;     // 27
  virtual void SetColourContrast(int32_t v) = 0;    // 29
  virtual void SetGreyContrast(int32_t v) = 0;      // 31
  virtual void SetMode(int32_t v) = 0;              // 23
};

class IPBarcodeResult {
 public:
  virtual ~IPBarcodeResult() = default;
  virtual std::string Text(bool* present) = 0;      // 7
  virtual uint32_t Flags() = 0;                     // 8
  virtual int32_t Position(int32_t k) = 0;          // 9..12 for k = 0..3
};

class IPResult {
 public:
  virtual ~IPResult() = default;
  virtual std::string TypeName() = 0;               // 7
  // The value (9): as a text, or as the barcode result it holds (null when it holds none).
  virtual std::string ValueText() = 0;
  virtual std::shared_ptr<IPBarcodeResult> ValueBarcode() = 0;
};

class IPPage : public virtual IPObject {
 public:
  virtual void SetImage(void* runtimeImage) = 0;    // 7
  // The link record of the runtime module that delivers the page (14).
  virtual SDKPipeLink* DeliveryLink() = 0;
  // The result collection (15 of the page results interface): count (9) and result i from 1 (8).
  virtual int32_t ResultCount() = 0;
  virtual std::shared_ptr<IPResult> Result(int32_t i) = 0;
};

class IPEngine : public virtual IPObject {
 public:
  virtual int32_t Count() = 0;                                            // 10
  virtual void Add(std::shared_ptr<IPObject> object, int32_t position) = 0;  // 11
  virtual std::string GetConfig() = 0;                                    // 16
  virtual void SetConfig(const std::string& text) = 0;                    // 17
  virtual std::shared_ptr<IPPage> Process(std::shared_ptr<IPPage> page) = 0;  // 18
};

class IPEngineProvider {
 public:
  virtual ~IPEngineProvider() = default;
  // CoCreateInstance (all contexts), OleRun and the interface: the object, or IPComError.
  virtual std::shared_ptr<IPObject> Create(const char* classId, const char* interfaceId) = 0;
};

// The provider in use (by default one without an engine); null puts the default back.
IPEngineProvider& SDKGetIPEngineProvider();
void SDKSetIPEngineProvider(IPEngineProvider* provider);

// Creates an object and takes the interface T from it; IPComError when either fails.
template <class T>
std::shared_ptr<T> IPCreate(const char* classId, const char* interfaceId) {
  auto object = std::dynamic_pointer_cast<T>(SDKGetIPEngineProvider().Create(classId, interfaceId));
  if (!object) throw IPComError(interfaceId);
  return object;
}
