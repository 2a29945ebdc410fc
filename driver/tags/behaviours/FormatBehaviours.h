#pragma once
// Behaviours of the tags that fix the image format an application receives: the mode's labels,
// the depth tags, the dither pattern, the compression offered by the device's capability masks,
// the JPEG quality seen by the application, the TWAIN bridge and the high-quality transfer, and the
// transfer mode.
//
// A format change the user would see on the scan panel (depth, dither) clears the preference
// selection and pushes Brightness and then Contrast to the panel, whose ranges follow the image
// type; the high-quality JPEG setting clears the selection alone. Only a change notifies: the value
// is read before and after the store, so a refused or clamped set says nothing.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// Mode: "Black and White", "%d-level Gray", "%d-bit Color" and the palette forms, in the calling
// thread's rotating label buffers.
class ModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoiceText; }
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// The label of a mode value, translated, in one of the calling thread's rotating label buffers.
const char* ModeLabel(OxaDriverC& driver, int32_t mode);

// A translated label with its "%d"s filled in, in the one rotating label buffer its translation
// took, so that a label stays valid while three more are made.
const char* TranslatedLabel(OxaDriverC& driver, const char* english, std::initializer_list<long> numbers = {});

// SamplesPerPixel and BitsPerSample: a second window of a side whose first window detects the page
// type is black and white; a change notifies the panel.
class DepthBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetLong | kRestore; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
};

// ModeLimit keeps its values while a basic settings dialog is open.
class ModeLimitBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kResetAll; }
  bool ResetAllToDefault(CatalogueTagI& tag) override;
};

// Dither: a changed pattern notifies the panel; only patterns a page stage renders are offered.
class DitherBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetAscii | kRestore; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;
  void RestoreValue(CatalogueTagI& tag) override;
  // The current pattern is the third of the tag's list (the halftone the image steps treat apart);
  // false on any error.
  static bool IsChoiceIndex2(const OxaDriverC& driver);
  // How many of the `listed` patterns are offered: those before the first that no stage renders
  // (the plain threshold, first, and the halftone, third, are rendered), so that every offered
  // pattern keeps its place in the list.
  static int32_t OfferedPatterns(int32_t listed);
};

// Config_1: the standard class's devices.
class Config1BehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};

// The TIFF compression codes a capability mask offers, in the table's order.
std::vector<int32_t> CompressionCodesOf(uint32_t mask);

// Compression: the codes of the image type's capability mask, JPEG withdrawn where the transfer or
// the spread size cannot carry it; an application reads window 1's value, 1 when not offered.
class CompressionBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kReportedLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetReportedLong(const CatalogueTagI& tag, int32_t i) const override;
};

// TwainJpegQuality: the bridge's named qualities (-3, -2, -1) become 10, 75 and 90, stored in
// JpegCompressionFactor.
class TwainJpegQualityBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TransferHighJpegQuality: a change clears the preference selection.
class TransferHighJpegQualityBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TransferMode: offered on models with the feature; during a scan it reads 1 only for an
// uncompressed gray or colour image.
class TransferModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// Notification A of a format tag: the preference selection cleared, Brightness and then Contrast
// pushed to the scan panel.
void NotifyFormatChange(const CatalogueTagI& tag);
// Notification B: the preference selection cleared.
void NotifySettingChange(const CatalogueTagI& tag);
