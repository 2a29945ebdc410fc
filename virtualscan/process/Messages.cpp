#include "virtualscan/process/Messages.h"

#include <array>

namespace {

constexpr std::array<const char*, 15> kMsgNames = {
    "OXA_MSG_ABORT",      "OXA_MSG_BATCH_START", "OXA_MSG_IMAGE_START",   "OXA_MSG_IMAGE",
    "OXA_MSG_IMAGE_DONE", "OXA_MSG_NEXT_INFORMATION", "OXA_MSG_NEXT_PAGE", "OXA_MSG_BATCH_DONE",
    "OXA_MSG_ERROR",      "OXA_MSG_TAG_LONG",    "OXA_MSG_TAG_ASCII",     "OXA_MSG_TAG_RAT",
    "OXA_MSG_TAG_POINTER", "OXA_MSG_TAG_RASTER", "OXA_MSG_SEMAPHORE",
};

}  // namespace

const char* OxaMsgName(uint32_t id) { return id < kMsgNames.size() ? kMsgNames[id] : "OXA_MSG_UNKNOWN"; }

COxaSemaphoreMsg::~COxaSemaphoreMsg() {
  if (m_Semaphore) m_Semaphore->Release(1);
}

std::unique_ptr<COxaErrorMsg> MakeUnknownErrorMsg() {
  auto msg = std::make_unique<COxaErrorMsg>();
  if (!msg->GetSense().SetUnKnownError()) return nullptr;
  return msg;
}
