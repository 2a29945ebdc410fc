/*
 * Runs page images through RORUZ.DLL: each wrapper resolves its exports in the constructor, keeps
 * one parameter block as a member and passes that block with the image headers on each call. The
 * banded filters share a template whose Start, Continue and Finish hand over the same block, so
 * what the library stores there carries from band to band until the destructor releases it. The
 * gamma, histogram, binarising, clip and gray wrappers bind by themselves and have no separate
 * start and finish exports. Settings stay in the block between calls, so they must be in place
 * before the call that uses them.
 */
#include "driver/imagelibs/RorUzWrappers.h"

#include <algorithm>

#include "driver/OxaClassLib/CHistogram.h"
#include "driver/OxaClassLib/CImageInfo.h"

// ---- Banded filters ----

template <class Block>
CBandFilter<Block>::~CBandFilter() {
  // The pointer is null when binding threw before reaching the release export, and then there is
  // no run to give back. The virtual base CDllHolder is destroyed after this body, so the export
  // can still be called here.
  if (m_Release) m_Release(&m_Block);
}

// Call this from the most-derived constructor: Bind traces GetClassName, which answers with the
// final name only there. Release is looked up last, so a non-null m_Release means that the other
// exports were found too.
template <class Block>
void CBandFilter<Block>::BindExports(const Exports& names) {
  Bind();
  m_Start = GetProc<BandFn>(names.start);
  m_Continue = GetProc<BandFn>(names.cont);
  m_Finish = GetProc<BandFn>(names.finish);
  m_Whole = GetProc<BandFn>(names.whole);
  // The create export is only required to exist; its address is dropped and the template never
  // calls it.
  if (names.create) GetProc(names.create);
  m_Release = GetProc<ReleaseFn>(names.release);
  m_Block.Size = sizeof(Block);
}

// The result is held back until the error check has passed, so when CheckError throws, the caller
// gets no result at all.
template <class Block>
int32_t CBandFilter<Block>::Call(BandFn* fn, CImageInfo& destination, CImageInfo& source) {
  const int32_t result = fn(destination.GetInfo(), source.GetInfo(), &m_Block);
  CheckError();
  return result;
}

template <class Block>
int32_t CBandFilter<Block>::Start(CImageInfo& destination, CImageInfo& source) {
  return Call(m_Start, destination, source);
}
template <class Block>
int32_t CBandFilter<Block>::Continue(CImageInfo& destination, CImageInfo& source) {
  return Call(m_Continue, destination, source);
}
template <class Block>
int32_t CBandFilter<Block>::Finish(CImageInfo& destination, CImageInfo& source) {
  return Call(m_Finish, destination, source);
}
template <class Block>
int32_t CBandFilter<Block>::Process(CImageInfo& destination, CImageInfo& source) {
  return Call(m_Whole, destination, source);
}

// The template bodies are in this source file, so each block type has to be instantiated here. A
// filter over a further block type needs its own line, or it will not link.
template class CBandFilter<RorUzEdgeRecord>;
template class CBandFilter<RorUzBandBlock>;
template class CBandFilter<RorUzBinFilterBlock>;
template class CBandFilter<RorUzEraseDotBlock>;

CEdge::CEdge(int32_t setting) {
  BindExports({.start = "EdgeFuncStartEx", .cont = "EdgeFuncContEx", .finish = "EdgeFuncFinishEx",
               .whole = "EdgeFuncEx", .create = "CreateEdgeFuncHandle", .release = "ReleaseEdgeFuncHandle"});
  m_Block.Intensity = static_cast<uint32_t>(setting);
}

// The value goes through uint32_t so that a negative one is not sign-extended into a 64-bit
// handle: -1 is stored as 0xFFFFFFFF, and GetMode reads it back as -1.
int32_t CEdge::SetMode(int32_t value) {
  m_Block.Handle = static_cast<uintptr_t>(static_cast<uint32_t>(value));
  return GetMode();
}

