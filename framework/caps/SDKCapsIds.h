#pragma once
// The capability ids a model's table may hold, by what the framework does with them. The image
// types' ids lie SDK_CAP_TYPE_STEP apart (black and white, gray, colour); each resolution group
// holds its kind and fields at the SDK_RES_ offsets. A text capability is looked up under its id
// (SDKCapTextId marks it in a table).

#include <cstdint>

// Per image type.
inline constexpr int32_t SDK_CAP_TYPE_STEP = 100;
inline constexpr int32_t SDK_CAP_BW_OFFERED = 1000;
inline constexpr int32_t SDK_CAP_BW_AUTO_BRIGHTNESS = 1001;
inline constexpr int32_t SDK_CAP_BW_AUTO_CONTRAST = 1002;
inline constexpr int32_t SDK_CAP_BW_PHOTOMETRIC = 1003;
inline constexpr int32_t SDK_CAP_BW_COMPRESSIONS = 1004;  // bit 0 none, 1/2 G3, 3 G4, 4 LZW, 5 JBIG, 6 JPEG
inline constexpr int32_t SDK_CAP_BW_PREVIEW_RESOLUTION = 1007;
inline constexpr int32_t SDK_CAP_BW_PREVIEW_MODE = 1008;
inline constexpr int32_t SDK_CAP_GRAY_OFFERED = 1100;
inline constexpr int32_t SDK_CAP_GRAY_AUTO_BRIGHTNESS = 1101;
inline constexpr int32_t SDK_CAP_GRAY_AUTO_CONTRAST = 1102;
inline constexpr int32_t SDK_CAP_GRAY_PHOTOMETRIC = 1103;
inline constexpr int32_t SDK_CAP_GRAY_COMPRESSIONS = 1104;
inline constexpr int32_t SDK_CAP_GRAY_DEPTHS = 1105;  // bit n-1: n bits
inline constexpr int32_t SDK_CAP_GRAY_PREVIEW_RESOLUTION = 1107;
inline constexpr int32_t SDK_CAP_GRAY_PREVIEW_MODE = 1108;
inline constexpr int32_t SDK_CAP_COLOR_OFFERED = 1200;
inline constexpr int32_t SDK_CAP_COLOR_AUTO_BRIGHTNESS = 1201;
inline constexpr int32_t SDK_CAP_COLOR_AUTO_CONTRAST = 1202;
inline constexpr int32_t SDK_CAP_COLOR_PHOTOMETRIC = 1203;
inline constexpr int32_t SDK_CAP_COLOR_COMPRESSIONS = 1204;
inline constexpr int32_t SDK_CAP_COLOR_DEPTHS = 1205;  // bit i-1: i bits per sample
inline constexpr int32_t SDK_CAP_COLOR_PLANAR = 1206;  // bit 0 chunky as is, 0/1 chunky, 2 planar
inline constexpr int32_t SDK_CAP_COLOR_PREVIEW_RESOLUTION = 1207;
inline constexpr int32_t SDK_CAP_COLOR_PREVIEW_MODE = 1208;
inline constexpr int32_t SDK_CAP_DITHER_NAMES = 1050;  // texts at consecutive ids

// Page sizes ("name,width,length") and the scan area's limits (a measure text, then pixels).
inline constexpr int32_t SDK_CAP_DEFAULT_PAGE_SIZE = 3000;
inline constexpr int32_t SDK_CAP_PAGE_SIZES = 3001;  // texts at consecutive ids
inline constexpr int32_t SDK_CAP_MIN_WIDTH = 3100;
inline constexpr int32_t SDK_CAP_MIN_WIDTH_PIXELS = 3101;
inline constexpr int32_t SDK_CAP_MAX_WIDTH = 3102;
inline constexpr int32_t SDK_CAP_MAX_WIDTH_PIXELS = 3103;
inline constexpr int32_t SDK_CAP_MIN_LENGTH = 3104;
inline constexpr int32_t SDK_CAP_MIN_LENGTH_PIXELS = 3105;
inline constexpr int32_t SDK_CAP_MAX_LENGTH = 3106;
inline constexpr int32_t SDK_CAP_MAX_LENGTH_PIXELS = 3107;
inline constexpr int32_t SDK_CAP_IMAGE_LIMIT_X_PIXELS = 3108;
inline constexpr int32_t SDK_CAP_IMAGE_LIMIT_Y_PIXELS = 3109;
inline constexpr int32_t SDK_CAP_START_ALIGN_X = 3200;
inline constexpr int32_t SDK_CAP_EXTENT_ALIGN_X = 3201;
inline constexpr int32_t SDK_CAP_START_ALIGN_Y = 3202;
inline constexpr int32_t SDK_CAP_EXTENT_ALIGN_Y = 3203;
inline constexpr int32_t SDK_CAP_LINE_ALIGNMENT = 3300;  // bytes
inline constexpr int32_t SDK_CAP_FILL_ORDER = 3301;

