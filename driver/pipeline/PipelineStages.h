#pragma once
// The contract every filter stage keeps, and the helpers the stages share.
//
//   - A null image in gives a null image out, with no other effect.
//   - A stage with no work returns its input unchanged.
//   - A stage owns the image it is given (std::unique_ptr): it returns it, or a new image after
//     deleting it. When it fails it deletes what it holds and returns null, so the rest of the pass
//     is a chain of null returns and the entry operation throws -4500. Stages that let a code leave
//     them (shading, unpacking, clip) drop their image on the way out, so every image is deleted
//     exactly once whatever happens.
//   - Band-capable stages map the position flags to the library's operations: first and last: one
//     whole-image call; first only: start; last only: finish; neither: continue.
//   - Library objects are made on first use per filter index and kept until EndFilterProcess.

#include <cstdint>
#include <memory>
#include <new>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"

// Position flags.
inline constexpr uint32_t kFirstPiece = 0x1;
inline constexpr uint32_t kLastPiece = 0x2;
inline constexpr uint32_t kWholePage = 0x4;
inline constexpr uint32_t kPageFlags = kFirstPiece | kLastPiece | kWholePage;

inline bool IsWholePage(uint32_t flags) { return (flags & (kFirstPiece | kLastPiece)) == (kFirstPiece | kLastPiece); }

// Runs a stage's work; a code (or an allocation failure) deletes the image and gives null.
template <class Work>
std::unique_ptr<CImageInfo> RunGuardedStage(std::unique_ptr<CImageInfo>& image, Work&& work) {
  try {
    return work();
  } catch (int32_t) {
  } catch (const std::bad_alloc&) {
    OxaClassLib::WriteTrace("stage : ZIZ_ERR_NOMEM");
  }
  image.reset();
  return nullptr;
}

// A new object, or -4500 after the trace line.
template <class T, class... Args>
std::unique_ptr<T> MakeStageObject(Args&&... args) {
  T* made = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!made) OXA_THROW(-4500);
  return std::unique_ptr<T>(made);
}

// Unpacks `count` packed 12-bit samples (3 bytes hold two) into 16-bit words: the first sample of
// every pair to the first half of the line ((count + 1) / 2 words), the second to the second half.
// Reads (3 x count + 1) / 2 bytes.
void Unpack12Line(const uint8_t* in, uint16_t* out, int32_t count);
