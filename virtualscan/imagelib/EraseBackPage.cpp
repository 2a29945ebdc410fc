/*
 * Cleans each piece where it lies, with one record set by the constructor and Init; Init must
 * succeed before Erase can work.
 */
#include "virtualscan/imagelib/EraseBackPage.h"

#include "virtualscan/log/COxaLog.h"

COxaEraseBackPage::COxaEraseBackPage(uint32_t size, uint32_t setting, uint32_t level) {
  m_Record.Size = size;
  m_Record.Setting = setting;
  m_Record.Level = level;
}

bool COxaEraseBackPage::BindFunctions() {
  m_EraseBackPage = Resolve<RorUzEraseBackPageFn>("EraseBackPage");
  return m_EraseBackPage != nullptr;
}

bool COxaEraseBackPage::Init(uint32_t setting) {
  COxaLog::GetInstance()->Write("COxaEraseBackPage::Init(%d)", static_cast<int>(setting));
  if (!Initialize()) return false;
  // Taken over only once the library is bound, so a failed Init keeps the former setting.
  m_Record.Setting = setting;
  return true;
}

bool COxaEraseBackPage::Erase(COxaImageRaster& image) {
  if (m_EraseBackPage == nullptr) return false;
  if (image.GetSize() == 0) return true;
  RorUzImageInfo dst = LibraryImageInfo(image);
  const RorUzImageInfo src = dst;
  // Here a nonzero result means success.
  return m_EraseBackPage(&dst, &src, &m_Record) != 0;
}
