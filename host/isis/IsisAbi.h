#pragma once
// The interface between an ISIS application (through the runtime) and a driver module.
// Arguments are pointer-width: a pointer never passes through 32 bits.

#include <cstddef>
#include <cstdint>

extern "C" {
// A module's message function: DivOrod of a driver, or the next module of the pipe.
typedef int32_t (*IsisMessageFunc)(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);

// The status callback an application registers with ZIZ_DRV_STATUS_CALLBACK (argument 1: the
// callback, argument 2: its user value). The driver calls it with (1, 0, user) when it is
// registered, (2, 0, user) when it is replaced or the driver ends. A negative answer to the start
// call refuses the registration.
typedef int32_t (*IsisStatusCallback)(int32_t event, intptr_t argument, intptr_t user);
}

// The link record of the ISIS pipe: {message function, reserved, instance, reserved}. Calling
// messageFunc(instance, ...) sends a message to the module the record links to.
struct SDKPipeLink {
  IsisMessageFunc messageFunc;
  intptr_t reserved1;
  void* instance;
  intptr_t reserved3;
};

// ---- Error results ----------------------------------------------------------------------------
// Error codes are negative 16-bit numbers. A module answers a failed message with its error
// result: the code in the high 16 bits and the module's id (ZIZ_DRV_SET_ERROR) in the low 16 bits.
// A plain code (all bits of the high half set) carries no module id.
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

// Whether an error value carries a module id (its high half is not all ones).
constexpr bool IsisHasModuleId(int32_t value) { return (static_cast<uint32_t>(value) >> 16) != 0xFFFFu; }
// The code of an error value, plain or with a module id, sign-extended from 16 bits.
constexpr int32_t IsisErrorCode(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return static_cast<int16_t>(IsisHasModuleId(value) ? bits >> 16 : bits);
}
// The module id of an error value; 0 for a plain code.
constexpr uint16_t IsisErrorModule(int32_t value) {
  return IsisHasModuleId(value) ? static_cast<uint16_t>(value) : uint16_t{0};
}
// The error result of a code for a module: (code << 16) | module id, whatever the id, 0 included.
// A value that already carries a module id stays as it is.
constexpr int32_t IsisErrorResult(int32_t code, uint16_t moduleId) {
  if (IsisHasModuleId(code)) return code;
  return static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | moduleId);
}

// Argument 1 of a tag or choice message: the tag number in the low half; the window index,
// buffer size or entry number in the high half.
constexpr intptr_t IsisTagArgument(uint16_t number, uint16_t high = 0) {
  return static_cast<intptr_t>((static_cast<uint32_t>(high) << 16) | number);
}

// The byte count that argument 1 of ZIZ_DRV_DATA asks for: all of it, not its low half, so that a
// buffer of 64 KiB or more is filled. One answer reports at most INT32_MAX bytes, so a larger
// request is served that far; -1 for a negative count.
constexpr int32_t IsisDataLength(intptr_t arg1) {
  if (arg1 < 0) return -1;
  return arg1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(arg1);
}

// The buffer that ZIZ_DRV_GET_STRING fills: at least this many bytes.
inline constexpr std::size_t ISIS_STRING_SIZE = 128;

// A rational value in argument 2 of the rational tag and choice messages.
struct IsisRational {
  int32_t numerator;
  int32_t denominator;
};

// Status callback events.
enum : int32_t {
  ISIS_STATUS_START = 1,
  ISIS_STATUS_END = 2,
};

