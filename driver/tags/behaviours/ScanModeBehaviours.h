#pragma once
// The scan modes as one list (ModeEx): a packed code that stands for samples and bits, the
// black-and-white variant (the Dither choice), the text-enhancement modes, gray or colour smoothing
// and automatic colour detection (each side scanned twice, in colour and in black and white). The
// companion tags set the black-and-white windows (2 and -2) that automatic colour detection uses.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// Scan-mode codes.
inline constexpr int32_t kScanModeAutoColor = 0x10000000;
inline constexpr int32_t kScanModeBlackAndWhite = 0x110000;
inline constexpr int32_t kScanModeGray = 0x180000;
inline constexpr int32_t kScanModeColour = 0x380000;
inline constexpr int32_t kScanModeTextDefault = 0x100;
inline constexpr int32_t kScanModeAdvancedII = 0x200;
inline constexpr int32_t kScanModeHardAdvancedII = 0x400;
inline constexpr int32_t kScanModeHiSpeed = 0x800;
inline constexpr int32_t kScanModeGraySmoothing = 0x1;
inline constexpr int32_t kScanModeColourSmoothing = 0x2;

// A black-and-white code with a variant of 1 or more (error diffusion on this device).
constexpr bool IsErrorDiffusionMode(int32_t code) { return (code & 0xFF) > 15; }
// Black and white with neither a variant nor text enhancement.
constexpr bool IsPlainBlackAndWhite(int32_t code) { return (code & 0xFFFF) == 0; }

// The driver's switches the scan-mode lists follow.
struct ScanModeFeaturesC {
  bool autoColor = false;     // automatic colour detection supported and not locked
  bool textDefault = false;   // text enhancement in the driver's default mode
  bool advancedII = false;
  bool hardAdvancedII = false;
  bool hiSpeed = false;
  bool smoothing = false;
  bool graySmoothing = false;
  bool colourSmoothing = false;
  bool AnyText() const { return textDefault || advancedII || hardAdvancedII || hiSpeed; }
  bool operator==(const ScanModeFeaturesC&) const = default;
};
ScanModeFeaturesC ScanModeFeatures(const OxaDriverC& driver);

class ModeExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kChoiceText; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;

 private:
  // What the list is made from: the device's capability set and the settings that narrow it.
  struct ListSourceC {
    int32_t capsSet = -1;
    const void* caps = nullptr;
    int32_t limit = 0;
    bool binaryOnly = false;
    bool noColor = false;
    bool smoothing = false;
    ScanModeFeaturesC features;
    bool operator==(const ListSourceC&) const = default;
  };
  // The device's modes, read from one capability set.
  struct DeviceModesC {
    int32_t capsSet = -1;
    const void* caps = nullptr;
    bool bw = false, gray = false, colour = false, text1001 = false, text4005 = false;
    int32_t variants = 0;
  };
  // Sets the tags the code stands for.
  static void Apply(OxaDriverC& driver, int32_t code);
  // The codes for a source; the list is made again only when its source changed.
  std::vector<int32_t> Codes(const OxaDriverC& driver, const ListSourceC& source) const;
  // While the setter runs, the code it sets (a nested set only returns).
  std::atomic<bool> m_Busy{false};
  std::atomic<int32_t> m_Setting{0};
  mutable std::mutex m_ListLock;
  mutable DeviceModesC m_Device;
  mutable bool m_Built = false;
  mutable ListSourceC m_Source;
  mutable std::vector<int32_t> m_Codes;
};

class ACDBinaryModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// ACDBrightness and ACDContrast: the target tag of the black-and-white windows, read in window 2
// and set in windows 2 and -2.
class ACDLevelBehaviourC final : public TagBehaviourC {
 public:
  explicit ACDLevelBehaviourC(const char* target) : m_Target(target) {}
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;

 private:
  const char* m_Target;
};

// NonSeparationFeed: a changed value is sent to the device's scan-mode page at once.
class NonSeparationFeedBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};
