/*
 * Lays out and owns the bytes of a device command block and reaches them through named fields.
 * Build sizes a zeroed buffer from the field table, then creates one field per entry and has it
 * write its default. Fields hold raw pointers into the buffer, so the two must change together: a
 * copy redirects the pointers to its own buffer, a move takes both along. Load overwrites the
 * bytes in place, which leaves those pointers valid.
 */
#include "framework/cmd/SDKCmdC.h"

#include <algorithm>
#include <cstring>

#include "framework/SDKErrors.h"

int SDKCmdC::Build(const char* name, std::span<const SDKCmdFieldSpec> fields) {
  Clear();
  // Only the pointer is kept, so the name must outlive the block and its copies.
  m_Name = name ? name : "";

  // The table ends at the first CMD_END entry or at the end of the span, whichever comes first;
  // the length is worked out from that part alone.
  size_t count = 0;
  while (count < fields.size() && fields[count].kind != CMD_END) ++count;
  fields = fields.first(count);

  const uint32_t length = SDKCmdLayoutLength(fields);
  m_Buffer = std::make_unique<uint8_t[]>(length);  // zeroed
  m_Fields.reserve(count);

  int result = 0;
  uint32_t position = 0;
  for (const SDKCmdFieldSpec& spec : fields) {
    uint8_t* data = m_Buffer.get() + position;
    uint8_t mask = spec.mask;
    if (spec.kind == CMD_BITS) {
      // A bit field lives in the last byte laid out before it; with no such byte it has nowhere to be.
      if (mask == 0 || kSDKCmdShiftTable[mask] == kSDKCmdBadMask || position == 0) {
        mask = 0;
        // The result stays set when later fields are fine, so one misplaced bit field marks the
        // whole build. The layout still carries on to the end.
        result = kSDKCmdBadMask;
      }
      // After a single one-byte field position is 1, so a bit field that follows points to byte 0.
      data = position ? data - 1 : nullptr;
    }
    m_Fields.push_back(SDKCmdFieldC(spec, data, mask));
    m_Fields.back().SetDefault();
    position += m_Fields.back().GetSize();
  }
  m_length = length;
  m_BuildResult = result;
  return result;
}

void SDKCmdC::Clear() noexcept {
  m_length = 0;
  m_Buffer.reset();
  m_Name = "";
  m_Fields.clear();
  m_BuildResult = 0;
}

void SDKCmdC::CopyFrom(const SDKCmdC& other) {
  // Everything that can throw happens on locals first, so a failed allocation leaves this block as
  // it was.
  auto buffer = std::make_unique<uint8_t[]>(other.m_length);
  if (other.m_length) std::memcpy(buffer.get(), other.m_Buffer.get(), other.m_length);
  std::vector<SDKCmdFieldC> fields = other.m_Fields;
  for (SDKCmdFieldC& f : fields) {
    // Keeps each field's offset: one that pointed 2 bytes into the other buffer points 2 bytes
    // into the new one. Null pointers of unplaced bit fields stay null.
    if (f.m_Data) f.m_Data = buffer.get() + (f.m_Data - other.m_Buffer.get());
  }
  m_length = other.m_length;
  m_Buffer = std::move(buffer);
  m_Name = other.m_Name;
  m_Fields = std::move(fields);
  m_BuildResult = other.m_BuildResult;
}

SDKCmdC::SDKCmdC(const SDKCmdC& other) { CopyFrom(other); }

SDKCmdC& SDKCmdC::operator=(const SDKCmdC& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// The fields point into the buffer, and both move along unchanged.
SDKCmdC::SDKCmdC(SDKCmdC&& other) noexcept
    : m_length(other.m_length),
      m_Buffer(std::move(other.m_Buffer)),
      m_Name(other.m_Name),
      m_Fields(std::move(other.m_Fields)),
      m_BuildResult(other.m_BuildResult) {
  // Length and name were merely copied, so the source is cleared to make it a consistent empty
  // block.
  other.Clear();
}

SDKCmdC& SDKCmdC::operator=(SDKCmdC&& other) noexcept {
  // Without this test, moving a block onto itself would end in Clear and lose its contents.
  if (this != &other) {
    m_length = other.m_length;
    m_Buffer = std::move(other.m_Buffer);
    m_Name = other.m_Name;
    m_Fields = std::move(other.m_Fields);
    m_BuildResult = other.m_BuildResult;
    other.Clear();
  }
  return *this;
}

size_t SDKCmdC::Load(std::span<const uint8_t> bytes) {
  // GetBytes is empty without a buffer, so n is then 0 and nothing is copied. Surplus input is
  // ignored, and after a short input the remaining bytes keep their old values.
  const size_t n = std::min<size_t>(bytes.size(), GetBytes().size());
  if (n) std::memcpy(m_Buffer.get(), bytes.data(), n);
  return n;
}

SDKCmdFieldC& SDKCmdC::GetField(size_t index) {
  if (index >= m_Fields.size()) IsisThrow(ERR_BAD_ARGUMENT);
  return m_Fields[index];
}

const SDKCmdFieldC& SDKCmdC::GetField(size_t index) const {
  if (index >= m_Fields.size()) IsisThrow(ERR_BAD_ARGUMENT);
  return m_Fields[index];
}

SDKCmdFieldC* SDKCmdC::FindField(std::string_view name) {
  for (SDKCmdFieldC& f : m_Fields) {
    if (name == f.GetName()) return &f;
  }
  return nullptr;
}

const SDKCmdFieldC* SDKCmdC::FindField(std::string_view name) const {
  // Casting const away is sound because the other overload only searches; the result becomes const
  // again on return.
  return const_cast<SDKCmdC*>(this)->FindField(name);
}