// ---- Messages ---------------------------------------------------------------------------------
// The message id is the low 16 bits of the message argument. Tag and choice messages carry the
// tag number in the low 16 bits of argument 1 and a value index (or a text length) in its high 16
// bits; argument 2 points to the value or the buffer.
enum : uint32_t {
  // Driver messages.
  ZIZ_DRV_PERMS = 260,            // argument 1: a text that becomes the ScannerID tag's text
  ZIZ_DRV_SETNEXT = 272,          // argument 1: the next module's link record, or null to clear it
  ZIZ_DRV_GETNEXT = 274,          // argument 2: receives the current next-module record
  ZIZ_DRV_SET_DIALOG = 288,       // the settings dialog
  ZIZ_DRV_ABOUT_DIALOG = 289,     // the about dialog
  ZIZ_DRV_CONFIGURE = 290,        // the device selection dialog
  ZIZ_DRV_SET_MORE = 291,         // the "more" settings dialog
  ZIZ_DRV_AREA_DIALOG = 292,      // the scan area dialog
  ZIZ_DRV_EXTENDED_DIALOG = 293,  // the extended settings dialog; answers the dialog's result
  ZIZ_DRV_STATUS_CALLBACK = 294,  // argument 1: IsisStatusCallback or null; argument 2: its user value
  ZIZ_DRV_WIA_DIALOG = 297,       // answers the dialog's result
  ZIZ_DRV_SET_ERROR = 512,        // argument 1, low 16 bits: the module's id in error results
  ZIZ_DRV_GET_STRING = 544,       // argument 1: an error value; argument 2: a buffer of 128 bytes
  ZIZ_DRV_MODULE_INSTANCE = 545,  // the module's instance handle into the first field of argument 2
  ZIZ_DRV_GET_EXTENDED_ERROR_LENGTH = 549,
  ZIZ_DRV_GET_EXTENDED_ERROR = 550,  // argument 1: the error value; argument 2: the buffer

  // Tag messages. Argument 2 receives what a get message answers: int32 unless noted.
  ZIZ_TAG_GET_LONG = 784,         // tag 0: the number of the numbered tag at the index
  ZIZ_TAG_GET_RATIONAL = 785,     // IsisRational
  ZIZ_TAG_GET_ASCII = 786,        // the text; the buffer's size in the high half of argument 1
  ZIZ_TAG_GET_LENGTH = 788,       // values, or text length + 1; tag 0: the count of numbered tags
  ZIZ_TAG_GET_TWAIN_CAP = 789,
  ZIZ_TAG_SET_ASCII = 800,        // argument 2: the text
  ZIZ_TAG_SET_LONG = 801,         // argument 2: the value itself
  ZIZ_TAG_SET_RATIONAL = 802,     // argument 2: IsisRational
  ZIZ_TAG_SET_LENGTH = 803,       // argument 2: the count itself
  ZIZ_TAG_GET_LONG_DEF = 816,
  ZIZ_TAG_GET_RATIONAL_DEF = 817, // IsisRational
  ZIZ_TAG_GET_ASCII_DEF = 818,    // as ZIZ_TAG_GET_ASCII
  ZIZ_TAG_GET_LENGTH_DEF = 819,
  ZIZ_TAG_SET_DEFAULT = 832,      // tag 0: every tag
  ZIZ_TAG_GET_FLAGS = 833,        // never answered by the driver: passed down the pipe
  ZIZ_TAG_GET_TYPE = 834,         // int16: the TIFF type code
  ZIZ_TAG_SAVE_VALUE = 835,       // tag 0: every tag
  ZIZ_TAG_FLUSH_VALUE = 836,
  ZIZ_TAG_RESTORE_VALUE = 837,
  ZIZ_TAG_SAVE_FILE = 838,        // argument 1: section or null; argument 2: file or null
  ZIZ_TAG_RESTORE_FILE = 839,
  ZIZ_TAG_SAVE_FILEEX = 840,      // argument 1: SDKTagFileWriteFunc; argument 2: its user value
  ZIZ_TAG_RESTORE_FILEEX = 841,   // argument 1: SDKTagFileReadFunc; argument 2: its user value
  ZIZ_TAG_MSG_866 = 866,          // int16 for the tag number (the sub-tags of the format tags)
  ZIZ_TAG_MSG_867 = 867,          // int16 for the tag number and index

  // Choice messages; the high half of argument 1 is the entry (0xFFFF first, 0xFFFE last,
  // 0xFFFD the step of a range).
  ZIZ_CHOICE_GET_COUNT = 1040,    // int16
  ZIZ_CHOICE_GET_LONG = 1041,
  ZIZ_CHOICE_GET_RATIONAL = 1042, // IsisRational
  ZIZ_CHOICE_GET_ASCII = 1043,    // the text; the buffer holds what ZIZ_CHOICE_GET_ASCII_LEN answers
  ZIZ_CHOICE_GET_ASCII_LEN = 1044,  // int16: text length + 1
  ZIZ_CHOICE_GET_FLAGS = 1045,    // uint32
  ZIZ_CHOICE_MODIFY_LONG = 1060,      // high half of argument 1: the operation; argument 2: the value
  ZIZ_CHOICE_MODIFY_RATIONAL = 1061,  // argument 2: IsisRational
  ZIZ_CHOICE_MODIFY_ASCII = 1062,     // argument 2: the text

