/*
 * Keeps an image descriptor in step with the buffer that holds its bytes. Creation and resizing
 * run through AllocateImage, which turns line bytes and Height into a buffer size. Pages are
 * assembled with PutContent, which adds up heights and sizes, and taken apart with MoveFrontPiece,
 * which subtracts them again. The Image address is only good until the buffer changes, so
 * GetImageInfo fetches it anew.
 */
#include "virtualscan/raster/ImageRaster.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "virtualscan/log/COxaLog.h"


uint64_t ImageLineBytes(const VSImageInfo& info) {
  return info.Spp == 3 && info.Order == LINE_ORDER ? uint64_t{info.Sync} * 3 : uint64_t{info.Sync};
}

// The source's position is lost: it is rewound before and after the read. The blank-space flag and
// spill threshold are not copied and start at their defaults.
COxaImageRaster::COxaImageRaster(const COxaImageRaster& other) : rst::COxaRaster() {
  m_Info = other.Refreshed();
  m_Info.Image = nullptr;
  rst::COxaBufferBase* source = other.m_Buffer.get();
  const uint32_t size = other.GetSize();
  if (!source || size == 0 || !COxaRaster::SetSize(size)) return;
  source->Seek(0, rst::OXA_SEEK_SET);
  source->Read(m_Buffer->GetBuffer(), size);
  source->Seek(0, rst::OXA_SEEK_SET);
  m_Info.Size = size;
}

VSImageInfo COxaImageRaster::Refreshed() const {
  VSImageInfo info = m_Info;
  switch (GetBufferTypeID()) {
    // Asking a list for its address would join all its pieces into one block, so its descriptor
    // stands as PutContent and MoveFrontPiece keep it.
    case rst::LISTBUFFER: break;
    case rst::VECTORBUFFER:
      info.Image = m_Buffer->GetBuffer();
      info.Size = m_Buffer->GetSize();
      break;
    default:
      info.Image = nullptr;
      info.Size = GetSize();
      break;
  }
  return info;
}

const VSImageInfo& COxaImageRaster::GetImageInfo() {
  m_Info = Refreshed();
  return m_Info;
}

bool COxaImageRaster::SetSize(uint32_t n) {
  if (!COxaRaster::SetSize(n)) return false;
  if (n == 0) m_Info = EmptyImageInfo();
  m_Info.Size = n;
  return true;
}

bool COxaImageRaster::AllocateImage(bool cleared) {
  const uint64_t line = ImageLineBytes(m_Info);
  if (m_Info.Height == 0) {
    // The base SetSize is called because this class's own would reset the whole descriptor at 0;
    // here Width and Sync must survive.
    if (!COxaRaster::SetSize(0)) return false;
    m_Info.Size = 0;
    return true;
  }
  if (line == 0) return true;
  const uint64_t bytes = line * m_Info.Height;
  // Buffer sizes are 32-bit, so a larger product is refused before the cast could cut it short.
  if (bytes > UINT32_MAX) return false;
  const auto n = static_cast<uint32_t>(bytes);
  if (!(cleared ? COxaRaster::SetSize(n) : COxaRaster::SetSizeForFill(n))) return false;
  m_Info.Size = GetSize();
  return true;
}

bool COxaImageRaster::CreateImageEx(const VSImageInfo& info, bool cleared) {
  if (info.StructSize != kVSImageInfoSize || info.Width < 1 || info.Height < 1) return false;
  Log().WriteLine("COxaImageRaster::CreateImageEx CopyMemory calling");
  m_Info = info;
  m_Info.Image = nullptr;
  Log().WriteLine("COxaImageRaster::CreateImageEx CopyMemory finished");
  if (m_Info.Sync == 0) {
    // Lines are rounded up to whole 32-bit words: 101 pixels of 3 samples at 8 bits are 2424 bits,
    // (2424 + 31) / 32 = 76 words, so Sync is 304. That length covers all samples of a pixel,
    // hence the order is set to PIXEL_ORDER.
    const uint64_t bits = uint64_t{m_Info.Width} * m_Info.Bps * m_Info.Spp;
    if (bits == 0 || bits > 0x7FFFFFE0) return false;
    m_Info.Sync = static_cast<uint32_t>((bits + 31) / 32 * 4);
    m_Info.Order = PIXEL_ORDER;
  }
  Log().WriteLine("COxaImageRaster::CreateImageEx Resize calling");
  bool done = false;
  try {
    done = AllocateImage(cleared);
  } catch (const std::bad_alloc&) {
    Log().Write("Error Number: 0x%08x  Address: 0x%08x", static_cast<unsigned>(ENOMEM), 0u);
  }
  Log().WriteLine("COxaImageRaster::CreateImageEx Resize finished");
  return done;
}

