#pragma once
// The messages that carry a batch down the virtual scanner's pipeline: scan thread -> edit stage ->
// driver-side stage. A message is a small heap object with an id; a message with a payload owns it
// and deletes it with itself. Ownership moves with std::unique_ptr: the queue owns a message from a
// successful push to a successful pop, then the taker does.

#include <cstdint>
#include <memory>

#include "platform/sync/Semaphore.h"
#include "virtualscan/cdb/SensePage.h"

class COxaImageRaster;

enum OxaMsgId : uint32_t {
  OXA_MSG_ABORT = 0,  // always queued at the front
  OXA_MSG_BATCH_START = 1,
  OXA_MSG_IMAGE_START = 2,  // COxaImgMsg without a piece
  OXA_MSG_IMAGE = 3,        // COxaImgMsg with one image piece
  OXA_MSG_IMAGE_DONE = 4,
  OXA_MSG_NEXT_INFORMATION = 5,
  OXA_MSG_NEXT_PAGE = 6,
  OXA_MSG_BATCH_DONE = 7,
  OXA_MSG_ERROR = 8,     // COxaErrorMsg: a sense page
  OXA_MSG_TAG_LONG = 9,  // COxaTagLongMsg
  OXA_MSG_TAG_ASCII = 10,
  OXA_MSG_TAG_RAT = 11,
  OXA_MSG_TAG_POINTER = 12,  // COxaTagPtrMsg: an owned object
  OXA_MSG_TAG_RASTER = 13,
  OXA_MSG_SEMAPHORE = 14,  // COxaSemaphoreMsg: returns a page credit when destroyed
};

// Tags of OXA_MSG_TAG_LONG and OXA_MSG_TAG_POINTER.
enum OxaTagId : uint32_t {
  OXA_SCAN_SIDE = 0,                     // long: the side of the pieces that follow (0 front, 1 back)
  OXA_FILTER_OBJECT = 3,                 // pointer: the batch's filter for the edit stage
  OXA_AUTO_SIZE_RESULT = 4,              // pointer: 16-byte size page (ULX, ULY, Width, Length)
  OXA_MARGIN_RESULT = 5,                 // pointer: 16-byte margin page
  OXA_DETECT_COLOR_OR_GRAY_RESULT = 9,   // pointer: 8-byte colour-or-gray page
  OXA_DETECT_SLANT_RESULT = 10,          // pointer: 40-byte slant page
  OXA_PAPER_SIZE_RESULT = 11,            // pointer: 16-byte size page as the device measured the paper
};

class COxaMsg {
 public:
  explicit COxaMsg(uint32_t id) : m_ID(id) {}
  COxaMsg(const COxaMsg&) = delete;
  COxaMsg& operator=(const COxaMsg&) = delete;
  virtual ~COxaMsg() = default;

  virtual uint32_t GetID() const { return m_ID; }

 private:
  const uint32_t m_ID;
};

// IMAGE_START (no piece) or IMAGE (one piece).
class COxaImgMsg : public COxaMsg {
 public:
  explicit COxaImgMsg(uint32_t id);
  COxaImgMsg(uint32_t id, std::unique_ptr<COxaImageRaster> piece);
  ~COxaImgMsg() override;

  COxaImageRaster* Get() const { return m_Piece.get(); }
  std::unique_ptr<COxaImageRaster> Release();
  void Reset(std::unique_ptr<COxaImageRaster> piece);

 private:
  std::unique_ptr<COxaImageRaster> m_Piece;
};

class COxaErrorMsg : public COxaMsg {
 public:
  COxaErrorMsg() : COxaMsg(OXA_MSG_ERROR) {}

  void SetSenseData(const COxaRequestSenseData& sense) { m_Sense.SetSenseData(sense); }
  COxaRequestSenseData& GetSense() { return m_Sense; }
  const COxaRequestSenseData& GetSense() const { return m_Sense; }

 private:
  COxaRequestSenseData m_Sense;
};

// Carries one credit of the scan thread's page semaphore down the pipeline and gives it back when it
// is destroyed, wherever that happens (delivered, dropped by an abort, or left in a queue).
class COxaSemaphoreMsg : public COxaMsg {
 public:
  explicit COxaSemaphoreMsg(std::shared_ptr<platform::Semaphore> pageSemaphore)
      : COxaMsg(OXA_MSG_SEMAPHORE), m_Semaphore(std::move(pageSemaphore)) {}
  ~COxaSemaphoreMsg() override;

 private:
  std::shared_ptr<platform::Semaphore> m_Semaphore;
};

class COxaTagMsg : public COxaMsg {
 public:
  COxaTagMsg(uint32_t id, uint32_t tagID) : COxaMsg(id), m_TagID(tagID) {}

  virtual uint32_t GetTagID() const { return m_TagID; }
  virtual void SetTagID(uint32_t tagID) { m_TagID = tagID; }
  virtual uint32_t GetParam() const { return m_Param; }
  virtual void SetParam(uint32_t param) { m_Param = param; }

 private:
  uint32_t m_TagID;
  uint32_t m_Param = 0;
};

class COxaTagLongMsg : public COxaTagMsg {
 public:
  COxaTagLongMsg(uint32_t tagID, uint32_t value) : COxaTagMsg(OXA_MSG_TAG_LONG, tagID), m_Value(value) {}

  virtual void SetLong(uint32_t value) { m_Value = value; }
  virtual uint32_t GetLong() const { return m_Value; }

 private:
  uint32_t m_Value;
};

// A tag whose value is an object the message owns: a result page, or the batch's filter.
template <class T>
class COxaTagPtrMsg : public COxaTagMsg {
 public:
  COxaTagPtrMsg(uint32_t tagID, std::unique_ptr<T> payload)
      : COxaTagMsg(OXA_MSG_TAG_POINTER, tagID), m_Payload(std::move(payload)) {}

  T* Get() const { return m_Payload.get(); }
  std::unique_ptr<T> Release() { return std::move(m_Payload); }

 private:
  std::unique_ptr<T> m_Payload;
};

// A new OXA_MSG_ERROR with the sense the pipeline reports for an unexpected failure (7/01/00).
std::unique_ptr<COxaErrorMsg> MakeUnknownErrorMsg();
