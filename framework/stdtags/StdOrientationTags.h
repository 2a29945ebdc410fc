/*
 * Keeps composite settings consistent by storing them in a few basic tags and computing the rest.
 * Page, feed and total orientation are worked out from the scan and data orientations, and setting
 * one writes back to those. Brightness and contrast work likewise over an automatic switch and a
 * manual level, while restrictions on the composite tag flow down to both parts. The tags find
 * each other through the driver at each call, so one write can change what several others report.
 * The preview resolution and mode follow the preview speed and the image type.
 */
#pragma once
// Standard tags of how the page lies (two numbered orientation tags and three views over them),
// brightness and contrast over their automatic and manual tags, and the preview settings.

#include "framework/stdtags/SDKStdTagC.h"

// Holds the orientation that the feed is computed from. Writing it also resets the area tags, so
// code that changes both must set the area last.
class SDKStdScanOrientationC : public SDKStdLongC {
 public:
  explicit SDKStdScanOrientationC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  // Static because the constructor calls it to initialise the base class, before this object's own
  // part exists.
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  void SetLong(int32_t i, int32_t value) override;
};

// Has a value of its own only while orientation is offered; otherwise reads and writes go through
// to ScanOrientation.
class SDKStdDataOrientationC : public SDKStdLongC {
 public:
  explicit SDKStdDataOrientationC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
};

// A view over other tags: saving, restoring, flushing and defaulting act on them.
class SDKStdOrientationViewC : public SDKStdLongC {
 public:
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  bool ResetAllToDefault() override;

 protected:
  // The two flags choose which tags the save, restore, flush and reset calls reach. They do not
  // limit what a derived SetLong may write.
  SDKStdOrientationViewC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool data, bool scan)
      : SDKStdLongC(driver, desc), m_Data(data), m_Scan(scan) {}

 private:
  template <class Op>
  void ForViewed(Op op);
  bool m_Data;
  bool m_Scan;
};

// Reads from DataOrientation, but SetLong writes ScanOrientation too, which brings the feed back
// to 1.
class SDKStdPageOrientationC : public SDKStdOrientationViewC {
 public:
  explicit SDKStdPageOrientationC(SDKDriverBaseC* driver);
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
};

// The quarter turns between data and scan orientation, plus 1. Setting it moves only the scan
// orientation, so the page stays as it was.
class SDKStdFeedOrientationC : public SDKStdOrientationViewC {
 public:
  explicit SDKStdFeedOrientationC(SDKDriverBaseC* driver);
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
  // The feed can differ from 1 only if data and scan orientation can differ, which requires
  // offered orientation.
  bool IsAvailable() const override { return F().m_OrientationOffered; }
};

// Packs page and feed into one number, four feeds to a page: 1 to 4 belong to page 1 and 5 to 8 to
// page 2.
class SDKStdTotalOrientationC : public SDKStdOrientationViewC {
 public:
  explicit SDKStdTotalOrientationC(SDKDriverBaseC* driver);
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
};

// Brightness and Contrast: one value over an automatic and a manual tag; a special value means
// automatic (-3 for brightness, 0 for contrast).
class SDKStdLevelC : public SDKStdLongC {
 public:
  SDKChoicePtrC GetChoices() const override;
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
  const char* GetText(int32_t i, int32_t mask) const override;
  // The value lives in the automatic and manual tags: their values are saved and restored.
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  bool ResetAllToDefault() override;
  // The dialogs' text setter: the translated automatic word sets the automatic value.
  virtual void SetTextWithAuto(int32_t i, const char* text);

 protected:
  SDKStdLevelC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness);
  // Must agree with the method of the same name in SDKStdLevelAutoC, which looks this value up in
  // the restrictions of the level tag.
  int32_t AutoValue() const { return m_Brightness ? -3 : 0; }
  // Chooses between the brightness and the contrast tags and limits; set once by the constructor.
  bool m_Brightness;

 private:
  template <class Op>
  void ForParts(Op op);
};

