#pragma once
// The JPEG page path: a page the device sent as a JPEG stream is gathered into one message,
// repaired (JpegMarkers.h), and, when a stage must see it, decoded, run through the stages that
// apply to JPEG pages and encoded again (CFltJpegPage). The driver's entry operations are
// OxaDriverC::JpegPageProcess and OxaDriverC::RunRotaryJpeg; here are the page path's helpers.

#include <cstdint>
#include <memory>

#include "framework/queue/SDKMsgC.h"

// Room a gathered page keeps after its stream for the repair (APP0 segment and end marker).
inline constexpr uint32_t kJpegPagePadding = 1024;

// A message holding the JPEG stream of a white page of the given size, bits and samples.
std::unique_ptr<SDKMsgDataBaseC> CreateBlankJpegMsgData(int32_t width, int32_t length, int32_t bps, int32_t spp);
