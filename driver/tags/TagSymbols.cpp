// The maker's symbols of its tag numbers, for trace lines. The order is the maker's (not sorted).
#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "driver/tags/TagSymbols.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

// The kind of the panel library's constant texts that names tags.
constexpr int32_t kConstantTagName = 2;

const TagSymbolC kTagSymbols[] = {
    {.number = 1792, .symbol = "TAG_OXA_AUTOSTARTDELAY"},
    {.number = 1793, .symbol = "TAG_OXA_BLANKSKIP"},
    {.number = 1794, .symbol = "TAG_OXA_BLANKSKIP_THRESHOLD"},
    {.number = 1795, .symbol = "TAG_OXA_RESERVED1"},
    {.number = 1796, .symbol = "TAG_OXA_RESERVED2"},
    {.number = 1797, .symbol = "TAG_OXA_REVERSESCANTYPE"},
    {.number = 1798, .symbol = "TAG_OXA_GAMMA_TABLERED_BACK"},
    {.number = 1799, .symbol = "TAG_OXA_GAMMA_TABLEGREEN_BACK"},
    {.number = 1800, .symbol = "TAG_OXA_GAMMA_TABLEBLUE_BACK"},
    {.number = 1801, .symbol = "TAG_OXA_GAMMA_TABLEGRAY_BACK"},
    {.number = 1803, .symbol = "TAG_OXA_AUTONEWFILE"},
    {.number = 1804, .symbol = "TAG_OXA_PANELTYPE"},
    {.number = 1805, .symbol = "TAG_OXA_PANELMODE"},
    {.number = 1806, .symbol = "TAG_OXA_PRESCANMODE"},
    {.number = 1807, .symbol = "TAG_OXA_PRESCAN"},
    {.number = 1811, .symbol = "TAG_OXA_BORDERMODE"},
    {.number = 1812, .symbol = "TAG_OXA_FILMPARAMS"},
    {.number = 1813, .symbol = "TAG_OXA_PATCH_ORIENTATION"},
    {.number = 1814, .symbol = "TAG_OXA_DETECTPATCHTYPE"},
    {.number = 1815, .symbol = "TAG_OXA_PRINTCOUNT"},
    {.number = 1816, .symbol = "TAG_OXA_OPTIONUNIT"},
    {.number = 1817, .symbol = "TAG_OXA_SCANNER_PRODUCT_INFO"},
    {.number = 1818, .symbol = "TAG_OXA_SCANNERBUTTON"},
    {.number = 1819, .symbol = "TAG_OXA_FILTER_MEDIAN"},
    {.number = 1820, .symbol = "TAG_OXA_BATCHTYPE"},
    {.number = 1821, .symbol = "TAG_OXA_FILTER_CROP_DETECT"},
    {.number = 4194, .symbol = "TAG_OXA_FILTER_CROP_METHOD"},
    {.number = 1822, .symbol = "TAG_OXA_CLEAR_FSC"},
    {.number = 1823, .symbol = "TAG_OXA_COLOR_ENHANCE"},
    {.number = 1828, .symbol = "TAG_OXA_SMOOTHING"},
    {.number = 1829, .symbol = "TAG_OXA_SCANNEDPAGECOUNT"},
    {.number = 1830, .symbol = "TAG_OXA_FEEDCOUNT"},
    {.number = 1831, .symbol = "TAG_OXA_FOLDLARGESIZE"},
    {.number = 1832, .symbol = "TAG_OXA_FUNCTIONKEY_LEVEL"},
    {.number = 1833, .symbol = "TAG_OXA_FUNCTIONKEY_TAGS"},
    {.number = 1834, .symbol = "TAG_OXA_FUNCTIONKEY_CALLBACK"},
    {.number = 2099, .symbol = "INTERNAL_TAG_PROCESS_THIS_PAGE"},
    {.number = 2100, .symbol = "TAG_VORN_DRIVER_TRUE_IMAGE_WIDTH"},
    {.number = 2162, .symbol = "TAG_VORN_DRIVER_TRUE_IMAGE_LENGTH"},
    {.number = 2101, .symbol = "TAG_VORN_DRIVER_IMAGE_NEGAPOSI_POLARITY"},
    {.number = 2102, .symbol = "TAG_VORN_DRIVER_TRUE_BITSPERSAMPLE"},
    {.number = 2103, .symbol = "TAG_VORN_DRIVER_TRUE_SAMPLESPERPIXEL"},
    {.number = 2104, .symbol = "TAG_VORN_DRIVER_BRIGHTNESS"},
    {.number = 2105, .symbol = "TAG_VORN_DRIVER_CONTRAST"},
    {.number = 2106, .symbol = "TAG_VORN_DRIVER_SCANNER_STATE"},
    {.number = 2163, .symbol = "TAG_VORN_DRIVER_SCANNER_STATE2"},
    {.number = 2107, .symbol = "TAG_VORN_DRIVER_CONTRAST_AUTO"},
    {.number = 2108, .symbol = "TAG_VORN_DRIVER_IMAGE_WIDTH_BYTE_SYNC"},
    {.number = 2110, .symbol = "TAG_VORN_DRIVER_MARGIN"},
    {.number = 2111, .symbol = "TAG_VORN_DRIVER_SCANPAGEWIDTH"},
    {.number = 2112, .symbol = "TAG_VORN_DRIVER_SCANPAGELENGTH"},
    {.number = 2113, .symbol = "TAG_VORN_DRIVER_XPOSITION"},
    {.number = 2114, .symbol = "TAG_VORN_DRIVER_YPOSITION"},
    {.number = 2115, .symbol = "TAG_VORN_DRIVER_TRANSFERWIDTHSYNC"},
    {.number = 2116, .symbol = "TAG_VORN_DRIVER_UPPEROFFSET"},
    {.number = 2117, .symbol = "TAG_VORN_DRIVER_LOWEROFFSET"},
    {.number = 2118, .symbol = "TAG_VORN_DRIVER_FRONT_SHADINGDATA"},
    {.number = 2119, .symbol = "TAG_VORN_DRIVER_BACK_SHADINGDATA"},
    {.number = 2120, .symbol = "TAG_OXA_LASTERROR"},
    {.number = 2121, .symbol = "TAG_VORN_DRIVER_PAGESIZEEX"},
    {.number = 2122, .symbol = "TAG_VORN_DRIVER_READPAGE"},
    {.number = 2123, .symbol = "TAG_VORN_DRIVER_JOBSEPDETECTED"},
    {.number = 2124, .symbol = "TAG_VORN_DRIVER_FRONTDROPOUT"},
    {.number = 2125, .symbol = "TAG_VORN_DRIVER_BACKDROPOUT"},
    {.number = 2126, .symbol = "TAG_VORN_DRIVER_GAMMADATAPOINTER"},
    {.number = 2127, .symbol = "TAG_VORN_DRIVER_AEFAINTADJUSTMENT"},
    {.number = 2128, .symbol = "TAG_VORN_DRIVER_FRONTBACKSHADINGPOINTER"},
    {.number = 2129, .symbol = "TAG_VORN_DRIVER_USED_BITSPERSAMPLE"},
    {.number = 2130, .symbol = "TAG_VORN_DRIVER_CONDENSERLENSPOSITION"},
    {.number = 2131, .symbol = "TAG_VORN_JOBSEPHISTORY"},
    {.number = 2132, .symbol = "TAG_VORN_DRIVER_BORDERMODE"},
    {.number = 2134, .symbol = "TAG_VORN_DRIVER_DPI_IMAGESENSORVALIDWDTH"},
    {.number = 2135, .symbol = "TAG_VORN_DRIVER_CURRENTBATCHNUM"},
    {.number = 2136, .symbol = "TAG_VORN_DRIVER_CURRENTFILENUM"},
    {.number = 2137, .symbol = "TAG_VORN_DRIVER_CURRENTPAGENUM"},
    {.number = 2138, .symbol = "TAG_VORN_DRIVER_ABSOLUTE_XPOSITION"},
    {.number = 2139, .symbol = "TAG_VORN_DRIVER_ABSOLUTE_YPOSITION"},
    {.number = 2140, .symbol = "TAG_OXA_INTERNAL_MANUALFEED"},
    {.number = 2141, .symbol = "TAG_OXA_INTERNAL_ICON16"},
    {.number = 2142, .symbol = "TAG_OXA_INTERNAL_ICON32"},
    {.number = 2143, .symbol = "TAG_OXA_INTERNAL_FEEDERALIGNMENT"},
    {.number = 2144, .symbol = "TAG_VORN_DRIVER_ADDSCALE_WIDTH"},
    {.number = 2145, .symbol = "TAG_VORN_DRIVER_ADDSCALE_LENGTH"},
    {.number = 2146, .symbol = "TAG_VORN_DRIVER_BORDERMAGINMM"},
    {.number = 2147, .symbol = "TAG_COLOR_EFFECT"},
    {.number = 2148, .symbol = "TAG_VORN_DRIVER_DETECTBARCODEINFO"},
    {.number = 2149, .symbol = "TAG_VORN_DRIVER_JOBNUMBER"},
    {.number = 2150, .symbol = "TAG_VORN_DRIVER_JOBTEXT"},
    {.number = 2151, .symbol = "TAG_VORN_DRIVER_CURRENTJOBNUMBER"},
    {.number = 2152, .symbol = "TAG_VORN_DRIVER_STARTBUTTON_COLOR"},
    {.number = 2153, .symbol = "TAG_VORN_DRIVER_STATUSTEXT"},
    {.number = 2154, .symbol = "TAG_VORN_DRIVER_FILMSEARCHRESULT"},
    {.number = 2155, .symbol = "TAG_VORN_DRIVER_OCR_STR_POINTER"},
    {.number = 2157, .symbol = "TAG_VORN_DRIVER_MSGPTR"},
    {.number = 2158, .symbol = "TAG_OXA_INTERNAL_BARCODE"},
    {.number = 2159, .symbol = "TAG_VORN_DRIVER_IMAGEDATA"},
    {.number = 2160, .symbol = "TAG_VORN_DRIVER_IMAGEWIDTH_PERCENTAGE"},
    {.number = 2161, .symbol = "TAG_VORN_DRIVER_IMAGELENGTH_PERCENTAGE"},
    {.number = 2164, .symbol = "TAG_VORN_DRIVER_PAGESIZE_LEGAL"},
    {.number = 2165, .symbol = "TAG_VORN_DRIVER_PAGESIZE_ROTATED"},
    {.number = 2166, .symbol = "TAG_VORN_DRIVER_DESKEWCOMPATIBLE"},
    {.number = 2167, .symbol = "TAG_VORN_DRIVER_TEXTENHANCED_MODE"},
    {.number = 2168, .symbol = "TAG_VORN_DRIVER_PAGEPACKING_MODE"},
    {.number = 2169, .symbol = "TAG_VORN_DRIVER_POINTERTAG"},
};

}  // namespace

std::span<const TagSymbolC> TagSymbolTable() { return kTagSymbols; }

int32_t OxaDriverC::GetTagSymbol(uint32_t number, char* buffer, int32_t size, int32_t option) {
  for (const TagSymbolC& entry : kTagSymbols) {
    if (entry.number != number) continue;
    const auto length = static_cast<int32_t>(std::strlen(entry.symbol));
    if (!buffer) return length + 1;
    if (size <= 0) return 0;
    SDKCopyText(buffer, entry.symbol, size);
    return static_cast<int32_t>(std::strlen(buffer));
  }
  // Other numbers: the panel library's constant texts know them, when it is there.
  VedAvaviLogC* const log = PanelLog();
  if (!log) return -1;
  const auto code = static_cast<int32_t>(number);
  if (!buffer || size <= 0) return log->GetConstantString(code, nullptr, 0, kConstantTagName, option);
  buffer[0] = '\0';
  const int32_t result = log->GetConstantString(code, buffer, size, kConstantTagName, option);
  buffer[size - 1] = '\0';
  return result;
}
