/*
 * Writes diagnostic dumps and histogram files to the temporary folder, steered by values in the
 * general registry key. The table dumps are formatted as text and go through one shared writer,
 * while the driver methods first ask the key whether a file is wanted. A null pM or a closed key
 * means no output, and a failed write is not reported to the pipeline.
 */
#include "driver/pipeline/PipelineDebug.h"

#include <cstdio>
#include <string>

#include "driver/OxaClassLib/CFileObj.h"
#include "driver/OxaClassLib/CHistogram.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/core/OxaDriverC.h"
#include "platform/folders/Folders.h"

bool IsPlainFileName(const std::string& name) {
  // The colon is refused along with both slashes, so a drive prefix such as "C:x" is no plain
  // name.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

std::string TempFilePath(const std::string& name) {
  try {
    return (platform::folders::TempDir() / name).string();
  } catch (const std::exception&) {
    // An empty path stands for failure; callers test for it before opening a file.
    return {};
  }
}

bool WriteTempFile(const std::string& name, const void* data, size_t size) {
  const std::string path = TempFilePath(name);
  if (path.empty()) return false;
  CFileObj file;
  file.SetCreateAlways();
  if (!file.OpenPath(path.c_str())) return false;
  return file.Write(data, static_cast<platform::DWORD>(size)) == size;
}

void WriteGammaDump(const std::vector<uint8_t>& table) {
  std::string text;
  char line[16];
  for (uint8_t v : table) text.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%d\n", v)));
  WriteTempFile("GammaData.txt", text.data(), text.size());
  WriteTempFile("GammaData.dat", table.data(), table.size());
}

void WriteElementDump(const char* name, const uint16_t* elements, size_t count) {
  std::string text;
  char line[16];
  for (size_t i = 0; i < count; ++i) {
    text.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%d\n", elements[i])));
  }
  WriteTempFile(name, text.data(), text.size());
}

uint32_t OxaDriverC::ReadFilterValue(const char* name, uint32_t def) const {
  const CRegistryKey* key = pM ? pM->m_GeneralKey.get() : nullptr;
  return key && key->IsOpen() ? key->ReadDwordDefault(name, def) : def;
}

void OxaDriverC::DebugDump(const CImageInfo* image, const char* name) {
  CRegistryKey* key = pM ? pM->m_GeneralKey.get() : nullptr;
  if (!image || !key || !key->IsOpen()) return;
  // One registry value is both switch and counter: 0 or missing means off, any other number goes
  // into the file name and is then raised by one. With n = 7 and an 8-bit image the name ends in
  // 007.bmp and the value becomes 8, so the next dump gets a new file.
  const uint32_t n = key->ReadDwordDefault(name, 0);
  if (n == 0) return;
  char file[128];
  std::snprintf(file, sizeof file, "%s%03u%s", name, n, image->Bps() == 16 ? ".tif" : ".bmp");
  const std::string path = TempFilePath(file);
  // A file that cannot be written is skipped; the counter moves on all the same.
  if (!path.empty()) image->Bps() == 16 ? image->WriteTiff(path.c_str()) : image->WriteBmp(path.c_str());
  key->WriteDword(n + 1, name);
}

void OxaDriverC::WriteHistogramFile(const TIP*, const CHistogram& histogram, const char* valueName) {
  const CRegistryKey* key = pM ? pM->m_GeneralKey.get() : nullptr;
  if (!key || !key->IsOpen()) return;
  char name[260];
  if (!key->ReadString(valueName, name, sizeof name) || name[0] == '\0') return;
  if (!IsPlainFileName(name)) {
    OxaClassLib::WriteTraceF("%s \"%s\" is not a plain file name; no histogram written", valueName, name);
    return;
  }
  const std::string path = TempFilePath(name);
  if (!path.empty()) histogram.Dump(path.c_str());
}
