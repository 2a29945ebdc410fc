/*
 * Turns a colour image into a gray one of the same width, height and resolution, with one colour
 * dropped or emphasised. SetFullColorDrop must come first, since it makes the handle and fills the
 * record that FullColorDrop hands over with each image. A new setup or the destructor gives the
 * handle back.
 */
#include "virtualscan/imagelib/FullColorDrop.h"

#include "virtualscan/imagelib/PieceLines.h"

COxaFullColorDrop::COxaFullColorDrop() { m_Record.Size = sizeof m_Record; }

COxaFullColorDrop::~COxaFullColorDrop() { Release(); }

bool COxaFullColorDrop::BindFunctions() {
  m_FullColorDropFilterImage = Resolve<RorUzFullColorDropFilterImageFn>("FullColorDropFilterImage");
  m_SetFullColorDropInfo = Resolve<RorUzSetFullColorDropInfoFn>("SetFullColorDropInfo");
  m_CreateFullColorDropHandle = Resolve<RorUzCreateFullColorDropHandleFn>("CreateFullColorDropHandle");
  m_ReleaseFullColorDropHandle = Resolve<RorUzReleaseFullColorDropHandleFn>("ReleaseFullColorDropHandle");
  return m_FullColorDropFilterImage && m_SetFullColorDropInfo && m_CreateFullColorDropHandle &&
         m_ReleaseFullColorDropHandle;
}

void COxaFullColorDrop::Release() {
  if (m_Record.Handle != 0 && m_ReleaseFullColorDropHandle != nullptr) m_ReleaseFullColorDropHandle(&m_Record);
  m_Record.Handle = 0;
}

bool COxaFullColorDrop::SetFullColorDrop(const uint32_t* color, uint32_t mode, uint32_t range) {
  if (m_CreateFullColorDropHandle == nullptr || m_SetFullColorDropInfo == nullptr) return false;
  // The record is the only place the handle is kept, so the old one is released before a new one
  // overwrites it.
  Release();
  m_Record.Color = color;
  m_Record.Reserved = 0;
  m_Record.Mode = mode;
  m_Record.Count = 1;
  m_Record.Range = range;
  m_Record.Handle = m_CreateFullColorDropHandle();
  return m_Record.Handle != 0 && m_SetFullColorDropInfo(&m_Record) == kRorUzOk;
}

bool COxaFullColorDrop::FullColorDrop(COxaImageRaster& image) {
  if (m_FullColorDropFilterImage == nullptr) return false;
  if (image.GetSize() == 0) return true;
  const VSImageInfo info = image.GetImageInfo();
  VSImageInfo geometry = EmptyImageInfo();
  geometry.Width = info.Width;
  geometry.XRes = info.XRes;
  geometry.YRes = info.YRes;
  geometry.Bps = 8;
  geometry.Spp = 1;
  geometry.Order = PIXEL_ORDER;
  geometry.Sync = info.Width;
  COxaImageRaster gray;
  if (!CreateLines(gray, geometry, info.Height)) return false;
  RorUzImageInfo dst = LibraryImageInfo(gray);
  const RorUzImageInfo src = LibraryImageInfo(image);
  if (m_FullColorDropFilterImage(&dst, &src, &m_Record) != kRorUzOk) return false;
  // The caller's image changes only here, after the library has succeeded.
  return image.Attach(gray);
}