  // Pipe levels: N (next) opens a level, S (start) reaches the module, E (end) closes it.
  ZIZ_DRV_NDRIVER = 1296,    // argument 2: the caller's link record; word 2 receives the instance
  ZIZ_DRV_NSTACK = 1297,
  ZIZ_DRV_NPAGE = 1298,
  ZIZ_DRV_NZONE = 1299,
  ZIZ_DRV_SDRIVER = 1312,
  ZIZ_DRV_SSTACK = 1313,
  ZIZ_DRV_SPAGE = 1314,
  ZIZ_DRV_SZONE = 1315,
  ZIZ_DRV_EDRIVER = 1328,
  ZIZ_DRV_ESTACK = 1329,
  ZIZ_DRV_EPAGE = 1330,
  ZIZ_DRV_EZONE = 1331,
  ZIZ_DRV_EXTRADRIVER = 1344,
  ZIZ_DRV_EXTRASTACK = 1345,
  ZIZ_DRV_EXTRAPAGE = 1346,
  ZIZ_DRV_EXTRAZONE = 1347,

  // Data and scanning.
  ZIZ_DRV_NDATA = 1536,
  ZIZ_DRV_SDATA = 1537,
  ZIZ_DRV_DATA = 1538,       // argument 1: the length (IsisDataLength); argument 2: the buffer
  ZIZ_DRV_FORWARD = 1539,
  ZIZ_DRV_STACK = 1540,      // argument 2: an int32 that receives the feeder state (0, 1, 2)
  ZIZ_DRV_SCANAHEADCLEAR = 1542,
  ZIZ_DRV_SENDGAMMA = 1543,
  ZIZ_DRV_SENDDITHER = 1544,
  ZIZ_DRV_READGAMMAFILE = 1545,
  ZIZ_DRV_READDITHERFILE = 1546,
  ZIZ_DRV_GET_COUNTERS = 1622,
  ZIZ_DRV_SET_COUNTERS = 1623,
  ZIZ_DRV_NETWORK_RESPOND = 1640,
  ZIZ_DRV_NETWORK_OPEN = 1641,
  ZIZ_DRV_MESSAGE_1642 = 1642,
  ZIZ_DRV_NETWORK_OPENDIALOG = 1643,
  ZIZ_DRV_NETWORK_1644 = 1644,
  ZIZ_DRV_NETWORK_1645 = 1645,
  ZIZ_DRV_NETWORK_1646 = 1646,
  ZIZ_DRV_NETWORK_1647 = 1647,
  ZIZ_DRV_SAVE_PRESET = 1648,
  ZIZ_DRV_DELETE_PRESET = 1649,
  ZIZ_DRV_IMPORT_PRESET = 1650,
};

// The operations of the choice modification messages (high half of argument 1).
enum : uint32_t {
  ZIZ_MODIFY_ADD_EXCLUDED = 1,
  ZIZ_MODIFY_REMOVE_EXCLUDED = 2,
  ZIZ_MODIFY_CLEAR_EXCLUDED = 3,
  ZIZ_MODIFY_ADD_INCLUDED = 4,
  ZIZ_MODIFY_REMOVE_INCLUDED = 5,
  ZIZ_MODIFY_CLEAR_INCLUDED = 6,
};

// Choice set flags (ZIZ_CHOICE_GET_FLAGS).
enum : uint32_t {
  ZIZ_CHOICE_RANGE = 0x20000,
  ZIZ_CHOICE_LIST = 0x40000,
  ZIZ_CHOICE_ANY = 0x80000,
};

// The callbacks of ZIZ_TAG_SAVE_FILEEX and ZIZ_TAG_RESTORE_FILEEX, called with the instance as
// context and the application's user value. The write callback takes one key and its value text;
// the read callback places the key's value (or `def`) into the buffer, at most size - 1
// characters and a terminator, and answers the characters placed. A negative answer of either is
// an error code that ends the operation.
using SDKTagFileWriteFunc = int32_t (*)(void* context, const char* key, const char* value, intptr_t user);
using SDKTagFileReadFunc = int32_t (*)(void* context, const char* key, const char* def, char* buffer,
                                       int32_t size, intptr_t user);

