// The image record: construction, buffers, geometry and line edits. The writers are in
// ImageWriters.cpp.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/OxaClassLib/LineRoutines.h"
#include "driver/OxaClassLib/MemoryRetry.h"
#include "driver/OxaClassLib/PageMemory.h"

using namespace OxaClassLib;

namespace {

// Lines padded to 4 bytes.
int64_t PaddedPitch(int64_t width, int64_t bps, int64_t samplesInLine) {
  // 100 pixels of 1 bit give 131 / 32 = 4 words, so 16 bytes.
  return (width * bps * samplesInLine + 31) / 32 * 4;
}

// For dwBufferSize values: what 32 unsigned bits cannot hold is thrown, not cut off.
uint32_t ToSize(int64_t bytes) {
  if (bytes < 0 || bytes > int64_t{UINT32_MAX}) OXA_THROW(ZIZ_ERR_SOFTWARE);
  return static_cast<uint32_t>(bytes);
}

int32_t ToWord(int64_t value) {
  if (value < 0 || value > int64_t{INT32_MAX}) OXA_THROW(ZIZ_ERR_SOFTWARE);
  return static_cast<int32_t>(value);
}

}  // namespace

CImageInfo::CImageInfo(IMAGEINFO* info) : m_Info(info) {
  if (m_Info) m_Info->dwBufferSize = ToSize(int64_t{LinePitch()} * Height());
}

// Both objects point at the same pixels, so the view must not be used after the other frees its
// buffer. m_OwnsBuffer stays false here.
CImageInfo::CImageInfo(const CImageInfo& other) : m_WhiteIsZero(other.m_WhiteIsZero) {
  if (other.m_Info) {
    m_Info = new IMAGEINFO(*other.m_Info);
    m_OwnsInfo = true;
  }
}

CImageInfo::CImageInfo(int32_t width, int32_t height, int32_t bps, int32_t spp, int32_t order) {
  // Order 0 keeps all samples of a pixel side by side, so the line holds spp samples per pixel;
  // otherwise the pitch is that of one sample per pixel.
  Create(width, ToWord(PaddedPitch(width, bps, order == 0 ? spp : 1)), height, bps, spp, order);
}

CImageInfo::CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order) {
  Create(width, sync, height, bps, spp, order);
}

CImageInfo::CImageInfo(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order,
                       void* buffer, uint32_t size) {
  if (sync == 0) sync = ToWord(PaddedPitch(width, bps, order == 0 ? spp : 1));
  SetImage(width, sync, height, bps, spp, order, buffer, size);
}

CImageInfo::~CImageInfo() {
  // Before the record is deleted, because the buffer's address is kept only there.
  FreeBuffer();
  if (m_OwnsInfo) delete m_Info;
}

uint8_t* CImageInfo::AllocateBuffer(uint32_t size) { return Allocate(size, true); }

// Frees an owned buffer first, so a throw leaves the object owning none. The new address is only
// returned: the caller must put it into the record, as Create does through SetImage, because
// FreeBuffer finds it there.
uint8_t* CImageInfo::Allocate(uint32_t size, bool cleared) {
  FreeBuffer();
  void* p = AllocateImageBuffer(size, size > 0, cleared);
  if (!p) {
    if (size > 0) OXA_THROW(ZIZ_ERR_NOMEM);
    return nullptr;
  }
  m_OwnsBuffer = true;
  m_VirtualMemory = size > 0;
  return static_cast<uint8_t*>(p);
}

void CImageInfo::FreeBuffer() {
  // A view keeps its pointer; only an owned buffer is freed and its pointer cleared.
  if (!m_OwnsBuffer) return;
  if (m_Info && m_Info->lpBuffer) {
    FreeImageBuffer(m_Info->lpBuffer);
    m_Info->lpBuffer = nullptr;
  }
  m_OwnsBuffer = false;
  m_VirtualMemory = false;
}

uint8_t* CImageInfo::AttachBuffer(void* p) {
  if (!m_OwnsBuffer) GetInfo()->lpBuffer = static_cast<uint8_t*>(p);
  return GetPtr();
}

