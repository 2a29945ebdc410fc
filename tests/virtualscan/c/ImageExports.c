/* Another program's use of the virtual scanner's image functions, in C: the library is loaded from
 * the install tree with dlopen, images are made, converted to sRGB, resized and written as BMP
 * files, and the files are read back with a small BMP reader of this program's own (written from
 * the file format, not from the library's writer). When a path to gdk-pixbuf-pixdata is given, the
 * files are also decoded by gdk-pixbuf and its pixels compared.
 *
 * usage: test_virtualscan_c_exports <libOxaVSBrisko.so> [gdk-pixbuf-pixdata] */
#define _XOPEN_SOURCE 700
#include <dlfcn.h>
#include <ftw.h>
#include <spawn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "virtualscan/ImageEntryPoints.h"

/* POSIX leaves this declaration to the program. It hands the child process the same environment. */
extern char** environ;

/* Failed checks are only counted, so one run reports them all; main turns the count into the exit
   status. */
static int g_Failures;

/* Evaluates the condition once, so calls with side effects may stand in it; the message arguments
   are evaluated only on failure. The do/while makes it one statement, usable after an unbraced if. */
#define CHECK(cond, ...)                                        \
  do {                                                          \
    if (!(cond)) {                                              \
      fprintf(stderr, "%s:%d: failed: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                             \
      fputc('\n', stderr);                                      \
      ++g_Failures;                                             \
    }                                                           \
  } while (0)

typedef VSHANDLE (*CreateFn)(VSImageInfo*);
typedef int32_t (*FilterFn)(int32_t, VSHANDLE, VSHANDLE);
typedef int32_t (*ResizeFn)(VSHANDLE, VSHANDLE);
typedef int32_t (*SaveAFn)(VSHANDLE, const char*);
typedef int32_t (*SaveWFn)(VSHANDLE, const wchar_t*);
typedef void (*ReleaseFn)(VSHANDLE);

static CreateFn Create;
static FilterFn Filter;
static ResizeFn Resize;
static SaveAFn SaveA;
static SaveWFn SaveW;
static ReleaseFn Release;

/* A missing export is counted and the lookup goes on, so main can name all the missing ones before
   it stops. */
static void* Bind(void* library, const char* name) {
  void* fn = dlsym(library, name);
  CHECK(fn != NULL, "export %s", name);
  return fn;
}

/* `info` is both request and answer: the fields set here describe the image, and after Create the
   caller reads Sync, Size and Image from the same struct. Clearing it first means no stack garbage
   reaches the library. */
static VSHANDLE Make(VSImageInfo* info, uint32_t width, uint32_t height, uint32_t bps, uint32_t spp) {
  memset(info, 0, sizeof *info);
  info->StructSize = sizeof *info;
  info->Width = width;
  info->Height = height;
  info->Bps = bps;
  info->Spp = spp;
  info->XRes = info->YRes = 300;
  return Create(info);
}

/* ---- finding the written file below the sysroot ---- */

static const char* g_Wanted;
/* nftw passes no user pointer to its callback, so the name sought and the path found travel
   through these statics. */
static char g_Found[4096];

/* `ftw->base` is where the file name starts in the path, so the whole name must match. Returning 1
   ends the walk at the first match. */
static int Visit(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
  (void)st;
  if (kind == FTW_F && strcmp(path + ftw->base, g_Wanted) == 0) {
    snprintf(g_Found, sizeof g_Found, "%s", path);
    return 1;
  }
  return 0;
}

/* The result points into g_Found and is overwritten by the next search. FTW_PHYS keeps the walk
   from following symbolic links. */
static const char* FindFile(const char* root, const char* name) {
  g_Wanted = name;
  g_Found[0] = 0;
  nftw(root, Visit, 16, FTW_PHYS);
  return g_Found[0] ? g_Found : NULL;
}

/* ---- a minimal BMP reader: BITMAPFILEHEADER, BITMAPINFOHEADER, palette, bottom-up rows padded to
 * four bytes ---- */

typedef struct {
  /* Allocated by ReadAll and freed by whoever opened the file, also when OpenBmp answers 0. */
  uint8_t* bytes;
  size_t size;
  int32_t width, height;
  uint32_t bitsPerPixel, pixelOffset, colours;
} Bmp;

/* The top byte is cast before the shift because 0x80 or more shifted by 24 would not fit a signed
   int. */
static uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t LE16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t BE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

/* Reads until fread gives nothing, doubling the buffer from 4096 bytes. The caller frees the
   result; when the file can't be opened, `*size` is left untouched. */
static uint8_t* ReadAll(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  uint8_t* bytes = NULL;
  size_t used = 0, room = 0;
  for (;;) {
    if (used == room) {
      room = room ? room * 2 : 4096;
      uint8_t* grown = realloc(bytes, room);
      if (!grown) break;
      bytes = grown;
    }
    const size_t n = fread(bytes + used, 1, room - used, f);
    if (n == 0) break;
    used += n;
  }
  fclose(f);
  *size = used;
  return bytes;
}

static int OpenBmp(const char* path, Bmp* bmp) {
  memset(bmp, 0, sizeof *bmp);
  bmp->bytes = ReadAll(path, &bmp->size);
  /* 54 bytes are the 14-byte file header and the 40-byte info header, so the field reads below
     stay inside the buffer. */
  if (!bmp->bytes || bmp->size < 54) return 0;
  const uint8_t* h = bmp->bytes;
  /* Accepts only a file whose stated size is its real size, with a 40-byte info header, one plane
     and no compression. */
  if (h[0] != 'B' || h[1] != 'M' || LE32(h + 2) != bmp->size || LE32(h + 14) != 40 || LE16(h + 26) != 1 ||
      LE32(h + 30) != 0) {
    return 0;
  }
  bmp->pixelOffset = LE32(h + 10);
  bmp->width = (int32_t)LE32(h + 18);
  bmp->height = (int32_t)LE32(h + 22);
  bmp->bitsPerPixel = LE16(h + 28);
  bmp->colours = LE32(h + 46);
  /* Rows are rounded up to whole 32-bit words: 6 pixels of 8 bits are 48 bits, (48 + 31) / 32 = 2
     words, 8 bytes. */
  const size_t stride = ((size_t)bmp->width * bmp->bitsPerPixel + 31) / 32 * 4;
  /* The pixels must follow the palette directly, so the palette's size has to be stated in the
     header. A negative height, which means top-down rows, is refused because BmpPixel counts from
     the bottom. The last test keeps row reads within the file. */
  return bmp->width > 0 && bmp->height > 0 && bmp->pixelOffset == 54 + 4 * bmp->colours &&
         bmp->pixelOffset + stride * (size_t)bmp->height <= bmp->size;
}

/* The colour of pixel (x, y), y counted from the top. */
static void BmpPixel(const Bmp* bmp, int x, int y, uint8_t rgb[3]) {
  const size_t stride = ((size_t)bmp->width * bmp->bitsPerPixel + 31) / 32 * 4;
  /* The bottom line is stored first: in a 3-line image, y = 0 is the third stored row. */
  const uint8_t* row = bmp->bytes + bmp->pixelOffset + stride * (size_t)(bmp->height - 1 - y);
  uint32_t index;
  switch (bmp->bitsPerPixel) {
    case 24:
      /* BMP stores blue, green, red; the result is red, green, blue. */
      rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
      return;
    case 8: index = row[x]; break;
    /* The leftmost pixel is the highest bit: x = 2 reads bit 5 of the first byte. */
    default: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
  }
  /* A palette entry is four bytes, blue first, with the fourth unused. */
  const uint8_t* entry = bmp->bytes + 54 + 4 * index;
  rgb[0] = entry[2], rgb[1] = entry[1], rgb[2] = entry[0];
}

/* ---- gdk-pixbuf's reading of the same file, through gdk-pixbuf-pixdata (raw GdkPixdata: "GdkP",
 * length, type, rowstride, width, height, big-endian, then RGB or RGBA rows) ---- */

typedef struct {
  uint8_t* bytes;
  size_t size;
  uint32_t rowstride, width, height, channels;
} Pixdata;

/* Runs the tool as a child, waits for a clean exit and reads the file it wrote. posix_spawn does
   not search PATH, so `tool` must be a path. The caller frees `out->bytes` whatever the answer. */
static int DecodeWithPixbuf(const char* tool, const char* bmpPath, const char* outPath, Pixdata* out) {
  memset(out, 0, sizeof *out);
  char* const argv[] = {(char*)tool, (char*)bmpPath, (char*)outPath, NULL};
  pid_t pid;
  if (posix_spawn(&pid, tool, NULL, NULL, argv, environ) != 0) return 0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  out->bytes = ReadAll(outPath, &out->size);
  if (!out->bytes || out->size < 24 || BE32(out->bytes) != 0x47646b50) return 0;
  /* The type word packs three values: the low byte is the colour type, the third the sample width,
     the top one the encoding. 0x01010002 is RGBA with 8-bit raw samples and is accepted;
     0x02010001, run-length encoded, is not. */
  const uint32_t type = BE32(out->bytes + 8);
  out->rowstride = BE32(out->bytes + 12);
  out->width = BE32(out->bytes + 16);
  out->height = BE32(out->bytes + 20);
  out->channels = (type & 0xFF) == 2 ? 4 : 3;
  /* 8 bits a sample, raw rows */
  return (type >> 16 & 0xFF) == 1 && (type >> 24) == 1 && 24 + (size_t)out->rowstride * out->height <= out->size;
}

/* Every pixel of the BMP as this program reads it and as gdk-pixbuf reads it, against `expected`
 * (width × height RGB triples, top line first). */
static void CheckBmp(const char* sysroot, const char* name, const char* pixdataTool, int width, int height,
                     const uint8_t* expected) {
  const char* path = FindFile(sysroot, name);
  CHECK(path != NULL, "%s written below the sysroot", name);
  if (!path) return;
  char bmpPath[4096];
  /* Copied because `path` points into the buffer that FindFile reuses. */
  snprintf(bmpPath, sizeof bmpPath, "%s", path);
  Bmp bmp;
  CHECK(OpenBmp(bmpPath, &bmp), "%s is a BMP file", name);
  CHECK(bmp.width == width && bmp.height == height, "%s is %dx%d", name, bmp.width, bmp.height);
  /* `expected` holds exactly width × height triples, so pixels are compared only when the size
     agrees. */
  if (bmp.width == width && bmp.height == height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t rgb[3];
        BmpPixel(&bmp, x, y, rgb);
        /* The expected rows have no padding: in a 4-pixel-wide image, pixel (1, 2) starts at 3 *
           (2 * 4 + 1) = 27. */
        const uint8_t* e = expected + 3 * (y * width + x);
        CHECK(memcmp(rgb, e, 3) == 0, "%s pixel %d,%d is %d,%d,%d, expected %d,%d,%d", name, x, y, rgb[0], rgb[1],
              rgb[2], e[0], e[1], e[2]);
      }
    }
  }
  free(bmp.bytes);
  if (!pixdataTool) return;
  char pixPath[4200];
  snprintf(pixPath, sizeof pixPath, "%s.pixdata", bmpPath);
  Pixdata pix;
  CHECK(DecodeWithPixbuf(pixdataTool, bmpPath, pixPath, &pix), "gdk-pixbuf reads %s", name);
  if (pix.bytes && pix.width == (uint32_t)width && pix.height == (uint32_t)height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        /* Skips the 24-byte header and steps by 3 or 4 bytes a pixel; only the first three are
           compared, so an alpha byte doesn't matter. */
        const uint8_t* p = pix.bytes + 24 + (size_t)pix.rowstride * y + pix.channels * x;
        const uint8_t* e = expected + 3 * (y * width + x);
        CHECK(memcmp(p, e, 3) == 0, "gdk-pixbuf: %s pixel %d,%d is %d,%d,%d", name, x, y, p[0], p[1], p[2]);
      }
    }
  } else {
    CHECK(0, "gdk-pixbuf: %s has the size %ux%u", name, pix.width, pix.height);
  }
  free(pix.bytes);
}

