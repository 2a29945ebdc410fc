/*
 * Holds the message code that needs complete types: returning a page credit on destruction, owning
 * and handing over image pieces, and building the unknown-error message.
 */
#include "virtualscan/process/Messages.h"

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"

COxaSemaphoreMsg::~COxaSemaphoreMsg() {
  if (!m_Semaphore) return;
  m_Semaphore->Release(1);
  if (COxaLog* log = COxaLog::GetInstance()) log->Write("ScanPage close handle end(semaphore)");
}

COxaImgMsg::COxaImgMsg(uint32_t id) : COxaMsg(id) {}

COxaImgMsg::COxaImgMsg(uint32_t id, std::unique_ptr<COxaImageRaster> piece)
    : COxaMsg(id), m_Piece(std::move(piece)) {}

// Defined here because deleting the piece needs the complete COxaImageRaster, which the header
// only declares.
COxaImgMsg::~COxaImgMsg() = default;

std::unique_ptr<COxaImageRaster> COxaImgMsg::Release() { return std::move(m_Piece); }

void COxaImgMsg::Reset(std::unique_ptr<COxaImageRaster> piece) { m_Piece = std::move(piece); }

std::unique_ptr<COxaErrorMsg> MakeUnknownErrorMsg() {
  auto msg = std::make_unique<COxaErrorMsg>();
  if (!msg->GetSense().SetUnKnownError()) return nullptr;
  return msg;
}
