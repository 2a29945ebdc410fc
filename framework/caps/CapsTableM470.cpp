// The M-470's capability table, set 470, in the order the model's table has always had.
#include <iterator>

#include "framework/caps/SDKCapsTable.h"

namespace {

constexpr SDKCapsEntry kTable[] = {
    SDKCapsSet(SDK_CAPS_SET_M470),
    SDKCap(13200, 0),
    // Black and white: automatic brightness, no compression, automatic contrast, WhiteIsZero,
    // preview mode and resolution, offered.
    SDKCap(1001, 1), SDKCap(1004, 1), SDKCap(1002, 1), SDKCap(1003, 0), SDKCap(1008, 0), SDKCap(1007, 150),
    SDKCap(1000, 1),
    // X resolutions of black and white: a list.
    SDKCap(5004, 200), SDKCap(5002, 600), SDKCap(5001, 150), SDKCap(5010, 150), SDKCap(5011, 200),
    SDKCap(5012, 300), SDKCap(5013, 400), SDKCap(5014, 600), SDKCap(5003, 5), SDKCap(5000, 1),
    // Y follows X.
    SDKCap(8004, 200), SDKCap(8002, 600), SDKCap(8001, 150), SDKCap(8010, 150), SDKCap(8011, 200),
    SDKCap(8012, 240), SDKCap(8013, 300), SDKCap(8003, 10), SDKCap(8000, 2),
    // Brightness: automatic 0..1 (default 1), presets -2 = 160 and 0 = 96, maximum, preset -1.
    SDKCap(4005, 1), SDKCap(4001, 160), SDKCap(4003, 96), SDKCap(4000, 255), SDKCap(4002, 128),
    SDKCap(3303, 0),
    // Colour: 8 bits per sample, automatic brightness, no compression, automatic contrast, RGB,
    // planar word, preview mode and resolution, offered.
    SDKCap(1205, 128), SDKCap(1201, 1), SDKCap(1204, 1), SDKCap(1202, 1), SDKCap(1203, 2), SDKCap(1206, 2),
    SDKCap(1208, 0), SDKCap(1207, 150), SDKCap(1200, 1),
    SDKCap(7004, 200), SDKCap(7002, 1200), SDKCap(7001, 2), SDKCap(7010, 150), SDKCap(7011, 200),
    SDKCap(7012, 300), SDKCap(7013, 400), SDKCap(7014, 600), SDKCap(7003, 100), SDKCap(7000, 1),
    SDKCap(10004, 200), SDKCap(10002, 1200), SDKCap(10001, 150), SDKCap(10010, 150), SDKCap(10011, 200),
    SDKCap(10003, 100), SDKCap(10000, 2),
    // Contrast: automatic 0..0, maximum 7.
    SDKCap(4101, 0), SDKCap(4100, 7),
    // The device: INQUIRY length, command time-out, time-out while matching, mask and identity.
    SDKCap(12000, 36), SDKCap(12004, 30000), SDKCap(12003, 1000),
    SDKCapText(12002, "100000001111111111111111111111110000"),
    SDKCapText(12001, "060002021F000010544152564F2020204D2D3437302020202020202020202020302E3032"),
    SDKCapText(1050, "None"), SDKCapText(1051, "Error Diffusion"),
    // Feeder: most pages; manual feed time-out default, maximum, minimum.
    SDKCap(11101, 50), SDKCap(11104, 10), SDKCap(11103, 30), SDKCap(11102, 1),
    SDKCap(3301, 1),
    // Gray: 8 bits, automatic brightness, no compression, automatic contrast, BlackIsZero,
    // preview mode and resolution, offered.
    SDKCap(1105, 128), SDKCap(1101, 1), SDKCap(1104, 1), SDKCap(1102, 1), SDKCap(1103, 1), SDKCap(1108, 0),
    SDKCap(1107, 150), SDKCap(1100, 1),
    SDKCap(6004, 200), SDKCap(6002, 1200), SDKCap(6001, 150), SDKCap(6010, 150), SDKCap(6011, 200),
    SDKCap(6012, 300), SDKCap(6013, 400), SDKCap(6014, 600), SDKCap(6003, 100), SDKCap(6000, 1),
    SDKCap(9004, 200), SDKCap(9002, 1200), SDKCap(9001, 150), SDKCap(9010, 150), SDKCap(9011, 200),
    SDKCap(9012, 240), SDKCap(9013, 300), SDKCap(9003, 100), SDKCap(9000, 2),
    SDKCap(13100, 0), SDKCap(13500, 0),
    SDKCap(14000, 3), SDKCapText(14001, "Tarvo Electronics Inc."),
    // Area limits: maximum length, maximum width, minimum width, minimum length.
    SDKCapText(3106, "35.56cm"), SDKCap(3107, 8400), SDKCapText(3102, "21.61cm"), SDKCap(3103, 5104),
    SDKCapText(3104, "0"), SDKCap(3105, 64), SDKCapText(3100, "0"), SDKCap(3101, 64),
    SDKCap(3300, 1), SDKCap(3302, 1),
    // Page sizes, and the default one.
    SDKCapText(3001, "Legal - 8.5 x 14 in,8.5in,14in"),
    SDKCapText(3002, "Letter - 8.5 x 11 in,8.5in,11in"),
    SDKCapText(3003, "A4 - 210 x 297 mm,21.0cm,29.7cm"),
    SDKCapText(3004, "A5 - 148 x 210 mm,14.8cm,21.0cm"),
    SDKCapText(3005, "A5 (Rotated) - 210 x 148 mm,21.0cm,14.8cm"),
    SDKCapText(3006, "A6 - 105 x 148 mm,10.5cm,14.8cm"),
    SDKCapText(3007, "A6 (Rotated) - 148 x 105 mm,14.8cm,10.5cm"),
    SDKCapText(3008, "B5 (JIS) - 182 x 257 mm,18.2cm,25.7cm"),
    SDKCapText(3009, "B6 (JIS) - 128 x 182 mm,12.8cm,18.2cm"),
    SDKCapText(3010, "B6 (JIS) (Rotated) - 182 x 128 mm,18.2cm,12.8cm"),
    SDKCapText(3000, "Letter - 8.5 x 11 in,8.5in,11in"),
    SDKCap(13300, 0),
    SDKCap(11100, 0xDFB4),  // the source word
    SDKCap(13002, 0), SDKCap(13000, 1), SDKCap(13001, 0),
    SDKCap(11002, 0), SDKCap(11001, 65536), SDKCap(11000, 5),
    SDKCap(3203, 1), SDKCap(3200, 1), SDKCap(3202, 1), SDKCap(3201, 1),
    SDKCap(999, 32767),
    SDKCapsEnd(),
};

// The set entry and the end entry come on top of the model's 138 capabilities.
static_assert(std::size(kTable) == 138 + 2);

}  // namespace

const SDKCapsEntry* SDKCapsTableM470() { return kTable; }