// Besides levels from 1 upwards it accepts -2, -1 and 0, which pass unchanged to the manual tag
// and are turned into levels there.
class SDKStdBrightnessC : public SDKStdLevelC {
 public:
  explicit SDKStdBrightnessC(SDKDriverBaseC* driver) : SDKStdLevelC(driver, Desc(), true) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  const char* GetChoiceText(int32_t k, int32_t mask) const override;
};

// Has no presets, so 0 is free to mean automatic and the manual levels start at 1.
class SDKStdContrastC : public SDKStdLevelC {
 public:
  explicit SDKStdContrastC(SDKDriverBaseC* driver) : SDKStdLevelC(driver, Desc(), false) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

// BrightnessAuto and ContrastAuto.
class SDKStdLevelAutoC : public SDKStdLongC {
 public:
  SDKChoicePtrC GetChoices() const override;
  bool IsAvailable() const override;
  // The value for a tag that is not available, derived from the same restrictions that IsAvailable
  // checks.
  int32_t GetDisabledValue() const override;

 protected:
  SDKStdLevelAutoC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness);

 private:
  int32_t AutoValue() const { return m_Brightness ? -3 : 0; }
  bool m_Brightness;
  // Set when IsAvailable is entered again through the manual choices, and read by
  // GetDisabledValue. It is mutable because both methods are const, and it stays set until the
  // next outermost IsAvailable on this tag.
  mutable bool m_Nested = false;
};

class SDKStdBrightnessAutoC : public SDKStdLevelAutoC {
 public:
  explicit SDKStdBrightnessAutoC(SDKDriverBaseC* driver) : SDKStdLevelAutoC(driver, Desc(), true) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

class SDKStdContrastAutoC : public SDKStdLevelAutoC {
 public:
  explicit SDKStdContrastAutoC(SDKDriverBaseC* driver) : SDKStdLevelAutoC(driver, Desc(), false) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

// BrightnessManual and ContrastManual.
class SDKStdLevelManualC : public SDKStdLongC {
 public:
  SDKChoicePtrC GetChoices() const override;
  // Only available while the matching automatic tag is not 1, so a change of that tag changes this
  // answer at once.
  bool IsAvailable() const override;
  int32_t GetDisabledValue() const override { return DefaultLevel(); }

 protected:
  SDKStdLevelManualC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness);
  // The same limit that SDKStdLevelC uses as the top of its range, so both tags end at the same
  // level.
  int32_t Maximum() const;
  int32_t DefaultLevel() const;
  bool m_Brightness;
};

class SDKStdBrightnessManualC : public SDKStdLevelManualC {
 public:
  explicit SDKStdBrightnessManualC(SDKDriverBaseC* driver);
  // The presets -2, -1 and 0 store the model's preset levels.
  void SetLong(int32_t i, int32_t value) override;
};

class SDKStdContrastManualC : public SDKStdLevelManualC {
 public:
  explicit SDKStdContrastManualC(SDKDriverBaseC* driver) : SDKStdLevelManualC(driver, Desc(), false) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
};

// Offers one fixed resolution at a time and is not saved, since the value follows from the preview
// speed and the image type.
class SDKStdPreviewResolutionC : public SDKStdC<SDKTagRatC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_PREVIEW_RESOLUTION; }
  const char* GetName() const override { return "PreviewResolution"; }
  bool IsSaved() const override { return false; }
  SDKChoicePtrC GetChoices() const override;
};

class SDKStdPreviewModeC : public SDKStdLongC {
 public:
  explicit SDKStdPreviewModeC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  SDKChoicePtrC GetChoices() const override;
};

// The one preview setting with a real choice, 0 or 1; PreviewResolution and PreviewMode take their
// values from it.
class SDKStdPreviewSpeedC : public SDKStdLongC {
 public:
  explicit SDKStdPreviewSpeedC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  bool IsSaved() const override { return true; }
};

class SDKStdPreviewCallbackC : public SDKStdLongC {
 public:
  explicit SDKStdPreviewCallbackC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  // Reports the busy state and changes nothing, so a callback that has been set survives a reset
  // of the tags.
  bool ResetAllToDefault() override { return Driver().IsTagBusy(); }
};
