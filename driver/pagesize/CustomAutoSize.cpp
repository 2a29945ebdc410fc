// The page-size dialog's measuring button: one sheet is fed with automatic size on, at the quickest
// settings, and the device's measurement of that sheet gives the custom width and length. Every
// setting is put back afterwards.
#include <array>
#include <cstdint>
#include <utility>

#include "driver/core/DriverMembersC.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKExport.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"

namespace customautosize {

constexpr uint16_t kAutoSize = 1403;

class Messages {
 public:
  explicit Messages(OxaDriverC& driver) : m_Driver(driver), m_Block(driver.GetInstanceBlock()) {}
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return m_Driver.HandleMessage(m_Block, message, arg1, arg2);
  }
  int32_t Long(uint16_t tag) {
    int32_t value = 0;
    return Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), reinterpret_cast<intptr_t>(&value)) < 0 ? 0 : value;
  }
  void SetLong(uint16_t tag, int32_t value) { Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag), value); }
  void SetFirstLong(uint16_t tag) {
    int32_t first = 0;
    if (Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, 0), reinterpret_cast<intptr_t>(&first)) >= 0) SetLong(tag, first);
  }
  // The lowest resolution in every window.
  void SetFirstRatEverywhere(uint16_t tag) {
    IsisRational first{0, 1};
    if (Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(tag, 0), reinterpret_cast<intptr_t>(&first)) < 0) return;
    if (SDKTagBaseC* t = m_Driver.FindTag(tag)) t->SetAllRat(SDKRatC(first.numerator, first.denominator));
  }

 private:
  OxaDriverC& m_Driver;
  SDKInstanceBlock* m_Block;
};

// The sheet's width and length in inches; the error code when none was measured.
int32_t MeasureSheet(OxaDriverC& driver, SDKRatC* width, SDKRatC* length) {
  Messages m(driver);
  m.SetFirstLong(ISIS_TAG_SAMPLES_PER_PIXEL);
  m.SetFirstLong(ISIS_TAG_BITS_PER_SAMPLE);
  m.SetFirstRatEverywhere(ISIS_TAG_XRESOLUTION);
  m.SetFirstRatEverywhere(ISIS_TAG_YRESOLUTION);
  m.SetLong(ISIS_TAG_SCAN_AHEAD, 0);
  m.SetLong(kAutoSize, 1);
  m.SetLong(ISIS_TAG_SCAN_TYPE, 0);
  // A setting the device cannot measure with is no measurement.
  if (m.Long(kAutoSize) != 1) return ERR_BAD_ARGUMENT;
  int32_t result = m.Send(ZIZ_DRV_SPAGE);
  if (result < 0) {
    m.Send(ZIZ_DRV_SCANAHEADCLEAR);
    return IsisErrorCode(result);
  }
  // The page's data is read to its end: the device has then measured the whole sheet.
  std::array<uint8_t, 16384> chunk;
  for (;;) {
    const int32_t n = m.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), reinterpret_cast<intptr_t>(chunk.data()));
    if (n <= 0) {
      result = n;
      break;
    }
  }
  // Ending the batch joins the scan thread: the measurement is read after it.
  m.Send(ZIZ_DRV_SCANAHEADCLEAR);
  if (result < 0 && IsisErrorCode(result) != ZIZ_ERR_ENDZONE) return IsisErrorCode(result);
  const DetectedSizeC& detected = driver.Members()->m_LastDetectedSize;
  if (!detected.Valid || detected.Width <= SDKRatC(0) || detected.Length <= SDKRatC(0)) return ERR_BAD_ARGUMENT;
  *width = detected.Width;
  *length = detected.Length;
  return 0;
}

int32_t CustomAutoSize(SDKDriverBaseC* base, platform::ui::HWND) {
  WriteTraceLog("SDKCustomAutoSize");
  OxaDriverC& driver = *static_cast<OxaDriverC*>(base);
  driver.TagSaveValue(0);
  SDKRatC width, length;
  int32_t result = 0;
  try {
    result = MeasureSheet(driver, &width, &length);
  } catch (int code) {
    result = IsisErrorCode(driver.ErrorResult(code));
  }
  driver.TagRestoreValue(0);
  if (result != 0) return result;
  for (const auto& [name, value] : {std::pair{"CustomPageWidthInch", width}, std::pair{"CustomPageLengthInch", length}}) {
    if (SDKTagBaseC* tag = driver.FindTagByName(name)) tag->SetAllRat(value);
  }
  return 0;
}

}  // namespace customautosize

// The settings dialogs' push-function controls and applications call it by name; the second
// argument is not read.
SDK_EXPORT int32_t SDKCustomAutoSize(SDKDriverBaseC* driver, platform::ui::HWND window) {
  return driver ? customautosize::CustomAutoSize(driver, window) : ERR_BAD_ARGUMENT;
}

void M470RegisterCustomAutoSize() {
  SDKRegisterNamedHook("SDKCustomAutoSize", &SDKCustomAutoSize);
  SDKRegisterNamedHook("_SDKCustomAutoSize@8", &SDKCustomAutoSize);
}
