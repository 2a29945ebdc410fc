#pragma once
// The scan setting: resolution, window, sample format, sides, the device's limits from INQUIRY
// page F0, and the light-adjustment values (LED levels, gains and offsets per colour mode) that
// the scan-mode and adjustment commands carry. It lives in memory only; its field order and
// widths are kept so that it stays 600 bytes.
//
// Every use of the device's limits divides by a resolution: while the base resolutions (or the
// current resolution) are 0 - the setting not yet filled from the device, or a device in boot
// mode - those uses are refused with CSettingError instead of dividing by zero.

#include <cstdint>
#include <stdexcept>

#include "svctool/data/Message.h"

// An LED record: levels of both light rows of one side, and the YG level.
struct tagLEDRECORD {
  uint16_t Red;
  uint16_t Green;
  uint16_t Blue;
  uint16_t OppositeRed;
  uint16_t OppositeGreen;
  uint16_t OppositeBlue;
  uint8_t YG;
  uint8_t reserved;
};
static_assert(sizeof(tagLEDRECORD) == 14);

// A front and back LED record.
struct tagLEDPAIR {
  tagLEDRECORD front;
  tagLEDRECORD back;
};
static_assert(sizeof(tagLEDPAIR) == 28);

// A gain or offset group.
struct tagADJGROUP {
  uint8_t FrontAndFBRed;
  uint8_t BackAndFBBlueGrayEven;
  uint8_t FBGreenGrayOdd;
  uint8_t FrontPara1;
  uint8_t FrontPara2;
  uint8_t FrontPara3;
  uint8_t BackPara1;
  uint8_t BackPara2;
  uint8_t BackPara3;
};
static_assert(sizeof(tagADJGROUP) == 9);

// The colour modes that have their own gain and offset group and LED pair.
enum AdjGroupIndex : int {
  kGroupCurrent = 0,
  kGroupAdjusted = 1,
  kGroupGray = 2,
  kGroupRedDropout = 3,
  kGroupGreenDropout = 4,
  kGroupBlueDropout = 5,
  kGroupRedEmphasis = 6,
  kGroupEmboss = 7,
  kGroupCount = 8,
};

enum LedPairIndex : int {
  kLedAdjusted = 0,
  kLedCurrent = 1,
  kLedGray = 2,
  kLedFurther = 3,
  kLedRedDropout = 4,
  kLedGreenDropout = 5,
  kLedBlueDropout = 6,
  kLedRedEmphasis = 7,
  kLedEmboss = 8,
  kLedPairCount = 9,
};

struct tagSETTING {
  uint16_t size;  // 600 once the device was identified
  int32_t sideCode;
  int32_t duplex;
  int32_t autoSize;
  uint16_t xResolution;
  uint16_t yResolution;
  int32_t originX;
  int32_t originY;
  int32_t width;
  int32_t bytesPerLine;
  int32_t length;
  uint16_t bitsPerSample;
  uint16_t samplesPerPixel;
  int32_t composition;
  int32_t reserved1;
  int32_t reserved2;
  uint8_t filterMode;
  uint32_t windowVendorFlag;
  int32_t imprinterFlag;
  char imprintText[64];
  uint32_t imprintingOn;
  uint16_t imprintLength;
  uint32_t imprintPageFlag;
  uint8_t sourceType;  // 16 feeder, 32 flatbed
  uint16_t baseXResolution;
  uint16_t baseYResolution;
  int32_t maxWidth;   // base-resolution units
  int32_t maxLength;  // base-resolution units
  uint8_t optionByte;
  uint16_t option12;
  tagADJGROUP gain[kGroupCount];    // gain[kGroupCurrent] is setGain
  tagADJGROUP offset[kGroupCount];  // offset[kGroupCurrent] is setOffset
  int32_t colourMode;
  tagLEDPAIR led[kLedPairCount];  // led[kLedCurrent] holds setLEDFront and setLEDBack
  uint8_t dropoutFront;
  uint8_t dropoutBack;
  uint8_t emphasisFront;
  uint8_t emphasisBack;
  uint8_t thirdColourFront;
  uint8_t thirdColourBack;
  int32_t stopFlag;
  uint8_t reserved3[12];
  int32_t modeFlag2;
  int32_t modeFlag3;
  int32_t batchFlag;
};
static_assert(sizeof(tagSETTING) == 600);

inline constexpr uint16_t kSettingSize = sizeof(tagSETTING);
inline constexpr uint8_t kSourceFeeder = 16;
inline constexpr uint8_t kSourceFlatbed = 32;

// A use of the setting that needs what it does not hold yet (the device's limits, a resolution).
class CSettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CSetting : public tagSETTING {
 public:
  // Zeroed.
  CSetting();
  // A copy of another setting; zeroed when there is none.
  explicit CSetting(const CSetting* other);
  CSetting(const CSetting&) = default;
  CSetting& operator=(const CSetting&) = default;
  virtual ~CSetting() = default;

  tagADJGROUP& setGain() { return gain[kGroupCurrent]; }
  tagADJGROUP& setOffset() { return offset[kGroupCurrent]; }
  tagLEDRECORD& setLEDFront() { return led[kLedCurrent].front; }
  tagLEDRECORD& setLEDBack() { return led[kLedCurrent].back; }

  // True when the device's limits and both resolutions are there for the window arithmetic.
  bool HasLimits() const;
  // Maximum width in pixels at the x resolution / length in lines at the y resolution.
  virtual int32_t GetMaxWidth() const;
  int32_t GetMaxLength() const;
  // Bytes of a line of `width` pixels: samples x ((sides x bits x width + 15) & ~15) / 8.
  int32_t GetBytesPerLine(int32_t width) const;
  void SetWidth(int32_t pixels);
  void SetLength(int32_t lines) { length = lines; }
  // Both resolutions, then the window to the device's whole width and length at them. A zero
  // resolution or missing limits are refused and leave the setting as it was.
  void SetResolution(uint16_t x, uint16_t y);

  // The device's limits from INQUIRY page F0 (30 bytes): base x and y resolution (u16 at 5 and
  // 7), maximum width and length (u32 at 20 and 24) and the option byte (29). A shorter page is
  // refused.
  void ApplyDeviceInfo(const uint8_t* page, size_t size);

  // ---- Options and colour modes ----
  // An option message (ids 1-53) changes its field; other ids change nothing. Options 4 and 5 with
  // a negative value take the device's whole width or length and are refused (CSettingError) while
  // its limits are not known; option 6 and 7 with -1 centre the window.
  void ApplyOption(const CMessageLong& option);
  void ApplyOption(int32_t id, int32_t value);
  // The current gain group and LED pair for a colour mode (the codes of the mode table); an unknown
  // code is refused with CSettingError and changes nothing.
  void SelectColourMode(int32_t code);
  // 2 when mode flag 2 is set, else 3 when mode flag 3 is set, else 1.
  int32_t GetModeOption() const;

 private:
  static int32_t Scale(int32_t value, uint16_t resolution, uint16_t base);
};
