#pragma once
// A light record: the LED, gain and offset values one colour mode was adjusted to, as the scan
// setting holds them. The light adjustment by white plate keeps one per mode between its passes.

#include "svctool/data/Setting.h"

struct tagLIGHTRECORD {
  tagLEDRECORD front;
  tagLEDRECORD back;
  tagADJGROUP gain;
  tagADJGROUP offset;
};
static_assert(sizeof(tagLIGHTRECORD) == 46);
