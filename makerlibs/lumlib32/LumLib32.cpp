// lumlib32: adaptive text binarisation (see LumLib32.h for the method).
//
// The paper level along a line is a running maximum over the window (van Herk's two-pass block
// maximum: a forward and a backward pass per line, whatever the window's width); the level down
// the page is kept per column in sixteenths of a level.

#include "makerlibs/lumlib32/LumLib32.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Turns gray lines into 1-bit lines by comparing each pixel with a paper level that follows the
// page. StartQVRNJOB32 hands out a job, SetQVRNParameter32 may change its settings, QVRNBinarize32
// takes the page piece by piece from the top, and EndQVRNJOB32 gives the job back. For each line,
// NearMaximum finds the brightness around every pixel and BinarizeLine merges it into the job's
// paper level, which carries on into the next piece. The first piece fixes the width, so a page of
// another width needs a new job.
constexpr int32_t kVersion = 0x0100;
constexpr int32_t kMaxWidth = 1 << 17;

struct Job {
  QvrnParameters parameters;
  int32_t width = -1;  // -1: no line yet
  std::vector<int32_t> paper;  // per column, sixteenths of a level
  std::vector<uint8_t> forward, backward, near;
};

struct Jobs {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<Job>> live;
  std::vector<std::unique_ptr<Job>> idle;
  uintptr_t next = 0x4C550001;  // never 0, never reused
};

Jobs& TheJobs() {
  static Jobs jobs;
  return jobs;
}

Job* Find(uintptr_t handle) {
  Jobs& j = TheJobs();
  std::lock_guard<std::mutex> hold(j.lock);
  const auto it = j.live.find(handle);
  return it == j.live.end() ? nullptr : it->second.get();
}

bool Valid(const QvrnParameters& p) {
  return p.InputBits == 8 && std::isfinite(p.Sensitivity) && p.Sensitivity >= 0 && p.Sensitivity < 1 &&
         std::isfinite(p.Fall) && p.Fall >= 0 && p.Fall <= 255 && std::isfinite(p.Window) && p.Window >= 1 &&
         p.Window <= 1025 && p.WhiteLevel > 0 && p.WhiteLevel <= 255 && p.InkLevel >= 0 &&
         p.InkLevel < p.WhiteLevel;
}

// near[x] = the brightest of line[x - r .. x + r] (inside the line).
void NearMaximum(const uint8_t* line, int32_t width, int32_t r, Job& job) {
  // Away from the line's ends a window is exactly one block long, so it meets at most two blocks:
  // b[lo] covers its part of the first and f[hi] its part of the second. With r = 1 and x = 3,
  // b[2] is line[2] and f[4] the larger of line[3] and line[4].
  const int32_t block = 2 * r + 1;
  uint8_t* f = job.forward.data();
  uint8_t* b = job.backward.data();
  for (int32_t x = 0; x < width; ++x) f[x] = x % block == 0 ? line[x] : std::max(f[x - 1], line[x]);
  for (int32_t x = width - 1; x >= 0; --x) {
    b[x] = (x == width - 1 || (x + 1) % block == 0) ? line[x] : std::max(b[x + 1], line[x]);
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t lo = std::max(0, x - r), hi = std::min(width - 1, x + r);
    job.near[x] = std::max(b[lo], f[hi]);
  }
}

void BinarizeLine(const uint8_t* line, uint8_t* out, Job& job) {
  const QvrnParameters& p = job.parameters;
  const int32_t width = job.width;
  const int32_t r = std::max(0, static_cast<int32_t>(p.Window) / 2);
  NearMaximum(line, width, r, job);
  // Sixteenths let a fractional fall count: 1.5 levels a line is 24.
  const int32_t fall = static_cast<int32_t>(std::lround(p.Fall * 16));
  const int32_t white = p.WhiteLevel * 16;
  const int32_t sensitivity = static_cast<int32_t>(std::lround(p.Sensitivity * 256));
  int32_t* paper = job.paper.data();
  uint32_t bits = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t seen = std::min(job.near[x] * 16, white);
    // Here paper[x] still holds the value of the line above, so lines must be processed in order.
    paper[x] = std::max(seen, paper[x] - fall);
    const int32_t level = paper[x] / 16;
    const int32_t v = line[x];
    // With paper at 240 and InkLevel 25, 2 * v < 265 makes 132 ink and 133 paper. The second test
    // asks for contrast: a sensitivity of 0.1 becomes 26 / 256, so the pixel must be about 24.4
    // levels darker than the paper.
    const bool ink = 2 * v < level + p.InkLevel && (level - v) * 256 >= sensitivity * level;
    bits = (bits << 1) | (ink ? 0u : 1u);
    if ((x & 7) == 7) out[x >> 3] = static_cast<uint8_t>(bits), bits = 0;
  }
  // Moves the last pixels to the top of their byte, leaving its low bits 0.
  if (const int32_t rest = width & 7; rest != 0) out[width >> 3] = static_cast<uint8_t>(bits << (8 - rest));
}

}  // namespace

