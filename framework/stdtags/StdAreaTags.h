/*
 * Declares the tags that decide which part of a page is scanned and how finely. Their choice sets
 * are mostly built on request from the driver's features and from other tags, so a change in one
 * tag shows in the next set asked of another. Choosing a window returns the settings area to 0,
 * setting XResolution sets YResolution too, and a new page size resets the area. Pixel writes
 * become inches at the resolution in force at that moment, so set the resolution before the pixel
 * values.
 */
#pragma once
// Standard tags of the windows, the resolutions and the scan area. The area is kept once, in
// inches, per window and settings area; the pixel tags compute their values from it at the
// current resolution, aligned and limited as the device accepts.

#include "framework/stdtags/SDKStdTagC.h"

// Axis arguments of the geometry operations.
inline constexpr int32_t SDK_AXIS_X = 1;
// X is 1 and Y is 0, the reverse of the usual order, so pass the names and not a loop counter.
inline constexpr int32_t SDK_AXIS_Y = 0;

class SDKStdWindowC : public SDKStdLongC {
 public:
  explicit SDKStdWindowC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  // Static because the constructor calls it for the base, before this object exists.
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  uint16_t GetNumber() const override;
  SDKChoicePtrC GetChoices() const override;
  void SetLong(int32_t i, int32_t value) override;
  // Choosing a window must not itself be subject to the lock for windows.
  bool IsLockedForWindow() const override { return false; }
  const char* GetChoiceText(int32_t k, int32_t mask) const override;
};

// The choices come from the base and the description, which lists just 0; this class only adds the
// texts.
class SDKStdSubWindowC : public SDKStdLongC {
 public:
  explicit SDKStdSubWindowC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  const char* GetChoiceText(int32_t k, int32_t mask) const override;
};

// SubWindowCount, WindowCountFront, WindowCountBack: ranges up to the window choices.
class SDKStdWindowCountC : public SDKStdLongC {
 public:
  enum class Kind { kSubWindows, kFront, kBack };
  SDKStdWindowCountC(SDKDriverBaseC* driver, Kind kind);
  SDKChoicePtrC GetChoices() const override;
  // Only the count of settings areas follows the base rule. The front and back counts are not
  // locked.
  bool IsLockedForWindow() const override { return m_Kind == Kind::kSubWindows && SDKStdLongC::IsLockedForWindow(); }

 private:
  Kind m_Kind;
};

// This class and the next two only fix the kind, so that each tag can be built from a driver
// alone.
class SDKStdSubWindowCountC : public SDKStdWindowCountC {
 public:
  explicit SDKStdSubWindowCountC(SDKDriverBaseC* driver) : SDKStdWindowCountC(driver, Kind::kSubWindows) {}
};
class SDKStdWindowCountFrontC : public SDKStdWindowCountC {
 public:
  explicit SDKStdWindowCountFrontC(SDKDriverBaseC* driver) : SDKStdWindowCountC(driver, Kind::kFront) {}
};
class SDKStdWindowCountBackC : public SDKStdWindowCountC {
 public:
  explicit SDKStdWindowCountBackC(SDKDriverBaseC* driver) : SDKStdWindowCountC(driver, Kind::kBack) {}
};

class SDKStdXResolutionC : public SDKStdC<SDKTagRatC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_XRESOLUTION; }
  const char* GetName() const override { return "XResolution"; }
  SDKChoicePtrC GetChoices() const override;
  void SetRat(int32_t i, const SDKRatC& value) override;

 private:
  // True while SetRat runs, which makes the call that comes back from YResolution return at once.
  bool m_Setting = false;
};

class SDKStdYResolutionC : public SDKStdC<SDKTagRatC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_YRESOLUTION; }
  const char* GetName() const override { return "YResolution"; }
  SDKChoicePtrC GetChoices() const override;
  // Returns the value of X while Y follows it, so read Y through this and not from its stored
  // value.
  SDKRatC GetRat(int32_t i) const override;
  void SetRat(int32_t i, const SDKRatC& value) override;

 private:
  bool FollowsX() const;
};

class SDKStdUnitsC : public SDKStdLongC {
 public:
  explicit SDKStdUnitsC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  bool IsLockedForWindow() const override { return false; }
};

class SDKStdSnapCoordsC : public SDKStdLongC {
 public:
  explicit SDKStdSnapCoordsC(SDKDriverBaseC* driver) : SDKStdLongC(driver, Desc()) {}

 private:
  static const SDKStdLongDesc& Desc() noexcept;

 public:
  // The description gives this tag no ordinary number, so the extended one identifies it.
  uint32_t GetNumberEx() const override { return SDK_TAG_EX_SNAP_COORDS; }
  bool IsSaved() const override { return true; }
  bool IsAvailable() const override;
  bool IsLockedForWindow() const override { return false; }
};

