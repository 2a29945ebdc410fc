// The exports of Kestrum.h: records checked, one guard each, the thread's last error kept.

#include <new>

#include "makerlibs/Kestrum/HoleFinder.h"
#include "makerlibs/Kestrum/Kestrum.h"

namespace {

// In the static TLS block: the library is loaded and unloaded at run time.
__attribute__((tls_model("initial-exec"))) thread_local int32_t g_LastError = 0;

// Runs an export's work and turns whatever it throws into a result code. The last error is set on
// every call: a result of -3 is kept as 3, while 0 or more clears it.
template <class Work>
int32_t Guard(Work&& work) {
  int32_t result = kKestrumInternal;
  try {
    result = work();
  } catch (KestrumError code) {
    result = code;
  } catch (const std::bad_alloc&) {
    result = kKestrumNoMemory;
  } catch (...) {
    result = kKestrumInternal;
  }
  g_LastError = result < 0 ? -result : 0;
  return result;
}

}  // namespace

KESTRUM_EXPORT int32_t ImgDeleteHole1(const KestrumImage* image, const void* reserved,
                                      const KestrumHoleOptions* options) {
  return Guard([&] {
    // `options` is tested for null before its Size is read, and Size must match exactly. Records
    // are checked before images, so a bad record is reported first.
    if (reserved || !options || options->Size != sizeof(KestrumHoleOptions)) throw kKestrumBadRecord;
    if (options->Extended != 0 && options->Extended != 1) throw kKestrumBadRecord;
    const kestrum::View page = kestrum::CheckImage(image);
    return kestrum::DeleteHoles(page, options->Level, options->Extended == 1, {});
  });
}

KESTRUM_EXPORT int32_t ImgDeleteHole2(const KestrumImage* image, const void* reserved, const KestrumImage* confirm,
                                      const KestrumPairOptions* options) {
  return Guard([&] {
    if (reserved || !options || options->Size != sizeof(KestrumPairOptions)) throw kKestrumBadRecord;
    if (options->Pair != 0 && options->Pair != 1) throw kKestrumBadRecord;
    // Second must be given with Pair 1 and must be null with Pair 0.
    if ((options->Pair == 1) != (options->Second != nullptr)) throw kKestrumBadRecord;
    const kestrum::View page = kestrum::CheckImage(image);
    const kestrum::View same = kestrum::CheckImage(confirm);
    if (same.bits != 1) throw kKestrumBadImage;
    // Declared outside the branch because `confirmation` only points to it and to `same`; both
    // must live until DeleteHoles returns.
    kestrum::View other;
    kestrum::Confirmation confirmation{.same = &same};
    if (options->Pair == 1) {
      other = kestrum::CheckImage(options->Second);
      confirmation.other = &other;
    }
    return kestrum::DeleteHoles(page, 0, false, confirmation);
  });
}

// Does not go through Guard, so reading the error leaves it in place.
KESTRUM_EXPORT int32_t IpGetLastError() { return g_LastError; }