// Only Start clears the handle. Continue and Finish need the run it opened, and Process passes on
// whatever the block holds.
int32_t CEdge::Start(CImageInfo& destination, CImageInfo& source) {
  SetMode(0);
  return Call(m_Start, destination, source);
}

CMedian::CMedian() {
  BindExports({.start = "MedianFuncStart", .cont = "MedianFuncCont", .finish = "MedianFuncFinish",
               .whole = "MedianFunc", .create = "CreateMedianFuncHandle", .release = "ReleaseMedianFuncHandle"});
}

// Same widening as in CEdge::SetMode: no sign extension into the upper half of the handle.
int32_t CMedian::SetMode(int32_t value) {
  m_Block.Handle = static_cast<uintptr_t>(static_cast<uint32_t>(value));
  return GetMode();
}

int32_t CMedian::Start(CImageInfo& destination, CImageInfo& source) {
  SetMode(0);
  return Call(m_Start, destination, source);
}

CAvgFilter::CAvgFilter(int32_t setting) {
  BindExports({.start = "AvgFilterStart", .cont = "AvgFilterCont", .finish = "AvgFilterEnd", .whole = "AvgFilter",
               .create = nullptr, .release = "ReleaseAvgFilterHandle"});
  m_Block.Word1 = setting;
}

CBinFilter::CBinFilter(int32_t mode) {
  BindExports({.start = "BinFilterStart", .cont = "BinFilterCont", .finish = "BinFilterEnd", .whole = "BinFilter",
               .create = nullptr, .release = "ReleaseBinFilterHandle"});
  m_Block.Mode = mode;
}

// The block outlives the call, so the flag is taken again from each band's source; otherwise the
// polarity of an earlier image would stay in force.
int32_t CBinFilter::Start(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Start, destination, source);
}
int32_t CBinFilter::Continue(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Continue, destination, source);
}
int32_t CBinFilter::Finish(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Finish, destination, source);
}
int32_t CBinFilter::Process(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Whole, destination, source);
}

CIsolateEraseEx::CIsolateEraseEx() {
  BindExports({.start = "EraseDotStart", .cont = "EraseDotCont", .finish = "EraseDotEnd", .whole = "EraseDot",
               .create = nullptr, .release = "ReleaseEraseDotHandle"});
}

int32_t CIsolateEraseEx::Start(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Start, destination, source);
}
int32_t CIsolateEraseEx::Continue(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Continue, destination, source);
}
int32_t CIsolateEraseEx::Finish(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  // A destination without a header or buffer is passed as null. Call would always hand over
  // GetInfo, so this method calls the export itself and repeats the error check. Info is tested
  // first, before the buffer is asked for.
  IMAGEINFO* target = destination.Info() && destination.GetPtr() ? destination.GetInfo() : nullptr;
  const int32_t result = m_Finish(target, source.GetInfo(), &m_Block);
  CheckError();
  return result;
}
int32_t CIsolateEraseEx::Process(CImageInfo& destination, CImageInfo& source) {
  m_Block.WhiteIsZero = source.IsWhiteIsZero() ? 1 : 0;
  return Call(m_Whole, destination, source);
}

// ---- Gamma ----

CGamma::CGamma(int32_t bits, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t length)
    : OxaCFilter(Deferred{}, nullptr), m_Bits(bits), m_Entries(bits >= 16 ? 65536 : bits >= 12 ? 4096 : 256) {
  Bind();
  // The table size picks the export: 8 bits give 256 entries and GammaFuncEx, while 12 to 15 bits
  // give 4096 entries and 16 bits 65536, both with GammaFunc16Ex.
  m_Apply = GetProc<ApplyFn>(m_Entries == 256 ? "GammaFuncEx" : "GammaFunc16Ex");
  m_Load = GetProc<LoadFn>("GetGammaData");
  m_Block.Size = sizeof(m_Block);
  const uint8_t* given[3] = {red, green, blue};
  for (int32_t k = 0; k < 3; ++k) SetTable(k, given[k], length);
}