/* Returns 0 even when remove fails, so that the rest of the tree is still cleared. */
static int RemoveEntry(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
  (void)st, (void)kind, (void)ftw;
  remove(path);
  return 0;
}

/* Exits with 2 when the arguments or the temporary directory are at fault, 1 when loading or a
   check fails, and 0 otherwise. */
int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <libOxaVSBrisko.so> [gdk-pixbuf-pixdata]\n", argv[0]);
    return 2;
  }
  /* An empty second argument counts as no tool, and the gdk-pixbuf comparison is left out. */
  const char* pixdataTool = argc > 2 && argv[2][0] ? argv[2] : NULL;
  /* mkdtemp writes the final name into this array, so it can't be a string literal. The variable
     is set before dlopen so that the library finds it whenever it looks. */
  char sysroot[] = "/tmp/m470-c-exports-XXXXXX";
  if (!mkdtemp(sysroot) || setenv("M470_SYSROOT", sysroot, 1) != 0) return 2;

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  Create = (CreateFn)Bind(library, "VSCreateImageRaster");
  Filter = (FilterFn)Bind(library, "VSFilter");
  Resize = (ResizeFn)Bind(library, "VSResize");
  SaveA = (SaveAFn)Bind(library, "VSSaveImageRasterA");
  SaveW = (SaveWFn)Bind(library, "VSSaveImageRasterW");
  Release = (ReleaseFn)Bind(library, "VSReleaseHandle");
  /* Stops here because any call below could go through a null pointer. */
  if (g_Failures) return 1;

  /* Colour: lines of red, white and blue, to sRGB, then 6 to 4 pixels across. */
  static const uint8_t lines[3][3] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 255}};
  /* Every line has a single colour, so resizing across must leave these values as they are, and a
     difference points to the filter. */
  static const uint8_t srgb[3][3] = {{201, 9, 16}, {255, 255, 255}, {3, 0, 252}};
  VSImageInfo scanInfo, filteredInfo, smallInfo;
  VSHANDLE scan = Make(&scanInfo, 6, 3, 8, 3);
  VSHANDLE filtered = Make(&filteredInfo, 6, 3, 8, 3);
  VSHANDLE small = Make(&smallInfo, 4, 3, 8, 3);
  CHECK(scan && filtered && small, "colour images made");
  /* Lines are padded to four bytes: 6 pixels of 3 bytes are 18, rounded up to 20, and three lines
     make 60. */
  CHECK(scanInfo.Sync == 20 && scanInfo.Size == 60 && scanInfo.Image != NULL, "Sync %u Size %u", scanInfo.Sync,
        scanInfo.Size);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) memcpy(scanInfo.Image + y * scanInfo.Sync + 3 * x, lines[y], 3);
  }
  CHECK(Filter(VS_FILTER_SRGB, filtered, scan) == 1, "sRGB");
  CHECK(Filter(2, filtered, scan) == 0, "an unknown mode answers 0");
  /* Repeated to show that a refused mode leaves both handles usable. */
  CHECK(Filter(VS_FILTER_SRGB, filtered, scan) == 1, "sRGB again");
  CHECK(Filter(VS_FILTER_SRGB, small, scan) == 0, "a smaller destination is refused");
  CHECK(Resize(small, filtered) == 1, "resize colour");
  uint8_t expectedColour[4 * 3 * 3];
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) memcpy(expectedColour + 3 * (y * 4 + x), srgb[y], 3);
  }
  CHECK(SaveA(small, "rescon-colour.bmp") == 1, "save colour");
  CheckBmp(sysroot, "rescon-colour.bmp", pixdataTool, 4, 3, expectedColour);

  /* Gray: 0, 20, ..., 160 to six samples through the two-thirds kernel, over two lines. */
  VSImageInfo rampInfo, narrowInfo;
  VSHANDLE ramp = Make(&rampInfo, 9, 2, 8, 1);
  VSHANDLE narrow = Make(&narrowInfo, 6, 2, 8, 1);
  CHECK(ramp && narrow, "gray images made");
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 9; ++x) rampInfo.Image[y * rampInfo.Sync + x] = (uint8_t)(20 * x);
  }
  CHECK(Resize(narrow, ramp) == 1, "resize gray");
  CHECK(Resize(narrow, scan) == 0, "gray from colour is refused");
  /* Exact values, so a change in weights or rounding shows up. Merely sampling the ramp at every
     1.5 pixels would give 0, 30, 60, 90, 120, 150. */
  static const uint8_t twoThirds[6] = {6, 33, 66, 93, 120, 160};
  uint8_t expectedGray[6 * 2 * 3];
  for (int i = 0; i < 12; ++i) memset(expectedGray + 3 * i, twoThirds[i % 6], 3);
  CHECK(SaveA(narrow, "rescon-gray.bmp") == 1, "save gray");
  CheckBmp(sysroot, "rescon-gray.bmp", pixdataTool, 6, 2, expectedGray);

  /* 1-bit: 1 0 1 1 across, enlarged to eight pixels and two lines; 0 bits show white. */
  VSImageInfo bitsInfo, wideInfo;
  VSHANDLE bits = Make(&bitsInfo, 4, 1, 1, 1);
  VSHANDLE wide = Make(&wideInfo, 8, 2, 1, 1);
  CHECK(bits && wide && bitsInfo.Sync == 4, "1-bit images made");
  /* 0xB0 is 1011 0000; only the upper four bits are pixels. */
  bitsInfo.Image[0] = 0xB0;
  CHECK(Resize(wide, bits) == 1, "resize 1-bit");
  /* Each bit is doubled, 1 0 1 1 becoming 11 00 11 11, which is 0xCF, and the second line repeats
     the first. */
  CHECK(wideInfo.Image[0] == 0xCF && wideInfo.Image[wideInfo.Sync] == 0xCF, "1-bit lines %02x %02x", wideInfo.Image[0],
        wideInfo.Image[wideInfo.Sync]);
  uint8_t expectedBits[8 * 2 * 3];
  /* Bits run from the highest down: pixels 2 and 3 are 0 bits and become 255, the others 0. */
  for (int i = 0; i < 16; ++i) memset(expectedBits + 3 * i, (0xCF >> (7 - i % 8)) & 1 ? 0 : 255, 3);
  CHECK(SaveA(wide, "rescon-bits.bmp") == 1, "save 1-bit");
  CheckBmp(sysroot, "rescon-bits.bmp", pixdataTool, 8, 2, expectedBits);

  CHECK(SaveW(wide, L"rescon-wide.bmp") == 0, "the wide-character save writes nothing");
  CHECK(FindFile(sysroot, "rescon-wide.bmp") == NULL, "no wide-character file");

  Release(scan);
  Release(filtered);
  Release(small);
  Release(ramp);
  Release(narrow);
  Release(bits);
  Release(wide);
  /* Gives no result to check; the program only has to survive it. */
  Release(NULL);
  /* Must come after the releases and before dlclose, while the library's code can still be called. */
  CHECK(Resize(small, filtered) == 0, "released handles are refused");
  dlclose(library);
  /* FTW_DEPTH visits a directory after its contents, since remove can't delete one that isn't
     empty. */
  nftw(sysroot, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (g_Failures) fprintf(stderr, "%d checks failed\n", g_Failures);
  return g_Failures ? 1 : 0;
}
