/*
 * Converts the deskew record to and from a fixed run of 13 little-endian 32-bit values, 52 bytes
 * in all. ToBytes and FromBytes must walk the fields in the same order.
 */
#include "driver/OxaClassLib/DeskewInfo.h"

#include <initializer_list>

namespace {

void Put(uint8_t*& p, int32_t v) {
  // Works on the unsigned pattern, so -2 is stored as FE FF FF FF.
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get(const uint8_t*& p) {
  uint32_t u = 0;
  // Widened before the shift, as a high byte moved by 24 could overflow a signed int.
  for (int i = 0; i < 4; ++i) u |= uint32_t{*p++} << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

void DESKEW_INFO::ToBytes(uint8_t out[kBytes]) const {
  uint8_t* p = out;
  Put(p, type);
  for (const DeskewPoint* point : {&leftTop, &rightTop, &leftBottom, &rightBottom, &slantVector}) {
    Put(p, point->x);
    Put(p, point->y);
  }
  Put(p, isPrecise);
  Put(p, resolution);
}

DESKEW_INFO DESKEW_INFO::FromBytes(const uint8_t in[kBytes]) {
  DESKEW_INFO info;
  const uint8_t* p = in;
  info.type = Get(p);
  for (DeskewPoint* point : {&info.leftTop, &info.rightTop, &info.leftBottom, &info.rightBottom, &info.slantVector}) {
    point->x = Get(p);
    point->y = Get(p);
  }
  info.isPrecise = Get(p);
  info.resolution = Get(p);
  return info;
}