// Brightness and contrast.
inline constexpr int32_t SDK_CAP_BRIGHTNESS_MAXIMUM = 4000;
inline constexpr int32_t SDK_CAP_BRIGHTNESS_PRESET_MINUS2 = 4001;
inline constexpr int32_t SDK_CAP_BRIGHTNESS_PRESET_MINUS1 = 4002;  // also the default
inline constexpr int32_t SDK_CAP_BRIGHTNESS_PRESET_0 = 4003;
inline constexpr int32_t SDK_CAP_AUTO_BRIGHTNESS = 4005;
inline constexpr int32_t SDK_CAP_CONTRAST_MAXIMUM = 4100;
inline constexpr int32_t SDK_CAP_AUTO_CONTRAST = 4101;

// Resolution groups: X, then Y, for black and white, gray and colour.
inline constexpr int32_t SDK_CAP_XRES_BW = 5000;
inline constexpr int32_t SDK_CAP_XRES_GRAY = 6000;
inline constexpr int32_t SDK_CAP_XRES_COLOR = 7000;
inline constexpr int32_t SDK_CAP_YRES_BW = 8000;
inline constexpr int32_t SDK_CAP_YRES_GRAY = 9000;
inline constexpr int32_t SDK_CAP_YRES_COLOR = 10000;
inline constexpr int32_t SDK_CAP_RES_GROUP_STEP = 1000;
inline constexpr int32_t SDK_RES_KIND = 0;  // SDKResolutionSetC::Kind
inline constexpr int32_t SDK_RES_MINIMUM = 1;
inline constexpr int32_t SDK_RES_MAXIMUM = 2;
inline constexpr int32_t SDK_RES_STEP = 3;
inline constexpr int32_t SDK_RES_DEFAULT = 4;
inline constexpr int32_t SDK_RES_LIST = 10;  // list values at consecutive ids, ended by a 0

// The scan engine's queue, sources and feeding.
inline constexpr int32_t SDK_CAP_PAGES_AHEAD = 11000;
inline constexpr int32_t SDK_CAP_BYTE_LIMIT_KB = 11001;  // 0: no limit
inline constexpr int32_t SDK_CAP_SOURCES = 11100;
inline constexpr int32_t SDK_CAP_MAX_PAGES = 11101;
inline constexpr int32_t SDK_CAP_MANUAL_TIMEOUT_MINIMUM = 11102;
inline constexpr int32_t SDK_CAP_MANUAL_TIMEOUT_MAXIMUM = 11103;
inline constexpr int32_t SDK_CAP_MANUAL_TIMEOUT_DEFAULT = 11104;
inline constexpr int32_t SDK_CAP_ORIENTATION_EXTENT = 11105;

// The device: identity, matching and time-outs (milliseconds).
inline constexpr int32_t SDK_CAP_INQUIRY_LENGTH = 12000;
inline constexpr int32_t SDK_CAP_INQUIRY_DATA = 12001;  // hex text
inline constexpr int32_t SDK_CAP_INQUIRY_MASK = 12002;  // one character per byte, "1" compares
inline constexpr int32_t SDK_CAP_MATCH_TIMEOUT = 12003;
inline constexpr int32_t SDK_CAP_COMMAND_TIMEOUT = 12004;

// Orientation, image processing, palettes.
inline constexpr int32_t SDK_CAP_ENGINE_ONLY = 12050;
inline constexpr int32_t SDK_CAP_ORIENTATION_OFFERED = 13000;
inline constexpr int32_t SDK_CAP_ROTATION_KIND = 13001;
inline constexpr int32_t SDK_CAP_OFFSET_RULE = 13002;
inline constexpr int32_t SDK_CAP_IMAGE_PROCESSING = 13100;
inline constexpr int32_t SDK_CAP_ENGINE_VARIANT = 13150;
inline constexpr int32_t SDK_CAP_IMAGE_PROCESSING_VARIANT = 13200;
inline constexpr int32_t SDK_CAP_PALETTE_OPTIONS = 13300;  // bit 0 palette modes, bit 1 optimized
inline constexpr int32_t SDK_CAP_GRAY4_THROUGH_8 = 13500;
inline constexpr int32_t SDK_CAP_JPEG_REPAIR = 15001;

// The maker and the help settings of the kit.
inline constexpr int32_t SDK_CAP_MAKER_NUMBER = 14000;
inline constexpr int32_t SDK_CAP_MAKER_NAME = 14001;
inline constexpr int32_t SDK_CAP_HELP_FLAGS = 14010;
inline constexpr int32_t SDK_CAP_HELP_FILE = 14011;