// XPositionInch, YPositionInch, ImageWidthInch, ImageLengthInch.
class SDKStdAreaInchC : public SDKStdC<SDKTagRatC> {
 public:
  // The order is fixed: the values index the name table and the tables that pair inch and pixel
  // tags, and they are added to the first extended number.
  enum class Part { kXPosition, kYPosition, kWidth, kLength };
  SDKStdAreaInchC(SDKDriverBaseC* driver, Part part) : SDKStdC(driver), m_Part(part) {}
  const char* GetName() const override;
  // Relies on four consecutive numbers in the order of Part: kXPosition adds 0 and kLength adds 3.
  uint32_t GetNumberEx() const override { return SDK_TAG_EX_XPOSITION_INCH + static_cast<uint32_t>(m_Part); }
  bool IsSaved() const override { return true; }
  bool AcceptsScanValue() const override { return false; }
  SDKChoicePtrC GetChoices() const override;
  const char* GetText(int32_t i, int32_t mask) const override;
  void SetTextAt(int32_t i, const char* text, int32_t mask) override;

 private:
  int32_t Axis() const { return m_Part == Part::kXPosition || m_Part == Part::kWidth ? SDK_AXIS_X : SDK_AXIS_Y; }
  Part m_Part;
};

// Each of these four classes binds one Part and adds no behaviour.
class SDKStdXPositionInchC : public SDKStdAreaInchC {
 public:
  explicit SDKStdXPositionInchC(SDKDriverBaseC* driver) : SDKStdAreaInchC(driver, Part::kXPosition) {}
};
class SDKStdYPositionInchC : public SDKStdAreaInchC {
 public:
  explicit SDKStdYPositionInchC(SDKDriverBaseC* driver) : SDKStdAreaInchC(driver, Part::kYPosition) {}
};
class SDKStdImageWidthInchC : public SDKStdAreaInchC {
 public:
  explicit SDKStdImageWidthInchC(SDKDriverBaseC* driver) : SDKStdAreaInchC(driver, Part::kWidth) {}
};
class SDKStdImageLengthInchC : public SDKStdAreaInchC {
 public:
  explicit SDKStdImageLengthInchC(SDKDriverBaseC* driver) : SDKStdAreaInchC(driver, Part::kLength) {}
};

// XPosition, YPosition, ImageWidth, ImageLength: pixel views of the inch tags.
class SDKStdAreaPixelC : public SDKStdLongC {
 public:
  SDKStdAreaPixelC(SDKDriverBaseC* driver, SDKStdAreaInchC::Part part);
  bool AcceptsScanValue() const override { return false; }
  SDKChoicePtrC GetChoices() const override;
  // Computed by the driver on each call; the index is ignored.
  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
  int32_t GetScanLong(int32_t i) override;
  // These four act on the matching inch tag, so calling them on both views of a value does the
  // work twice.
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  bool ResetAllToDefault() override;

 private:
  int32_t Axis() const;
  int32_t Which() const;
  // Null when the driver has no such tag, which each caller has to test for.
  SDKTagBaseC* InchTag() const;
  SDKStdAreaInchC::Part m_Part;
};

// As with the inch tags, these four only bind a Part; the logic sits in the base.
class SDKStdXPositionC : public SDKStdAreaPixelC {
 public:
  explicit SDKStdXPositionC(SDKDriverBaseC* driver) : SDKStdAreaPixelC(driver, SDKStdAreaInchC::Part::kXPosition) {}
};
class SDKStdYPositionC : public SDKStdAreaPixelC {
 public:
  explicit SDKStdYPositionC(SDKDriverBaseC* driver) : SDKStdAreaPixelC(driver, SDKStdAreaInchC::Part::kYPosition) {}
};
class SDKStdImageWidthC : public SDKStdAreaPixelC {
 public:
  explicit SDKStdImageWidthC(SDKDriverBaseC* driver) : SDKStdAreaPixelC(driver, SDKStdAreaInchC::Part::kWidth) {}
};
class SDKStdImageLengthC : public SDKStdAreaPixelC {
 public:
  explicit SDKStdImageLengthC(SDKDriverBaseC* driver) : SDKStdAreaPixelC(driver, SDKStdAreaInchC::Part::kLength) {}
};

class SDKStdPageSizeC : public SDKStdC<SDKTagAsciiC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_PAGE_SIZE; }
  const char* GetName() const override { return "PageSize"; }
  void InitValues() override;
  SDKChoicePtrC GetChoices() const override;
  void SetAscii(const char* text) override;
  // Virtual, so a derived page size tag can decide for itself what counts as custom.
  virtual bool IsCustom() const;

 private:
  // Position of the Custom entry, or -1 for none. Only InitValues sets it, and if several entries
  // bear that name the last one counts.
  int32_t m_CustomIndex = -1;
};

class SDKStdDefaultPageSizeC : public SDKStdC<SDKTagAsciiC> {
 public:
  using SDKStdC::SDKStdC;
  uint16_t GetNumber() const override { return ISIS_TAG_DEFAULT_PAGE_SIZE; }
  const char* GetName() const override { return "DefaultPageSize"; }
  // Not saved with the other tags, since SetAscii writes the value to the settings itself.
  bool IsSaved() const override { return false; }
  SDKChoicePtrC GetChoices() const override;
  void SetAscii(const char* text) override;

 private:
  // The set whose page sizes were last built, starting at -1 for none. It is mutable because
  // GetChoices is const and has to update it.
  mutable int32_t m_SetSeen = -1;
};