// ---- Tag numbers the framework itself knows ---------------------------------------------------
enum : uint16_t {
  ISIS_TAG_IMAGE_WIDTH = 256,
  ISIS_TAG_IMAGE_LENGTH = 257,
  ISIS_TAG_BITS_PER_SAMPLE = 258,
  ISIS_TAG_COMPRESSION = 259,
  ISIS_TAG_PHOTOMETRIC = 262,
  ISIS_TAG_FILL_ORDER = 266,
  ISIS_TAG_SCAN_ORIENTATION = 275,
  ISIS_TAG_DATA_ORIENTATION = 276,
  ISIS_TAG_SAMPLES_PER_PIXEL = 277,
  ISIS_TAG_XRESOLUTION = 282,
  ISIS_TAG_YRESOLUTION = 283,
  ISIS_TAG_PLANAR_CONFIGURATION = 284,
  ISIS_TAG_XPOSITION = 286,
  ISIS_TAG_YPOSITION = 287,
  ISIS_TAG_GROUP3_OPTIONS = 292,
  ISIS_TAG_UNITS = 296,
  ISIS_TAG_COLOR_MAP = 320,
  ISIS_TAG_DITHER = 1280,
  ISIS_TAG_CONTRAST = 1281,
  ISIS_TAG_BRIGHTNESS = 1282,
  ISIS_TAG_FEEDER = 1283,
  ISIS_TAG_MAX_PAGES = 1284,
  ISIS_TAG_MAX_TIME = 1285,
  ISIS_TAG_BUFSIZE = 1287,
  ISIS_TAG_BELL = 1288,
  ISIS_TAG_SCANNER_ID = 1290,
  ISIS_TAG_KFACTOR = 1292,
  ISIS_TAG_SCAN_AHEAD = 1293,
  ISIS_TAG_PAGE_SIZE = 1294,
  ISIS_TAG_MORE_SETTINGS = 1298,
  ISIS_TAG_YIELD_PROC = 1299,
  ISIS_TAG_SCAN_TYPE = 1300,
  ISIS_TAG_SCAN_AHEAD_PAGES = 1301,
  ISIS_TAG_SCAN_AHEAD_MAX_PAGES = 1404,
  ISIS_TAG_DETECT_JOB_SEP = 1447,
  ISIS_TAG_JOB_SEP_DETECTED = 1448,
  ISIS_TAG_CONFIGURATIONS = 1536,
  ISIS_TAG_CONFIG_1 = 1537,
  ISIS_TAG_DEFAULT_PAGE_SIZE = 1538,
  ISIS_TAG_EXTENDED_DIALOG = 1680,
  ISIS_TAG_PREVIEW_CALLBACK = 1681,
  ISIS_TAG_WINDOW = 1690,
  ISIS_TAG_MANUAL_TIMEOUT = 1702,
  ISIS_TAG_WINDOW_COUNT_BACK = 1707,
  ISIS_TAG_WINDOW_COUNT_FRONT = 1708,
  ISIS_TAG_SUB_WINDOW = 1709,
  ISIS_TAG_SUB_WINDOW_COUNT = 1711,
  ISIS_TAG_NOT_FORWARDED_FIRST = 1792,  // sets of tags 1792 ... 1898 stay in the driver
  ISIS_TAG_NOT_FORWARDED_LAST = 1898,
  ISIS_TAG_COLOR_REDUCT_METHOD = 4159,
  ISIS_TAG_NOPAGE_TIMEOUT = 5361,
  ISIS_TAG_TWAIN_SCAN_MODE = 5363,
  ISIS_TAG_MODE_LIMIT = 5371,
  ISIS_TAG_PREVIEW_RESOLUTION = 5373,
  ISIS_TAG_USE_OLD_AFFECTS = 5374,
  ISIS_TAG_IMAGE_PROCESSING_SWITCH = 5409,
  ISIS_TAG_PREVIEW_MODE = 5411,
  ISIS_TAG_SCAN_BITS_PER_PIXEL = 5412,
  ISIS_TAG_DISABLE_TIMER = 5632,
  ISIS_TAG_COUNTERS_MODE = 5777,
};
