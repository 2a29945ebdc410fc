/*
 * Straightens a sheet found on a page image and keeps the measurements of the last run. rm_slant
 * clears them, has Remove find the sheet and resample it into the destination, then records the
 * result code. The getters and rms_getinfo read the same g_State, so they describe a run until the
 * next one starts. The mode set through rms_modeset survives these resets and decides how Remove
 * places the sheet.
 */
#include "makerlibs/dasker/Dasker.h"

#include <cmath>
#include <cstring>

#include "makerlibs/pagegeometry/SheetFinder.h"
#include "makerlibs/pagegeometry/Turn.h"

namespace {

struct State {
  int32_t mode = 1;
  DaskerInfo info{sizeof(DaskerInfo), kDaskerNoSheet, 0, 0, 0, 0, 0};
  double slant = 0.0;
};
State g_State;

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

int32_t Remove(uint8_t* source, uint8_t* destination, int32_t sync, int32_t width, int32_t height, int32_t bits) {
  const pagegeometry::Raster from{.data = source, .pitch = sync, .width = width, .height = height, .bits = bits};
  pagegeometry::Raster to = from;
  to.data = destination;
  if (!destination || !pagegeometry::IsUsable(from)) return kDaskerBadImage;
  const std::optional<pagegeometry::FoundSheet> found = pagegeometry::FindSheet(from, 0, 0, true);
  if (!found) return kDaskerNoSheet;
  const pagegeometry::Sheet sheet = pagegeometry::UprightSheet(found->quad, 0, 0);
  g_State.slant = std::atan2(double(found->slant.y), double(found->slant.x)) * kDegrees;
  g_State.info.Width = sheet.width;
  g_State.info.Length = sheet.height;
  // A slant vector of (100, 1) is 0.573 degrees and is recorded as 573.
  g_State.info.SlantMillidegrees = static_cast<int32_t>(std::lround(g_State.slant * 1000));
  g_State.info.Left = found->corners.leftTop.x;
  g_State.info.Top = found->corners.leftTop.y;
  pagegeometry::Frame frame = sheet.frame;
  if (g_State.mode & 4) {
    // Turned about the sheet's centre, which stays where it lies.
    const pagegeometry::Point centre{(found->quad.p[0].x + found->quad.p[3].x) / 2,
                                     (found->quad.p[0].y + found->quad.p[3].y) / 2};
    frame = pagegeometry::TurnAbout(centre, centre, g_State.slant);
    // The whole page is the target here, because a sheet turned in place need not touch the
    // origin.
    pagegeometry::Resample(from, to, frame, 0, 0, width, height);
  } else {
    pagegeometry::Resample(from, to, frame, 0, 0, sheet.width, sheet.height);
  }
  return kDaskerOk;
}

}  // namespace

DASKER_EXPORT int32_t rm_slant(uint8_t* source, uint8_t* destination, int32_t sync, int32_t width, int32_t height,
                               int32_t bits, int32_t /*background: the edge finding keeps its own threshold*/) {
  // Cleared first, so that a failed run does not report the previous sheet's size.
  g_State.info = DaskerInfo{sizeof(DaskerInfo), kDaskerNoSheet, 0, 0, 0, 0, 0};
  g_State.slant = 0.0;
  int32_t result = kDaskerBadImage;
  // No exception may cross the C interface.
  try {
    result = Remove(source, destination, sync, width, height, bits);
  } catch (...) {
    result = kDaskerBadImage;
  }
  g_State.info.Result = result;
  return result;
}

DASKER_EXPORT double get_slant() { return g_State.slant; }
DASKER_EXPORT int32_t rms_getwidth() { return g_State.info.Width; }
DASKER_EXPORT int32_t rms_getheight() { return g_State.info.Length; }

DASKER_EXPORT int32_t rms_modeset(int32_t mode) {
  if (mode >= 0) g_State.mode = mode;
  return g_State.mode;
}

DASKER_EXPORT int32_t rms_getinfo(uint8_t* record) {
  if (!record) return kDaskerBadImage;
  // The record needs room for 28 bytes; its Size is written, not read.
  std::memcpy(record, &g_State.info, sizeof(DaskerInfo));
  return kDaskerOk;
}
