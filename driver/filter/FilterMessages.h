#pragma once
// How the filter thread reads the items of the scan queue: the tests of the items it treats
// specially, and the taking of image tags into the page's TIP.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/Tip.h"
#include "framework/queue/SDKMsgC.h"

enum : int32_t {
  kTagJobSepDetected = 1448,
  kTagExtInfo = 2157,
  kTagMultiScanList = 2159,
  kTagBatchPartition = 2180,
  kTagDetectedWidth = 1835,
  kTagDetectedLength = 1836,
  kTagCompression = 259,
};

// The value of a long tag item with that number, or nothing.
bool IsLongTag(const SDKMsgC* item, int32_t tag);
bool IsLongTagSet(const SDKMsgC* item, int32_t tag);
inline bool IsJobSepDetected(const SDKMsgC* item) { return IsLongTagSet(item, kTagJobSepDetected); }
inline bool IsProcessThisPage(const SDKMsgC* item) { return IsLongTagSet(item, INTERNAL_TAG_PROCESS_THIS_PAGE); }
// An error other than a batch separator, or the scan done.
bool IsEndOfStack(const SDKMsgC* item);
inline bool IsDataMsg(const SDKMsgC* item) { return item && item->GetType() == SDK_MSG_DATA; }
inline bool IsWindowStart(const SDKMsgC* item) { return item && item->GetType() == SDK_MSG_WINDOW_START; }
inline bool IsWindowDone(const SDKMsgC* item) { return item && item->GetType() == SDK_MSG_WINDOW_DONE; }
inline bool IsNextPage(const SDKMsgC* item) { return item && item->GetType() == SDK_MSG_NEXTPAGE; }

// Takes a long tag, or the rational tags 282, 283, 2160 and 2161, into the TIP. A record that
// travels with its item (a deskew record) is handed over to the TIP. Text tags, errors and every
// other item are not taken.
TipTake AbsorbTag(SDKMsgC& item, CTIP& tip);
