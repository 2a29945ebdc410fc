#pragma once
// The fields of the current setting that the monitor's bars and the LED value file edit, named as
// functions so that tables can hold them: a byte of the current gain or offset group, a level of
// the current front or back LED record.

#include <cstdint>

#include "svctool/data/Setting.h"

namespace brisko::fields {

template <uint8_t tagADJGROUP::*Field>
uint8_t* Gain(CSetting& s) {
  return &(s.setGain().*Field);
}
template <uint8_t tagADJGROUP::*Field>
uint8_t* Offset(CSetting& s) {
  return &(s.setOffset().*Field);
}
template <uint16_t tagLEDRECORD::*Field>
uint16_t* Front(CSetting& s) {
  return &(s.setLEDFront().*Field);
}
template <uint16_t tagLEDRECORD::*Field>
uint16_t* Back(CSetting& s) {
  return &(s.setLEDBack().*Field);
}

}  // namespace brisko::fields