bool COxaImageRaster::Copy(COxaImageRaster& source) {
  if (&source == this) return true;
  m_Info = source.GetImageInfo();
  // The address just copied points into the source's buffer and must not stay here if a later step
  // fails.
  m_Info.Image = nullptr;
  if (!SetType(rst::VECTORBUFFER)) {
    Log().WriteLine("COxaImageRaster::Copy SetType Failed");
    return false;
  }
  const uint32_t size = source.GetSize();
  if (!COxaRaster::SetSize(size)) {
    Log().Write("COxaImageRaster::Copy SetSize Failed (%d)", static_cast<int>(size));
    return false;
  }
  m_Info.Size = size;
  if (size == 0) return true;
  if (!source.Seek(0, rst::OXA_SEEK_SET)) {
    Log().WriteLine("COxaImageRaster::Copy Seek Failed");
    return false;
  }
  if (source.Read(m_Buffer->GetBuffer(), size) != size) {
    Log().WriteLine("COxaImageRaster::Copy Read Failed");
    return false;
  }
  if (!Seek(0, rst::OXA_SEEK_SET)) {
    Log().WriteLine("COxaImageRaster::Copy Seek SEEK_SET Failed");
    return false;
  }
  if (!source.Seek(0, rst::OXA_SEEK_SET)) {
    Log().WriteLine("COxaImageRaster::Copy src.Seek SEEK_SET Failed");
    return false;
  }
  m_Info.Image = m_Buffer->GetBuffer();
  return true;
}

bool COxaImageRaster::Attach(COxaImageRaster& source) {
  if (&source == this) return true;
  const VSImageInfo info = source.m_Info;
  if (!COxaRaster::Attach(static_cast<rst::COxaRaster&>(source))) return false;
  m_Info = info;
  m_BlankSpace = source.m_BlankSpace;
  source.m_Info = EmptyImageInfo();
  return true;
}

bool COxaImageRaster::PutContent(COxaImageRaster& source) {
  if (&source == this) return false;
  if (source.GetSize() == 0) return true;
  const VSImageInfo& piece = source.GetImageInfo();
  // The first piece supplies the format; its Height and Size start from 0 because the sums below
  // add them.
  if (GetSize() == 0) {
    m_Info = piece;
    m_Info.Image = nullptr;
    m_Info.Height = 0;
    m_Info.Size = 0;
  }
  m_Info.Height += piece.Height;
  m_Info.Size += piece.Size;
  // The list's size is taken before this piece joins. With a 64 MiB threshold, a 10 MiB piece
  // added to 60 MiB stays in memory, and the next one goes to a file.
  if ((source.GetSize() > m_SpillThreshold || GetSize() > m_SpillThreshold) &&
      GetBufferTypeID() == rst::LISTBUFFER && source.GetBufferTypeID() != rst::LISTBUFFER) {
    Log().WriteLine(
        "COxaImageRaster::PutContent threshold over and GetBufferTypeID() == LISTBUFFER && "
        "Buffer.GetBufferTypeID()!=LISTBUFFER");
    if (!source.SetType(rst::FILEBUFFER)) return false;
  }
  std::unique_ptr<rst::COxaBufferBase> buffer = source.Detach();
  if (COxaRaster::PutContent(buffer)) return true;
  // A refused buffer goes back to the source, so its bytes are not lost.
  if (buffer) *source.GetBufferSlot() = std::move(buffer);
  return false;
}

bool COxaImageRaster::PutContent(std::unique_ptr<COxaImageRaster>& source) {
  if (!source || !PutContent(*source)) return false;
  source.reset();
  return true;
}

// Only whole lines count: 1000 bytes at 300 a line give Height 3 and a 900-byte buffer.
void COxaImageRaster::SetHeightFromSize(uint32_t n) {
  const uint64_t line = ImageLineBytes(m_Info);
  if (line == 0) {
    SetSize(n);
    return;
  }
  m_Info.Height = static_cast<uint32_t>(n / line);
  AllocateImage();
}

bool COxaImageRaster::MoveFrontPiece(COxaImageRaster& target) {
  if (&target == this || target.GetSize() != 0 || !DetachFrontTo(target)) return false;
  const uint64_t line = ImageLineBytes(m_Info);
  if (m_Info.Sync == 0 || line == 0) return true;
  // A partial last line is not counted. The minimums below stop this image's unsigned Height and
  // Size from wrapping below 0.
  const uint32_t lines = static_cast<uint32_t>(target.GetSize() / line);
  const uint32_t bytes = static_cast<uint32_t>(lines * line);
  target.m_Info = m_Info;
  target.m_Info.Image = nullptr;
  target.m_Info.Height = lines;
  target.m_Info.Size = bytes;
  m_Info.Height -= std::min(m_Info.Height, lines);
  m_Info.Size -= std::min(m_Info.Size, bytes);
  return true;
}

// The size is checked first, so a list is not joined into one block for a request that would be
// refused anyway.
uint8_t* COxaImageRaster::CheckedImage(uint64_t rows, uint64_t stride) {
  if (rows * stride > GetSize()) return nullptr;
  return GetBuffer();
}
