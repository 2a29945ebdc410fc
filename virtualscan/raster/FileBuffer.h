#pragma once
// The file storage: a temporary file "QX......" in the private temporary directory, made on the
// first SetSize or Append and deleted with the buffer. The logical size, not the file's length,
// bounds reads and writes; the file is kept at the logical size, so bytes never written read as 0
// as in a memory buffer.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "virtualscan/raster/OxaBuffer.h"
#include "virtualscan/raster/OxaFile.h"

namespace rst {

class COxaFileBuffer : public COxaBufferBase {
 public:
  COxaFileBuffer() = default;
  ~COxaFileBuffer() override;
  COxaFileBuffer(const COxaFileBuffer&) = delete;
  COxaFileBuffer& operator=(const COxaFileBuffer&) = delete;

  uint32_t GetBufferTypeID() const override { return FILEBUFFER; }
  uint32_t Read(void* dst, uint32_t len) override;
  uint32_t Write(const void* src, uint32_t len) override;
  uint32_t Extract(void*, uint32_t) override { return 0; }
  bool SetSize(uint32_t n) override;
  uint32_t GetSize() const override { return m_Size; }
  void Clear() override {}
  uint8_t* GetBuffer() override { return nullptr; }
  bool Append(std::unique_ptr<COxaBufferBase>& other) override;
  std::unique_ptr<COxaBufferBase> DetachFront() override { return nullptr; }
  uint32_t GetRestSize() const override;
  bool Seek(int32_t offset, int origin, uint32_t* moved = nullptr) override;

  const std::filesystem::path& FileName() const { return m_Name; }

 private:
  bool MakeFile();
  bool InRange() const { return m_Position >= 0 && m_Position <= int64_t{m_Size}; }

  std::filesystem::path m_Name;
  COxaFile m_File;
  int64_t m_Position = 0;
  uint32_t m_Size = 0;
};

}  // namespace rst
