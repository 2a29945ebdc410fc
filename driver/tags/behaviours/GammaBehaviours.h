#pragma once
// The gamma curves: eight tables of 256 output levels (one per channel and side), each with a mode
// (0: the stored table, a free curve; 1: computed from the channel's factor) and a factor
// (0.2 .. 5.0). GammaColor selects a channel; GammaMode and GammaFactor address the selected
// channel's mode and factor. A change of a curve redraws the curves the open dialogs show.

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;
class SDKTagBaseC;

// The tag names of one channel.
struct GammaChannelC {
  int32_t code;  // GammaColor's value: 1 gray, 2 red, 3 green, 4 blue; + 128 for the back side
  const char* table;
  const char* length;
  const char* mode;
  const char* factor;
};

// The channel of a GammaColor value, or null for any other value (black and white among them).
const GammaChannelC* FindGammaChannel(int32_t code);
// The table and length tags of the channel GammaColor selects; false (outputs untouched) for any
// other value.
bool SelectGammaTables(OxaDriverC& driver, SDKTagBaseC** table, SDKTagBaseC** length);
// Level i of a curve computed from a factor: trunc(256 * (i / 256) ^ (1 / factor)).
int32_t GammaLevelOfFactor(int32_t i, double factor);

// The eight tables: an index outside the table is ignored, a level is cut to 0..255; while the
// channel's mode is 1 the table reads as its factor's curve. A reset leaves the identity curve
// (entry i = i), so that a table nobody wrote changes no level.
class GammaTableBehaviourC final : public TagBehaviourC {
 public:
  explicit GammaTableBehaviourC(int32_t code) : m_Code(code) {}
  uint32_t Slots() const override { return kResetAll | kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  bool ResetAllToDefault(CatalogueTagI& tag) override;

 private:
  int32_t m_Code;
};

// The eight mode tags: a new mode redraws the curves.
class GammaChannelModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// The eight factor tags: cut to 0.2 .. 5.0; a changed factor redraws the curves once the driver is
// started.
class GammaChannelFactorBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetRat; }
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
  static SDKRatC Largest() { return SDKRatC(5, 1); }
  static SDKRatC Smallest() { return SDKRatC(2, 10); }
};

// GammaMode: the selected channel's mode (0 for no channel).
class GammaModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// GammaFactor: the selected channel's factor (1/1 for no channel), shown "%3.1f".
class GammaFactorBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetRat | kSetRat | kText; }
  SDKRatC GetRat(const CatalogueTagI& tag, int32_t i) const override;
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
  void SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) override;
  // The factor of a point (x, y) of the curve, both 0..255: the curve through it, rounded to tenths,
  // becomes the selected channel's factor and the open dialogs are refreshed. Returns the factor,
  // 0 when the point gives none (x or y 0, or a point on the straight line's ends).
  static double SetFromPoint(OxaDriverC& driver, int32_t x, int32_t y);
};

// GammaColor: the selected channel, remembered; its choices are named by side and colour.
class GammaColorBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong | kChoiceText | kRestore | kDisabled; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  void RestoreValue(CatalogueTagI& tag) override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;

 private:
  int32_t m_Last = 1;
};

// Gamma: the gamma switch; the curves follow it and the scan panel learns of a change.
class GammaSwitchBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong | kRestore; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
};

// Redraws the curve of every open dialog that shows one (driver/dialogs/GammaCurve.cpp).
void RedrawGammaCurves(OxaDriverC& driver);
