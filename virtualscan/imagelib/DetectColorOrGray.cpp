/*
 * Asks the library whether a page holds colour, in steps that share one record. Init starts the
 * page, then Piece and Last feed it in parts or Complete feeds it whole, and the answer is read
 * from the record. Every step goes through Call, which sets the phase that tells the library what
 * to do.
 */
#include "virtualscan/imagelib/DetectColorOrGray.h"

#include "virtualscan/log/COxaLog.h"


COxaDetectColorOrGray::COxaDetectColorOrGray() { m_Record.Size = sizeof m_Record; }

COxaDetectColorOrGray::~COxaDetectColorOrGray() {
  // Only a session the library has opened has a handle to release.
  if (m_Record.Handle != 0) Call(nullptr, kColorRelease);
}

bool COxaDetectColorOrGray::BindFunctions() {
  m_IsColorImage = Resolve<RorUzIsColorImageFn>("IsColorImage");
  return m_IsColorImage != nullptr;
}

bool COxaDetectColorOrGray::Call(COxaImageRaster* image, uint32_t phase) {
  if (m_IsColorImage == nullptr) return false;
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  if (image != nullptr) info = LibraryImageInfo(*image);
  m_Record.Phase = phase;
  // Start and release carry no image, and the library gets a null pointer for them.
  const int32_t result = m_IsColorImage(image != nullptr ? &info : nullptr, &m_Record);
  if (result != kRorUzOk) Log().Write("IsColorImage failed, phase = %u, error = %d", phase, result);
  // Cleared even when the release failed, so that no later step uses the old session.
  if (phase == kColorRelease) m_Record.Handle = 0;
  return result == kRorUzOk;
}

bool COxaDetectColorOrGray::Init(uint32_t width, uint32_t length, uint32_t xres, uint32_t yres) {
  // Binds at the first page; later pages reuse the function.
  if (m_IsColorImage == nullptr && !Initialize()) return false;
  m_Record.Width = width;
  m_Record.Length = length;
  m_Record.XRes = xres;
  m_Record.YRes = yres;
  m_Record.Word320 = 1;
  m_Record.Word332 = 0;
  return Call(nullptr, kColorStart);
}

void COxaDetectColorOrGray::SetThresholdLevels(uint32_t level1, uint32_t level2) {
  m_Record.ThresholdMode = kColorThresholdLevels;
  m_Record.Level1 = level1;
  m_Record.Level2 = level2;
}

bool COxaDetectColorOrGray::Piece(COxaImageRaster& piece) { return Call(&piece, kColorPiece); }

bool COxaDetectColorOrGray::Complete(COxaImageRaster& image) { return Call(&image, kColorWholePage); }

bool COxaDetectColorOrGray::Last(COxaImageRaster& piece) {
  if (!Call(&piece, kColorLast)) return false;
  Log().Write("COxaDetectColorOrGray::Last result=this image is (%s)!!, color lines =%d", IsColor() ? "Color" : "Gray",
              static_cast<int>(m_Record.ColorLines));
  return true;
}
