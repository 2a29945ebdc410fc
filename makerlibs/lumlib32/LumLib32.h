#pragma once
// The exports of "lumlib32.dll", the image-enhancement product's text binarisation, and the records
// they take. A job binarises one page, fed to it in pieces from top to bottom; the job carries
// what it learnt of the paper from piece to piece, so a page in pieces of any height comes out as
// the page given whole.
//
// Images: the source is 8-bit gray, lines of Width bytes padded to 4 bytes, Height lines; the
// destination has the same lines of 1 bit per pixel, each padded to 4 bytes. The output is
// black-is-zero: a set bit is paper, a clear bit is ink; pad bits are 0.
//
// Method: the paper's level under every pixel is followed down the page: along the line it is
// the brightest level within Window / 2 pixels either side, and down the page it may fall by at
// most Fall levels a line (it rises at once), so a glyph's stroke never counts as paper and a
// paper that darkens across or down the sheet is followed. A pixel is ink when it lies below the
// middle between that paper level (at most WhiteLevel) and InkLevel, and at least Sensitivity x
// the paper level below the paper.
//
// Results: StartQVRNJOB32 gives a job (0 when none can be had); SetQVRNParameter32 and
// QVRNBinarize32 return 1 on success and 0 for an unknown job, a missing record or image, or
// parameters out of range; EndQVRNJOB32 returns 1, 0 for an unknown job. Jobs are made once and
// used again, so a page costs no memory once the widest page has been seen.

#include <cstdint>

#define LUMLIB_EXPORT extern "C" __attribute__((visibility("default")))

struct QvrnParameters {
  int32_t InputBits = 8;  // 8 only
  int32_t Mode = 1;       // 1: adaptive
  int32_t Word2 = 1, Word3 = 1, Word4 = 1;  // carried
  int32_t Dropout = 0;    // the side's dropout colour; gray pages have none left
  float Sensitivity = 0.1f;
  float Fall = 1.5f;      // levels a line
  float Window = 21.0f;   // pixels along the line
  int32_t WhiteLevel = 245;
  int32_t InkLevel = 25;
  int32_t Word11 = 64, Word12 = 64;  // carried
};
static_assert(sizeof(QvrnParameters) == 52);

struct QvrnRequest {
  uint8_t* Source;
  uint8_t* Destination;
  int32_t Width;
  int32_t Height;
};

using QvrnStartFn = uintptr_t();
using QvrnSetParameterFn = int32_t(uintptr_t job, QvrnParameters* parameters);
using QvrnBinarizeFn = int32_t(uintptr_t job, QvrnRequest* request);
using QvrnEndFn = int32_t(uintptr_t job);
using QvrnVersionFn = int32_t();

LUMLIB_EXPORT uintptr_t StartQVRNJOB32();
LUMLIB_EXPORT int32_t SetQVRNParameter32(uintptr_t job, QvrnParameters* parameters);
LUMLIB_EXPORT int32_t QVRNBinarize32(uintptr_t job, QvrnRequest* request);
LUMLIB_EXPORT int32_t EndQVRNJOB32(uintptr_t job);
// The library's version: 0x0100.
LUMLIB_EXPORT int32_t QVRNVersion32();