// The record still points at the buffer, so the image goes on as a view and must not touch the
// pixels once the caller has freed them.
uint8_t* CImageInfo::DetachBuffer() {
  if (!m_OwnsBuffer) return nullptr;
  m_OwnsBuffer = false;
  m_VirtualMemory = false;
  return GetPtr();
}

uint8_t* CImageInfo::SetBufferPointer(void* p) {
  if (m_OwnsBuffer) return nullptr;
  GetInfo()->lpBuffer = static_cast<uint8_t*>(p);
  return GetPtr();
}

int32_t CImageInfo::SetWidth(int32_t width) {
  GetInfo()->lWidth = width;
  return width;
}

int32_t CImageInfo::SetHeight(int32_t height) {
  GetInfo()->lHeight = height;
  // The size always follows pitch x height, so a caller wanting another size must call SetSize
  // afterwards.
  SetSize(ToSize(int64_t{LinePitch()} * height));
  return height;
}

int32_t CImageInfo::SetSync(int32_t sync) {
  GetInfo()->lSync = sync;
  SetSize(ToSize(int64_t{LinePitch()} * Height()));
  return sync;
}

// Changes the record only: pixels are not converted and the buffer is not reallocated.
int32_t CImageInfo::SetBps(int32_t bps) {
  const int32_t old = Bps();
  if (bps == old) return old;
  GetInfo()->lBps = bps;
  if (old != 0) {
    const int64_t scaled = (int64_t{Sync()} * bps / old + 3) / 4 * 4;
    // A pitch scaled from a padded line can be shorter than a line of the new depth needs.
    const int64_t needed = PaddedPitch(Width(), bps, Order() == 0 ? Spp() : 1);
    // Width 100 and pitch 100 going from 8 bits to 1 scale to 12 bytes, which hold just 96 pixels;
    // the needed 16 wins. SetSync also renews the size.
    SetSync(ToWord(std::max(scaled, needed)));
  }
  return Bps();
}

void CImageInfo::SetSize(uint32_t size) { GetInfo()->dwBufferSize = size; }

void CImageInfo::SetOrder(int32_t order) { GetInfo()->lRGBOrder = order; }

void CImageInfo::SetResolution(int32_t x, int32_t y) {
  GetInfo()->lXResolution = x;
  // m_Info can be used directly because GetInfo on the line before has made it.
  if (y > 0) m_Info->lYResolution = y;
}

