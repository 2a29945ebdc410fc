// The M-470's capability table, set 470, in the order the model's table has always had.
#include "driver/caps/CapsTableM470.h"

#include <iterator>

namespace {

// Entries of the model's table that nothing reads; kept so that the table stays the model's.
constexpr int32_t kUnreadAlignmentWord = 3302;
// Id of the row that closes the brightness group with value 0. The row still counts among the 138
// capabilities that the static_assert below demands, so dropping it stops the build unless the
// number there changes as well. The same holds for the other three unread rows.
constexpr int32_t kUnreadFeedWord = 3303;
// Id of the row that opens the queue group with value 0. It sets no limit: the memory limit stands
// in SDK_CAP_BYTE_LIMIT_KB, where 65536 KB / 1024 gives the 64 MB, and the read-ahead in
// SDK_CAP_PAGES_AHEAD. A change to the queue belongs in those two rows.
constexpr int32_t kUnreadQueueWord = 11002;
// Its row holds 32767, the largest signed 16-bit number, and is the last of the capabilities but
// not of the table: SDK_CAPS_END has to stay behind it. A new row goes before the end entry,
// because a reader that stops there would miss anything after it.
constexpr int32_t kUnreadLastWord = 999;

// The value of SDK_CAP_SOURCES, a set of bits in one word. 0xDFB4 is 1101 1111 1011 0100 in
// binary, so bits 0, 1, 3, 6 and 13 are the clear ones among the low sixteen. To change one
// source, change its bit alone and the list beside it: clearing bit 2, for example, gives 0xDFB0.
// Bit 15 makes the value 57268, which int32_t holds as a positive number; a signed 16-bit variable
// would turn it into -8268, so keep the wider type.
constexpr int32_t kSourceWord = 0xDFB4;  // bits 2, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15

// A row has an id with a number or a text; the end entry has the id alone. A resolution id is a
// base plus a slot: SDK_CAP_XRES_BW + SDK_RES_LIST + 2 is the third listed black-and-white X
// resolution, 300. Some rows belong together and should change together. The inquiry length 36
// matches the 36 mask characters and the 72 hex digits of the data. The maximum length in pixels
// and in text agree at 600 per inch: 8400 / 600 = 14 in = 35.56 cm. The default page size repeats
// the text of page size 1.
constexpr SDKCapsEntry kTable[] = {
    {.id = SDK_CAPS_SET, .value = SDK_CAPS_SET_M470},
    {.id = SDK_CAP_IMAGE_PROCESSING_VARIANT, .value = 0},

    // Black and white, WhiteIsZero.
    {.id = SDK_CAP_BW_AUTO_BRIGHTNESS, .value = 1},
    {.id = SDK_CAP_BW_COMPRESSIONS, .value = 1},
    {.id = SDK_CAP_BW_AUTO_CONTRAST, .value = 1},
    {.id = SDK_CAP_BW_PHOTOMETRIC, .value = 0},
    {.id = SDK_CAP_BW_PREVIEW_MODE, .value = 0},
    {.id = SDK_CAP_BW_PREVIEW_RESOLUTION, .value = 150},
    {.id = SDK_CAP_BW_OFFERED, .value = 1},
    {.id = SDK_CAP_XRES_BW + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_XRES_BW + SDK_RES_MAXIMUM, .value = 600},
    {.id = SDK_CAP_XRES_BW + SDK_RES_MINIMUM, .value = 150},
    {.id = SDK_CAP_XRES_BW + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_XRES_BW + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_XRES_BW + SDK_RES_LIST + 2, .value = 300},
    {.id = SDK_CAP_XRES_BW + SDK_RES_LIST + 3, .value = 400},
    {.id = SDK_CAP_XRES_BW + SDK_RES_LIST + 4, .value = 600},
    {.id = SDK_CAP_XRES_BW + SDK_RES_STEP, .value = 5},
    {.id = SDK_CAP_XRES_BW + SDK_RES_KIND, .value = 1},  // a list
    {.id = SDK_CAP_YRES_BW + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_YRES_BW + SDK_RES_MAXIMUM, .value = 600},
    {.id = SDK_CAP_YRES_BW + SDK_RES_MINIMUM, .value = 150},
    {.id = SDK_CAP_YRES_BW + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_YRES_BW + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_YRES_BW + SDK_RES_LIST + 2, .value = 240},
    {.id = SDK_CAP_YRES_BW + SDK_RES_LIST + 3, .value = 300},
    {.id = SDK_CAP_YRES_BW + SDK_RES_STEP, .value = 10},
    {.id = SDK_CAP_YRES_BW + SDK_RES_KIND, .value = 2},  // follows X

    // Brightness: automatic 0..1, presets, maximum.
    {.id = SDK_CAP_AUTO_BRIGHTNESS, .value = 1},
    {.id = SDK_CAP_BRIGHTNESS_PRESET_MINUS2, .value = 160},
    {.id = SDK_CAP_BRIGHTNESS_PRESET_0, .value = 96},
    {.id = SDK_CAP_BRIGHTNESS_MAXIMUM, .value = 255},
    {.id = SDK_CAP_BRIGHTNESS_PRESET_MINUS1, .value = 128},
    {.id = kUnreadFeedWord, .value = 0},

    // Colour: 8 bits per sample, RGB.
    {.id = SDK_CAP_COLOR_DEPTHS, .value = 128},
    {.id = SDK_CAP_COLOR_AUTO_BRIGHTNESS, .value = 1},
    {.id = SDK_CAP_COLOR_COMPRESSIONS, .value = 1},
    {.id = SDK_CAP_COLOR_AUTO_CONTRAST, .value = 1},
    {.id = SDK_CAP_COLOR_PHOTOMETRIC, .value = 2},
    {.id = SDK_CAP_COLOR_PLANAR, .value = 2},
    {.id = SDK_CAP_COLOR_PREVIEW_MODE, .value = 0},
    {.id = SDK_CAP_COLOR_PREVIEW_RESOLUTION, .value = 150},
    {.id = SDK_CAP_COLOR_OFFERED, .value = 1},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_MAXIMUM, .value = 1200},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_MINIMUM, .value = 2},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_LIST + 2, .value = 300},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_LIST + 3, .value = 400},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_LIST + 4, .value = 600},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_STEP, .value = 100},
    {.id = SDK_CAP_XRES_COLOR + SDK_RES_KIND, .value = 1},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_MAXIMUM, .value = 1200},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_MINIMUM, .value = 150},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_STEP, .value = 100},
    {.id = SDK_CAP_YRES_COLOR + SDK_RES_KIND, .value = 2},

    // Contrast: automatic 0..0, maximum 7.
    {.id = SDK_CAP_AUTO_CONTRAST, .value = 0},
    {.id = SDK_CAP_CONTRAST_MAXIMUM, .value = 7},

    // The device.
    {.id = SDK_CAP_INQUIRY_LENGTH, .value = 36},
    {.id = SDK_CAP_COMMAND_TIMEOUT, .value = 30000},
    {.id = SDK_CAP_MATCH_TIMEOUT, .value = 1000},
    {.id = SDKCapTextId(SDK_CAP_INQUIRY_MASK), .text = "100000001111111111111111111111110000"},
    // Type 06, version 02, format 02, length 1F, "TARVO", "M-470", revision "0.02".
    {.id = SDKCapTextId(SDK_CAP_INQUIRY_DATA),
     .text = "060002021F000010544152564F2020204D2D3437302020202020202020202020302E3032"},
    {.id = SDKCapTextId(SDK_CAP_DITHER_NAMES + 0), .text = "None"},
    {.id = SDKCapTextId(SDK_CAP_DITHER_NAMES + 1), .text = "Error Diffusion"},

    // Feeder.
    {.id = SDK_CAP_MAX_PAGES, .value = 50},
    {.id = SDK_CAP_MANUAL_TIMEOUT_DEFAULT, .value = 10},
    {.id = SDK_CAP_MANUAL_TIMEOUT_MAXIMUM, .value = 30},
    {.id = SDK_CAP_MANUAL_TIMEOUT_MINIMUM, .value = 1},
    {.id = SDK_CAP_FILL_ORDER, .value = 1},

    // Gray: 8 bits, BlackIsZero.
    {.id = SDK_CAP_GRAY_DEPTHS, .value = 128},
    {.id = SDK_CAP_GRAY_AUTO_BRIGHTNESS, .value = 1},
    {.id = SDK_CAP_GRAY_COMPRESSIONS, .value = 1},
    {.id = SDK_CAP_GRAY_AUTO_CONTRAST, .value = 1},
    {.id = SDK_CAP_GRAY_PHOTOMETRIC, .value = 1},
    {.id = SDK_CAP_GRAY_PREVIEW_MODE, .value = 0},
    {.id = SDK_CAP_GRAY_PREVIEW_RESOLUTION, .value = 150},
    {.id = SDK_CAP_GRAY_OFFERED, .value = 1},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_MAXIMUM, .value = 1200},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_MINIMUM, .value = 150},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_LIST + 2, .value = 300},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_LIST + 3, .value = 400},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_LIST + 4, .value = 600},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_STEP, .value = 100},
    {.id = SDK_CAP_XRES_GRAY + SDK_RES_KIND, .value = 1},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_DEFAULT, .value = 200},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_MAXIMUM, .value = 1200},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_MINIMUM, .value = 150},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_LIST + 0, .value = 150},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_LIST + 1, .value = 200},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_LIST + 2, .value = 240},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_LIST + 3, .value = 300},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_STEP, .value = 100},
    {.id = SDK_CAP_YRES_GRAY + SDK_RES_KIND, .value = 2},

    {.id = SDK_CAP_IMAGE_PROCESSING, .value = 0},
    {.id = SDK_CAP_GRAY4_THROUGH_8, .value = 0},
    {.id = SDK_CAP_MAKER_NUMBER, .value = 3},
    {.id = SDKCapTextId(SDK_CAP_MAKER_NAME), .text = "Tarvo Electronics Inc."},

    // Area limits.
    {.id = SDKCapTextId(SDK_CAP_MAX_LENGTH), .text = "35.56cm"},
    {.id = SDK_CAP_MAX_LENGTH_PIXELS, .value = 8400},
    {.id = SDKCapTextId(SDK_CAP_MAX_WIDTH), .text = "21.61cm"},
    {.id = SDK_CAP_MAX_WIDTH_PIXELS, .value = 5104},
    {.id = SDKCapTextId(SDK_CAP_MIN_LENGTH), .text = "0"},
    {.id = SDK_CAP_MIN_LENGTH_PIXELS, .value = 64},
    {.id = SDKCapTextId(SDK_CAP_MIN_WIDTH), .text = "0"},
    {.id = SDK_CAP_MIN_WIDTH_PIXELS, .value = 64},
    {.id = SDK_CAP_LINE_ALIGNMENT, .value = 1},
    {.id = kUnreadAlignmentWord, .value = 1},

    // Page sizes, and the default one.
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 0), .text = "Legal - 8.5 x 14 in,8.5in,14in"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 1), .text = "Letter - 8.5 x 11 in,8.5in,11in"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 2), .text = "A4 - 210 x 297 mm,21.0cm,29.7cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 3), .text = "A5 - 148 x 210 mm,14.8cm,21.0cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 4), .text = "A5 (Rotated) - 210 x 148 mm,21.0cm,14.8cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 5), .text = "A6 - 105 x 148 mm,10.5cm,14.8cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 6), .text = "A6 (Rotated) - 148 x 105 mm,14.8cm,10.5cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 7), .text = "B5 (JIS) - 182 x 257 mm,18.2cm,25.7cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 8), .text = "B6 (JIS) - 128 x 182 mm,12.8cm,18.2cm"},
    {.id = SDKCapTextId(SDK_CAP_PAGE_SIZES + 9), .text = "B6 (JIS) (Rotated) - 182 x 128 mm,18.2cm,12.8cm"},
    {.id = SDKCapTextId(SDK_CAP_DEFAULT_PAGE_SIZE), .text = "Letter - 8.5 x 11 in,8.5in,11in"},
    {.id = SDK_CAP_PALETTE_OPTIONS, .value = 0},
    {.id = SDK_CAP_SOURCES, .value = kSourceWord},

    // Orientation rules.
    {.id = SDK_CAP_OFFSET_RULE, .value = 0},
    {.id = SDK_CAP_ORIENTATION_OFFERED, .value = 1},
    {.id = SDK_CAP_ROTATION_KIND, .value = 0},

    // The scan engine's queue: 64 MB, 5 pages ahead.
    {.id = kUnreadQueueWord, .value = 0},
    {.id = SDK_CAP_BYTE_LIMIT_KB, .value = 65536},
    {.id = SDK_CAP_PAGES_AHEAD, .value = 5},

    {.id = SDK_CAP_EXTENT_ALIGN_Y, .value = 1},
    {.id = SDK_CAP_START_ALIGN_X, .value = 1},
    {.id = SDK_CAP_START_ALIGN_Y, .value = 1},
    {.id = SDK_CAP_EXTENT_ALIGN_X, .value = 1},
    {.id = kUnreadLastWord, .value = 32767},
    {.id = SDK_CAPS_END},
};

// The set entry and the end entry come on top of the model's 138 capabilities.
static_assert(std::size(kTable) == 138 + 2);

}  // namespace

// Hands out the address of the first row, the SDK_CAPS_SET entry. The pointer does not carry the
// array's length, so a reader has to walk the rows until it meets SDK_CAPS_END. The table has
// static storage: the caller must not free it, the address is the same at every call and stays
// valid while the program runs, and threads can read it without a lock since it is constant. The
// static_assert above checks the number of rows only; a repeated id or a row in another place
// still compiles as long as the total stays 140.
const SDKCapsEntry* CapsTableM470() { return kTable; }
