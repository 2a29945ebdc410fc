#pragma once
// Error codes of the driver framework. Inside the libraries a code travels as a thrown int;
// every exported function turns it into its result.

#include <cstdint>

enum : int32_t {
  ZIZ_ERR_NOPAGE = -4401,          // the feeder is empty; ends a batch normally
  ERR_NO_EXTENDED_ERROR = -4403,
  ERR_QUEUE_TIMEOUT = -4410,       // a wait on a queue's byte budget failed
  ZIZ_ERR_SOFTWARE = -4433,        // an unexpected item or state during a scan
  ZIZ_ERR_BATCHSEP = -4464,        // a batch (job) separator
  ZIZ_ERR_NOMEM = -4500,
  ERR_BAD_ARGUMENT = -4501,        // no such value, bad argument
  ERR_TAG_NOT_FOUND = -4502,
  ERR_FILE_MISSING = -4510,
  ERR_WRITE_FAILED = -4512,
  ZIZ_ERR_NOTFOUND = -4514,
  ZIZ_ERR_OPEN = -4515,
  ERR_SEEK_FAILED = -4517,
  ZIZ_ERR_ENDZONE = -4522,         // the end of a page's data
  ZIZ_ERR_UNKNOWN = -4523,
  ZIZ_ERR_CANCEL = -4526,
  ERR_NO_DEVICE = -4536,           // no model matched, or the device did not connect
  ZIZ_ERR_DRIVERBUSY = -4539,
  ERR_READ_PAST_END = -4546,
  ERR_RESTRICTED = -4587,          // a message arrived in the restricted instance state
  ERR_DEVICE_REFCOUNT = -4629,
  ERR_DEVICE_LOCK = -4630,
  ERR_SHORT_READ = -4700,          // end of page data
  ERR_LIBRARY_MISSING = -4702,
  ERR_EXPORT_MISSING = -4703,
};
