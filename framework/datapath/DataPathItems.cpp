/*
 * Sorts queue items into the roles the data path stages act on, and makes the tag and data items
 * they insert. RoleOf goes by the item's type, then confirms data and long tag items with a cast
 * and splits errors by their code. The copying NewDataItem gets an empty item from the other
 * overload, then fills it and sets its size.
 */
#include "framework/datapath/DataPathItems.h"

#include <cstring>
#include <new>

#include "framework/SDKErrors.h"

namespace datapath {

ItemRole RoleOf(const SDKMsgC& item) {
  switch (item.GetType()) {
    case SDK_MSG_WINDOW_START:
      return ItemRole::kWindowStart;
    case SDK_MSG_WINDOW_DONE:
      return ItemRole::kWindowDone;
    case SDK_MSG_DATA:
      return SDKMsgAsData(&item) ? ItemRole::kData : ItemRole::kOther;
    case SDK_MSG_TAG_LONG:
      return AsTagLong(&item) ? ItemRole::kTagLong : ItemRole::kOther;
    case SDK_MSG_ERROR:
      // An error item that fails the cast has code 0 and so counts as kEnd.
      return ErrorCode(item) == ZIZ_ERR_BATCHSEP ? ItemRole::kBatchSeparator : ItemRole::kEnd;
    case SDK_MSG_SCAN_DONE:
      return ItemRole::kEnd;
    default:
      return ItemRole::kOther;
  }
}

const SDKMsgTagLongC* AsTagLong(const SDKMsgC* item) { return SDKMsgAsTagLong(item); }

int32_t ErrorCode(const SDKMsgC& item) {
  const SDKMsgErrorC* error = SDKMsgAsError(&item);
  return error ? error->GetCode() : 0;
}

std::unique_ptr<SDKMsgC> NewTagLong(int32_t tag, intptr_t value) {
  return std::make_unique<SDKMsgTagLongC>(tag, value);
}

std::unique_ptr<SDKMsgDataBaseC> NewDataItem(uint32_t capacity) {
  std::unique_ptr<SDKMsgDataBaseC> item;
  switch (capacity) {
    case 8192:
      item = std::make_unique<SDKMsgDataC<8192>>();
      break;
    case 65536:
      item = std::make_unique<SDKMsgDataC<65536>>();
      break;
    case 65550:
      item = std::make_unique<SDKMsgDataC<65550>>();
      break;
    default:
      item = SDKMsgDataVarC::Create(capacity);
      // Create reports failure with null; throwing here makes it fail as make_unique does.
      if (!item) throw std::bad_alloc();
  }
  item->SetSize(0);
  return item;
}

std::unique_ptr<SDKMsgDataBaseC> NewDataItem(const uint8_t* bytes, size_t size) {
  // Must precede the cast, which would turn a size of 2^32 into 0.
  if (size > UINT32_MAX) IsisThrow(ERR_BAD_ARGUMENT);
  std::unique_ptr<SDKMsgDataBaseC> item = NewDataItem(static_cast<uint32_t>(size));
  if (size) std::memcpy(item->GetData(), bytes, size);
  item->SetSize(static_cast<uint32_t>(size));
  return item;
}

}  // namespace datapath