// A table whose length fits none of the accepted sizes is ignored like a null one, and the channel
// gets the linear ramp.
void CGamma::SetTable(int32_t which, const uint8_t* table, int32_t n) {
  std::vector<uint8_t>& out = m_Tables[which];
  out.assign(static_cast<size_t>(m_Entries), 0);
  if (table && n == m_Entries) {
    std::copy(table, table + n, out.begin());
  } else if (table && n > 0 && (m_Entries == 16 * n || m_Entries == 256 * n)) {
    // With 256 values for 4096 entries, repeat is 16: levels 0 to 15 take the first value, levels
    // 16 to 31 the second.
    const int32_t repeat = m_Entries / n;
    for (int32_t i = 0; i < m_Entries; ++i) out[i] = table[i / repeat];
  } else {
    const int64_t entries = m_Entries;
    for (int64_t i = 0; i < entries; ++i) {
      // This is i * 255 / (entries - 1) rounded to nearest, in whole numbers. For 4096 entries,
      // level 2048 gives (4096 + 1044480 - 1) / 8190 = 128, and the last level gives exactly 255.
      out[i] = static_cast<uint8_t>((entries + 2 * i * (m_Maximum - m_Minimum) - 1) / (2 * entries - 2));
    }
  }
  // The block holds raw pointers into the vectors, so they are set again after each assign, which
  // may move the storage. Code that resizes a table elsewhere must renew its pointer; the other
  // table methods edit in place.
  const uint8_t** slot[3] = {&m_Block.Red, &m_Block.Green, &m_Block.Blue};
  *slot[which] = out.data();
}

// The sum is formed as an int and clamped before it is narrowed: 250 + 10 becomes 255 instead of
// wrapping to 4.
void CGamma::AddToTables(int32_t delta) {
  for (auto& table : m_Tables) {
    for (uint8_t& v : table) v = static_cast<uint8_t>(std::clamp(v + delta, m_Minimum, m_Maximum));
  }
}

void CGamma::InvertTables() {
  for (auto& table : m_Tables) {
    // For a byte the complement equals 255 - v, so 200 becomes 55, and inverting twice restores
    // the table.
    for (uint8_t& v : table) v = static_cast<uint8_t>(~v);
  }
}

void CGamma::LoadTables(int32_t mode, int32_t brightness, int32_t contrast, int32_t bitsPerPixel, bool negative) {
  // One argument carries both the contrast and the negative choice: adding 0x10000 leaves the low
  // 16 bits as they were, so 20 becomes 65556.
  const int32_t c = negative ? contrast + 0x10000 : contrast;
  for (auto& table : m_Tables) {
    m_Load(table.data(), static_cast<uint32_t>(m_Entries), static_cast<uint32_t>(mode),
           static_cast<uint32_t>(brightness), c, static_cast<uint32_t>(bitsPerPixel));
  }
}

int32_t CGamma::Process(CImageInfo& destination, CImageInfo& source) {
  return m_Apply(destination.GetInfo(), source.GetInfo(), &m_Block);
}

// ---- Histogram judgements ----

CNPJudge::CNPJudge() : OxaCFilter(Deferred{}, nullptr) {
  Bind();
  m_Judge = GetProc<RorUzNegaPosiFn>("NegaPosiJudge");
  m_Block.Size = sizeof(m_Block);
}

// The counts and their number are refilled for each histogram; the rest of the block keeps what
// earlier calls left in it.
bool CNPJudge::Judge(const CHistogram& histogram) {
  m_Block.Counts = histogram.Counts();
  m_Block.Count = static_cast<int32_t>(histogram.Size());
  // Only an answer of 1 means not negative. Any other value, whatever the library means by it,
  // makes the page negative, and no error check follows.
  return m_Judge(&m_Block) != 1;
}

