#include "framework/cmd/SDKCmdC.h"

#include <algorithm>
#include <cstring>

#include "framework/SDKErrors.h"

int SDKCmdC::Build(const char* name, std::span<const SDKCmdFieldSpec> fields) {
  Clear();
  m_name = name ? name : "";

  size_t count = 0;
  while (count < fields.size() && fields[count].kind != CMD_END) ++count;
  fields = fields.first(count);

  const uint32_t length = SDKCmdLayoutLength(fields);
  m_buffer = std::make_unique<uint8_t[]>(length);  // zeroed
  m_fields.reserve(count);

  int result = 0;
  uint32_t position = 0;
  for (const SDKCmdFieldSpec& spec : fields) {
    uint8_t* data = m_buffer.get() + position;
    uint8_t mask = spec.mask;
    if (spec.kind == CMD_BITS) {
      // A bit field lives in the last byte laid out before it; with no such byte it has nowhere to be.
      if (mask == 0 || kSDKCmdShiftTable[mask] == kSDKCmdBadMask || position == 0) {
        mask = 0;
        result = kSDKCmdBadMask;
      }
      data = position ? data - 1 : nullptr;
    }
    m_fields.push_back(SDKCmdFieldC(spec, data, mask));
    m_fields.back().SetDefault();
    position += m_fields.back().GetSize();
  }
  m_length = length;
  m_buildResult = result;
  return result;
}

void SDKCmdC::Clear() noexcept {
  m_length = 0;
  m_buffer.reset();
  m_name = "";
  m_fields.clear();
  m_buildResult = 0;
}

void SDKCmdC::CopyFrom(const SDKCmdC& other) {
  auto buffer = std::make_unique<uint8_t[]>(other.m_length);
  if (other.m_length) std::memcpy(buffer.get(), other.m_buffer.get(), other.m_length);
  std::vector<SDKCmdFieldC> fields = other.m_fields;
  for (SDKCmdFieldC& f : fields) {
    if (f.m_data) f.m_data = buffer.get() + (f.m_data - other.m_buffer.get());
  }
  m_length = other.m_length;
  m_buffer = std::move(buffer);
  m_name = other.m_name;
  m_fields = std::move(fields);
  m_buildResult = other.m_buildResult;
}

SDKCmdC::SDKCmdC(const SDKCmdC& other) { CopyFrom(other); }

SDKCmdC& SDKCmdC::operator=(const SDKCmdC& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// The fields point into the buffer, and both move along unchanged.
SDKCmdC::SDKCmdC(SDKCmdC&& other) noexcept
    : m_length(other.m_length),
      m_buffer(std::move(other.m_buffer)),
      m_name(other.m_name),
      m_fields(std::move(other.m_fields)),
      m_buildResult(other.m_buildResult) {
  other.Clear();
}

SDKCmdC& SDKCmdC::operator=(SDKCmdC&& other) noexcept {
  if (this != &other) {
    m_length = other.m_length;
    m_buffer = std::move(other.m_buffer);
    m_name = other.m_name;
    m_fields = std::move(other.m_fields);
    m_buildResult = other.m_buildResult;
    other.Clear();
  }
  return *this;
}

size_t SDKCmdC::Load(std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(bytes.size(), GetBytes().size());
  if (n) std::memcpy(m_buffer.get(), bytes.data(), n);
  return n;
}

SDKCmdFieldC& SDKCmdC::GetField(size_t index) {
  if (index >= m_fields.size()) IsisThrow(ERR_BAD_ARGUMENT);
  return m_fields[index];
}

const SDKCmdFieldC& SDKCmdC::GetField(size_t index) const {
  if (index >= m_fields.size()) IsisThrow(ERR_BAD_ARGUMENT);
  return m_fields[index];
}

SDKCmdFieldC* SDKCmdC::FindField(std::string_view name) {
  for (SDKCmdFieldC& f : m_fields) {
    if (name == f.GetName()) return &f;
  }
  return nullptr;
}

const SDKCmdFieldC* SDKCmdC::FindField(std::string_view name) const {
  return const_cast<SDKCmdC*>(this)->FindField(name);
}
