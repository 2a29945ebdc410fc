#pragma once
// The analog front end's registers from a measured level: the offset register that brings the
// darkest column to its target, and the gain register that brings the brightest one to its target.
// Results are clamped to the register's 0..255. The arithmetic is the inverse of the front end's
// response: one offset step moves the level by 4096 x (3762 / 25) / (1980 x (79 - gain)) levels, and
// a gain register g amplifies by 79 / (79 - g).

#include <cstdint>

int32_t GetOffsetRegister_Feeder(int32_t minimum, int32_t offset, int32_t gain, int32_t target);
int32_t GetOffsetRegister_Flatbed(int32_t minimum, int32_t gain, int32_t offset, int32_t target);
int32_t GetGainRegister(int32_t maximum, int32_t gain, int32_t target);
