/* The virtual scanner library's image functions for other programs, C linkage: make an image in
 * the library's raster form, convert it to sRGB, change its resolution, write it as a BMP file
 * into the private temporary folder, free it. Results: 1 success, 0 failure (a handle or null
 * from VSCreateImageRaster). A handle is good from VSCreateImageRaster to VSReleaseHandle;
 * anything else given as a handle is refused.
 *
 * The descriptor's first word must hold its size (sizeof(VSImageInfo)); Image, Sync and Size
 * come back filled in, and the caller writes its pixels through Image. */
#ifndef M470_VIRTUALSCAN_IMAGE_ENTRY_POINTS_H
#define M470_VIRTUALSCAN_IMAGE_ENTRY_POINTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "virtualscan/raster/ImageRaster.h"
extern "C" {
#else
typedef struct VSImageInfo {
  uint32_t StructSize;
  uint8_t* Image;
  uint32_t Reserved1, Reserved2;
  uint32_t Width, Height, Sync, Size, Bps, Spp, Order, XRes, YRes;
} VSImageInfo;
#endif

typedef void* VSHANDLE;

/* VSFilter modes. */
enum { VS_FILTER_SRGB = 1 };

VSHANDLE VSCreateImageRaster(VSImageInfo* info);
/* Copies the source's bytes into the destination (which must hold at least as many), then runs
 * the mode on the destination; a mode other than VS_FILTER_SRGB answers 0 after the copy. */
int32_t VSFilter(int32_t mode, VSHANDLE destination, VSHANDLE source);
/* Fills the destination from the source at the destination's width and height; both 1-bit,
 * 8-bit gray or 24-bit pixel-ordered colour, alike. */
int32_t VSResize(VSHANDLE destination, VSHANDLE source);
int32_t VSSaveImageRasterA(VSHANDLE handle, const char* fileName);
/* Writes nothing: 0. */
int32_t VSSaveImageRasterW(VSHANDLE handle, const wchar_t* fileName);
void VSReleaseHandle(VSHANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