CAutoExposure::CAutoExposure() : OxaCFilter(Deferred{}, nullptr) {
  Bind();
  m_Compute = GetProc<RorUzExposureFn>("Hist2Brightness");
  m_Block.Size = sizeof(m_Block);
  // The same value as SetNegative(false), so Compute can be used without choosing a polarity
  // first.
  m_Block.Polarity = 1;
}

// Polarity and faint adjustment are read from the block, so their setters must run before this
// call, and they hold for later histograms too.
int32_t CAutoExposure::Compute(const CHistogram& histogram) {
  m_Block.Counts = histogram.Counts();
  m_Block.Count = static_cast<int32_t>(histogram.Size());
  return m_Compute(&m_Block);
}

// ---- Binarisation ----

CBinalise::CBinalise(int32_t mode, int32_t brightness, int32_t contrast) : OxaCFilter(Deferred{}, nullptr) {
  Bind();
  m_Rect = GetProc<RectFn>("BinalizeRectEx");
  m_Create = GetProc<HandleFn>("CreateBinalizeHandle");
  m_ReleaseHandle = GetProc<HandleFn>("ReleaseBinalizeHandle");
  m_Slice = GetProc<SliceFn>("BrightnessToSlicelevel");
  m_Block.Size = sizeof(m_Block);
  // With -1 no handle is created and Halftone stays 0. Otherwise Halftone has to be stored before
  // the create call, which gets nothing but the block.
  if (mode != -1) {
    m_ReleaseHandle(&m_Block);
    m_Block.Halftone = static_cast<uint32_t>(mode);
    m_Create(&m_Block);
  }
  const int32_t slice = m_Slice(brightness);
  m_Block.Slice1 = static_cast<uint32_t>(slice);
  // A contrast of 0 counts as given and makes the second level 0; with -1 both levels equal the
  // slice from the brightness.
  m_Block.Slice2 = static_cast<uint32_t>(contrast >= 0 ? contrast : slice);
}

CBinalise::~CBinalise() {
  if (m_ReleaseHandle) m_ReleaseHandle(&m_Block);
  TraceDestructor();
}

// This changes Parameter, not the mode given to the constructor, which went into Halftone.
int32_t CBinalise::SetMode(int32_t value) {
  m_Block.Parameter = static_cast<uint32_t>(value);
  return GetMode();
}

// All four stages end here, so a band is binarised the same way whether it comes first, last or
// alone.
int32_t CBinalise::Binalize(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = m_Rect(destination.GetInfo(), source.GetInfo(), &m_Block);
  CheckError();
  return result;
}

// ---- Clip and gray ----

CClipImage::CClipImage() : OxaCFilter(Deferred{}, nullptr) {
  Bind();
  m_Clip = GetProc<ClipFn>("ClipView");
  m_Block.Size = sizeof(m_Block);
}

// The rectangle stays until it is set again, and a new wrapper starts with an empty one, so set it
// before Process.
void CClipImage::SetSourceRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_Block.Left = left;
  m_Block.Top = top;
  m_Block.Width = width;
  m_Block.Height = height;
}

int32_t CClipImage::Process(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = m_Clip(destination.GetInfo(), source.GetInfo(), &m_Block);
  CheckError();
  return result;
}

CToGrayFilter::CToGrayFilter() : OxaCFilter(Deferred{}, nullptr) {
  Bind();
  m_Gray = GetProc<GrayFn>("ToGrayRect");
  m_Block.Size = sizeof(m_Block);
}

// Start and Finish return 0 without touching the images, so every band has to come through here or
// through Process.
int32_t CToGrayFilter::Continue(CImageInfo& destination, CImageInfo& source) { return Process(destination, source); }

int32_t CToGrayFilter::Process(CImageInfo& destination, CImageInfo& source) {
  const int32_t result = m_Gray(destination.GetInfo(), source.GetInfo(), &m_Block);
  CheckError();
  return result;
}