LUMLIB_EXPORT uintptr_t StartQVRNJOB32() {
  try {
    Jobs& j = TheJobs();
    std::lock_guard<std::mutex> hold(j.lock);
    std::unique_ptr<Job> job;
    if (!j.idle.empty()) {
      job = std::move(j.idle.back());
      j.idle.pop_back();
    } else {
      job = std::make_unique<Job>();
    }
    // A job from the idle list still holds its last page's settings and width.
    job->parameters = QvrnParameters{};
    job->width = -1;
    const uintptr_t handle = j.next;
    j.next += 2;
    j.live.emplace(handle, std::move(job));
    return handle;
  } catch (...) {
    return 0;
  }
}

LUMLIB_EXPORT int32_t SetQVRNParameter32(uintptr_t handle, QvrnParameters* parameters) {
  Job* job = Find(handle);
  if (job == nullptr || parameters == nullptr || !Valid(*parameters)) return 0;
  // Applies from the next piece on; the paper level and the width reached so far stay.
  job->parameters = *parameters;
  return 1;
}

LUMLIB_EXPORT int32_t QVRNBinarize32(uintptr_t handle, QvrnRequest* request) {
  Job* job = Find(handle);
  if (job == nullptr || request == nullptr || request->Width <= 0 || request->Width > kMaxWidth ||
      request->Height < 0) {
    return 0;
  }
  // Answered before the image pointers are checked, so an empty piece may come without them and
  // does not fix the width.
  if (request->Height == 0) return 1;
  if (request->Source == nullptr || request->Destination == nullptr) return 0;
  if (job->width != -1 && job->width != request->Width) return 0;
  try {
    const int32_t width = request->Width;
    if (job->width == -1) {
      // The first piece of the page: the paper starts as the first line shows it. assign keeps
      // the capacity of the pages before.
      job->width = width;
      job->paper.assign(static_cast<size_t>(width), 0);
      job->forward.assign(static_cast<size_t>(width), 0);
      job->backward.assign(static_cast<size_t>(width), 0);
      job->near.assign(static_cast<size_t>(width), 0);
      NearMaximum(request->Source, width, std::max(0, static_cast<int32_t>(job->parameters.Window) / 2), *job);
      for (int32_t x = 0; x < width; ++x) {
        job->paper[x] = std::min<int32_t>(job->near[x], job->parameters.WhiteLevel) * 16;
      }
    }
    // A width of 33 gives 36 bytes a source line and 8 bytes a destination line.
    const size_t inPitch = (static_cast<size_t>(width) + 3) & ~size_t{3};
    const size_t outPitch = (static_cast<size_t>(width) + 31) / 32 * 4;
    for (int32_t y = 0; y < request->Height; ++y) {
      BinarizeLine(request->Source + inPitch * y, request->Destination + outPitch * y, *job);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

LUMLIB_EXPORT int32_t EndQVRNJOB32(uintptr_t handle) {
  Jobs& j = TheJobs();
  std::lock_guard<std::mutex> hold(j.lock);
  const auto it = j.live.find(handle);
  if (it == j.live.end()) return 0;
  std::unique_ptr<Job> job = std::move(it->second);
  j.live.erase(it);
  try {
    // If four jobs are idle already or the list cannot grow, the job is freed on return; its
    // handle is gone either way, so the answer is still 1.
    if (j.idle.size() < 4) j.idle.push_back(std::move(job));
  } catch (...) {
  }
  return 1;
}

LUMLIB_EXPORT int32_t QVRNVersion32() { return kVersion; }