void CImageInfo::Create(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order,
                        bool cleared) {
  if (width < 0 || sync < 0 || height < 0 || bps < 0 || spp < 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
  // With order 1 a line of the image is spp plane lines, each sync bytes long. Sync 100, height 50
  // and spp 3 give a pitch of 300, a size of 15000 and an allocation of 15300.
  const int64_t pitch = int64_t{sync} * (order == 1 ? spp : 1);
  const uint32_t size = ToSize(pitch * height);
  const uint32_t withSpare = ToSize(int64_t{size} + pitch);
  uint8_t* buffer = RetryOnNoMemory(MemoryRetryCount(), "retry CImageInfo::AllocateBuffer\r\n",
                                    [&] { return cleared ? AllocateBuffer(withSpare) : Allocate(withSpare, false); });
  // Stores the new address and, on purpose, the size without the spare line.
  SetImage(width, sync, height, bps, spp, order, buffer, size);
}

// Overwrites lpBuffer without freeing it, so an owned buffer must be released or detached before;
// Create has done so through Allocate.
void CImageInfo::SetImage(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp, int32_t order,
                          void* buffer, uint32_t size) {
  IMAGEINFO* info = GetInfo();
  info->lWidth = width;
  info->lSync = sync;
  info->lHeight = height;
  info->lBps = bps;
  info->lSpp = spp;
  info->lRGBOrder = order;
  info->lpBuffer = static_cast<uint8_t*>(buffer);
  info->dwBufferSize = size;
}

bool CImageInfo::SetWhiteIsZero(bool whiteIsZero) {
  if (whiteIsZero != m_WhiteIsZero) {
    Invert();
    m_WhiteIsZero = whiteIsZero;
  }
  return m_WhiteIsZero;
}

bool CImageInfo::SetBlackIsZero(bool blackIsZero) { return !SetWhiteIsZero(!blackIsZero); }

// Runs over all dwBufferSize bytes, padding included, but not over the spare line.
void CImageInfo::Invert() { InvertBytesChecked(GetPtr(), GetSize()); }

std::unique_ptr<CImageInfo> CImageInfo::CreateCompatible() const {
  if (!m_Info) return nullptr;
  try {
    auto image = std::make_unique<CImageInfo>(Width(), Sync(), Height(), Bps(), Spp(), Order());
    // The fields are set directly: SetResolution would drop a vertical value of 0, and
    // SetWhiteIsZero would invert the new buffer for nothing.
    image->m_Info->lXResolution = XRes();
    image->m_Info->lYResolution = YRes();
    image->m_WhiteIsZero = m_WhiteIsZero;
    return image;
  } catch (int32_t) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Padding is not compared, so two images with different pitches can still be equal. Resolution and
// WhiteIsZero do not count either.
bool CImageInfo::IsSameImage(const CImageInfo& other) const {
  if (!m_Info || !other.m_Info) return false;
  if (Width() != other.Width() || Height() != other.Height() || Bps() != other.Bps() || Spp() != other.Spp() ||
      Order() != other.Order()) {
    return false;
  }
  // Every sample of every plane line counts.
  const auto bits = static_cast<size_t>(int64_t{Width()} * Bps() * (Order() == 0 ? Spp() : 1));
  const int64_t lines = PlaneLines();
  // If a buffer is lacking, the images are equal only when both lack it.
  if (lines > 0 && bits > 0 && (!GetPtr() || !other.GetPtr())) return GetPtr() == other.GetPtr();
  // A record whose lines do not fit its pitch or its buffer cannot be compared.
  if (!LinesFit(LineBytes()) || !other.LinesFit(other.LineBytes())) return false;
  for (int64_t i = 0; i < lines; ++i) {
    if (CompareBits(GetPtr() + i * Sync(), other.GetPtr() + i * other.Sync(), bits) != 0) return false;
  }
  return true;
}

bool CImageInfo::Crop(int32_t x, int32_t y, int32_t w, int32_t h) {
  // The sums are made in 64 bits so that a large x + w cannot wrap and pass the test.
  if (!m_Info || x < 0 || y < 0 || w < 0 || h < 0 || int64_t{x} + w > Width() || int64_t{y} + h > Height()) {
    return false;
  }
  const int64_t pitch = LinePitch();
  const int64_t column = ColumnOffset(x);
  uint8_t* p = GetPtr();
  // A view changes its record only; the pitch stays, so the lines are still found in the caller's
  // buffer.
  if (!m_OwnsBuffer) {
    SetWidth(w);
    SetHeight(h);
    if (p) SetBufferPointer(p + y * pitch + column);
    return true;
  }
  if (!LinesFit(LineBytes()) || !LinesFit(Sync())) return false;
  if (p && pitch > 0) {
    const auto keep = static_cast<size_t>(pitch - column);
    for (int64_t i = 0; i < h; ++i) std::memmove(p + i * pitch, p + (y + i) * pitch + column, keep);
    // A 1-bit area that starts inside a byte is moved to the byte's first bit.
    if (const int64_t bits = int64_t{x} * Bps() * (Order() == 0 ? Spp() : 1) % 8; bits != 0) {
      // For x = 10 the byte move covered 8 pixels and the remaining 2 are shifted out here, for
      // each plane line separately.
      const int64_t planes = Order() == 1 ? Spp() : 1;
      for (int64_t i = 0; i < int64_t{h} * planes; ++i) ShiftBits(p + i * Sync(), -bits, static_cast<size_t>(Sync()));
    }
  }
  SetWidth(w);
  SetHeight(h);
  return true;
}

void CImageInfo::CropCenter(double r) {
  // Written as a negation so that NaN is refused too.
  if (!(r >= 0.0 && r < 1.0)) return;
  const double margin = (1.0 - r) / 2.0;
  const auto x = static_cast<int32_t>(std::floor(margin * Width()));
  const auto y = static_cast<int32_t>(std::floor(margin * Height()));
  // For r = 0.5 and width 101, x is floor(25.25) = 25 and 51 columns stay. Rounding the margin
  // down can keep one column more, never less.
  Crop(x, y, Width() - 2 * x, Height() - 2 * y);
}

// Removes the first n columns; pitch and buffer size stay, and only the width shrinks.
void CImageInfo::CutLeft(int32_t n) {
  if (!m_Info || n <= 0 || n > Width()) return;
  uint8_t* p = GetPtr();
  if (Bps() == 1) {
    const auto bits = static_cast<ptrdiff_t>(int64_t{n} * (Order() == 0 ? Spp() : 1));
    const auto bytes = static_cast<size_t>(LineBytes());
    if (!LinesFit(LineBytes())) return;
    for (int64_t i = 0; p && i < PlaneLines(); ++i) ShiftBits(p + i * Sync(), -bits, bytes);
    SetWidth(Width() - n);
    return;
  }
  if (Bps() == 8 && Spp() == 3 && Order() != 0 && Order() != 1) {
    NoCodeHere(__FILE__, 861);
    return;
  }
  // Two 12-bit samples share three bytes, so an odd column can start in the middle of a byte,
  // which a byte move cannot reach.
  if (Bps() == 12 && n % 2 != 0) {
    NoCodeHere(__FILE__, 835);
    return;
  }
  if (Bps() != 8 && Bps() != 12 && Bps() != 16) return;
  const int64_t distance = ColumnOffset(n);
  if (p && distance < GetSize()) std::memmove(p, p + distance, GetSize() - static_cast<size_t>(distance));
  SetWidth(Width() - n);
}

// Closes the gaps between lines, taking each line from column x on. At 8 bits, width 100, pitch
// 128 and x = 4, bytes 4 to 103 of each line are kept and the pitch becomes 100. Nothing happens
// if the pixels would run past the old pitch.
void CImageInfo::PackLines(int32_t x) {
  if (!m_Info || x < 0) return;
  const int64_t packed = LineBytes();
  const int64_t column = ColumnOffset(x);
  if (packed == Sync() || column + packed > Sync() || !LinesFit(Sync())) return;
  uint8_t* p = GetPtr();
  for (int64_t i = 0; p && i < PlaneLines(); ++i) {
    // Lines only move towards the start, so going upwards never overwrites one not yet moved.
    std::memmove(p + i * packed, p + i * Sync() + column, static_cast<size_t>(packed));
  }
  SetSync(static_cast<int32_t>(packed));
}

void CImageInfo::Realign(int32_t align, int32_t x) {
  if (!m_Info || align <= 0 || x < 0) return;
  const int64_t bits = int64_t{Width()} * Bps() * (Order() == 0 ? Spp() : 1);
  // Rounds the line up to a multiple of align bytes: 800 bits with align 64 give 2 units, a pitch
  // of 128.
  const int64_t pitch = align * ((bits + 8 * int64_t{align} - 1) / (8 * int64_t{align}));
  const int64_t old = Sync();
  if (pitch == old || !LinesFit(old)) return;
  const int64_t column = std::min(ColumnOffset(x), old);
  const int64_t lines = PlaneLines();
  uint8_t* p = GetPtr();
  // A shorter pitch is made in place and keeps the buffer; a longer one needs the new allocation
  // below.
  if (pitch < old) {
    const auto copy = static_cast<size_t>(std::min(pitch, old - column));
    for (int64_t i = 0; p && i < lines; ++i) std::memmove(p + i * pitch, p + i * old + column, copy);
    SetSync(ToWord(pitch));
    return;
  }
  const uint32_t size = ToSize(pitch * lines);
  // The same spare line as in Create: one full line, with all its planes for order 1.
  const uint32_t spare = ToSize(pitch * (Order() == 1 ? Spp() : 1));
  auto* grown = static_cast<uint8_t*>(AllocateImageBuffer(size_t{size} + spare, m_VirtualMemory));
  if (!grown) OXA_THROW(ZIZ_ERR_NOMEM);
  const auto copy = static_cast<size_t>(old - column);
  for (int64_t i = 0; i < lines; ++i) {
    uint8_t* line = grown + i * pitch;
    if (p) std::memcpy(line, p + i * old + column, copy);
    // The bytes the old line could not supply are zeroed, so the wider padding has a known
    // content.
    std::memset(line + copy, 0, static_cast<size_t>(pitch) - copy);
  }
  std::memset(grown + size, 0, spare);
  // FreeBuffer clears the flag, so it is saved first. For a view FreeBuffer does nothing: the
  // caller's memory stays and the object now owns the grown copy.
  const bool virtualMemory = m_VirtualMemory;
  FreeBuffer();
  TakeBuffer(grown, virtualMemory);
  SetSync(ToWord(pitch));
}

void CImageInfo::DeleteLines(int32_t first, int32_t count) {
  const int64_t height = Height();
  if (!m_Info || height <= 0 || count <= 0) return;
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(int64_t{first} + count - 1, height - 1);
  if (from > to || !LinesFit(Sync())) return;
  const int64_t pitch = LinePitch();
  if (uint8_t* p = GetPtr()) {
    std::memmove(p + from * pitch, p + (to + 1) * pitch, static_cast<size_t>((height - to - 1) * pitch));
  }
  SetHeight(static_cast<int32_t>(height - (to - from + 1)));
}

// Copies the lines in reverse order into a new buffer, which the object then owns even if it was a
// view. If memory is short, the image stays unflipped and nothing is reported.
void CImageInfo::FlipVertical() {
  uint8_t* p = GetPtr();
  const int64_t pitch = LinePitch();
  if (!p || pitch <= 0) return;
  const uint32_t size = GetSize();
  auto* flipped = static_cast<uint8_t*>(AllocateImageBuffer(size_t{size} + static_cast<size_t>(pitch), true));
  if (!flipped) return;
  // Only lines that lie wholly inside the buffer size are flipped.
  const int64_t lines = std::min<int64_t>(Height(), size / pitch);
  for (int64_t i = 0; i < lines; ++i) {
    // A full pitch is copied, so the planes of an order 1 line stay together and in sequence.
    std::memcpy(flipped + i * pitch, p + (lines - 1 - i) * pitch, static_cast<size_t>(pitch));
  }
  FreeBuffer();
  TakeBuffer(flipped, true);
}

int CImageInfo::Mirror() {
  uint8_t* p = GetPtr();
  if (!m_Info) return 0;
  const int64_t width = Width();
  if (Bps() == 8 && Spp() == 3 && Order() == 0) {
    if (!LinesFit(3 * width)) return 0;
    // Whole triplets change places, so the samples inside a pixel keep their order.
    for (int64_t i = 0; p && i < Height(); ++i) ReverseTriplets(p + i * Sync(), static_cast<size_t>(3 * width));
    return 1;
  }
  if (Bps() == 8 && (Spp() == 1 || (Spp() == 3 && Order() == 1))) {
    if (!LinesFit(width)) return 0;
    for (int64_t i = 0; p && i < PlaneLines(); ++i) ReverseBytes(p + i * Sync(), static_cast<size_t>(width));
    return 1;
  }
  if (Bps() == 1 && (Spp() == 1 || Order() == 1)) {
    const auto bytes = static_cast<size_t>((width + 7) / 8);
    const auto pad = static_cast<ptrdiff_t>(((width + 7) & ~int64_t{7}) - width);
    if (!LinesFit(static_cast<int64_t>(bytes))) return 0;
    for (int64_t i = 0; p && i < PlaneLines(); ++i) {
      ReverseBits(p + i * Sync(), bytes);
      // Reversing whole bytes brings the padding to the front. For width 13 it is 3 bits of 16,
      // and the shift by 3 puts the first pixel back at bit 0.
      ShiftBits(p + i * Sync(), -pad, bytes);
    }
    return 1;
  }
  return 0;
}

// Draws a vertical run of count pixels downwards from (x, y), cut off at the last line.
void CImageInfo::FillColumn(int32_t x, int32_t y, int32_t count, uint32_t value) {
  uint8_t* p = GetPtr();
  if (!p || x < 0 || x >= Width() || y < 0 || y >= Height() || count <= 0) return;
  const auto n = static_cast<size_t>(std::min<int64_t>(count, int64_t{Height()} - y));
  const int64_t pitch = LinePitch();
  uint8_t* line = p + y * pitch;
  if (Bps() == 1) {
    if (Spp() != 1) {
      NoCodeHere(__FILE__, 615);
      return;
    }
    // Only the byte that holds the column has to exist: for x = 17 that is byte 2, so 3 bytes.
    if (!LinesFit(x / 8 + 1)) return;
    SetBitRun(line, static_cast<size_t>(x), pitch, n);
    return;
  }
  if (Bps() != 8) return;
  if (Spp() == 1) {
    if (!LinesFit(int64_t{x} + 1)) return;
    FillStrided(line + x, static_cast<uint8_t>(value), pitch, n);
    return;
  }
  if (Spp() != 3) {
    NoCodeHere(__FILE__, 638);
    return;
  }
  // The value is laid out as 0xRRGGBB: 0x102030 gives red 0x10, green 0x20 and blue 0x30.
  const auto red = static_cast<uint8_t>(value >> 16);
  const auto green = static_cast<uint8_t>(value >> 8);
  const auto blue = static_cast<uint8_t>(value);
  if ((Order() == 0 || Order() == 1) && !LinesFit(Order() == 0 ? 3 * int64_t{x} + 3 : int64_t{x} + 1)) return;
  if (Order() == 1) {
    // The three planes follow each other at Sync() distance inside a line, while a step of pitch
    // leads to the same plane one line down.
    FillStrided(line + x, red, pitch, n);
    FillStrided(line + Sync() + x, green, pitch, n);
    FillStrided(line + 2 * int64_t{Sync()} + x, blue, pitch, n);
  } else if (Order() == 0) {
    FillStrided(line + 3 * int64_t{x}, red, pitch, n);
    FillStrided(line + 3 * int64_t{x} + 1, green, pitch, n);
    FillStrided(line + 3 * int64_t{x} + 2, blue, pitch, n);
  } else {
    NoCodeHere(__FILE__, 635);
  }
}

IMAGEINFO* CImageInfo::GetInfo() {
  if (!m_Info) {
    m_Info = new IMAGEINFO(MakeImageInfoRecord());
    m_OwnsInfo = true;
  }
  return m_Info;
}

// Being const, it makes no record for an empty object and returns a fresh default one instead.
IMAGEINFO CImageInfo::GetImageInfo() const { return m_Info ? *m_Info : MakeImageInfoRecord(); }

CImageInfo::Rect CImageInfo::GetRect() const { return {XPosition(), YPosition(), Width(), Height()}; }

int64_t CImageInfo::LineBytes() const {
  return (int64_t{Width()} * Bps() * (Order() == 0 ? Spp() : 1) + 7) / 8;
}

// Rounds down to a whole byte: column 10 at 1 bit gives byte 1, and the 2 bits left over are the
// caller's to handle.
int64_t CImageInfo::ColumnOffset(int32_t x) const { return int64_t{x} * Bps() * (Order() == 0 ? Spp() : 1) / 8; }

bool CImageInfo::LinesFit(int64_t lineBytes) const {
  const int64_t lines = PlaneLines();
  if (lines <= 0 || lineBytes <= 0) return true;
  if (!GetPtr() || lineBytes > Sync()) return false;
  // The last line needs its pixels only, not its padding: 10 lines of pitch 100 with 90 bytes used
  // need 990 bytes.
  return (lines - 1) * Sync() + lineBytes <= int64_t{GetSize()};
}

int64_t CImageInfo::PlaneLines() const { return int64_t{Height()} * (Order() == 1 ? Spp() : 1); }

// Replaces the pointer without freeing the old buffer, so call FreeBuffer first.
void CImageInfo::TakeBuffer(uint8_t* buffer, bool virtualMemory) {
  GetInfo()->lpBuffer = buffer;
  m_OwnsBuffer = true;
  m_VirtualMemory = virtualMemory;
}
