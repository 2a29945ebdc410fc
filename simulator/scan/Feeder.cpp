/*
 * Turns sheets waiting in a tray into the raw byte stream that image READs consume. Start arms a
 * batch. ReadImage calls FeedNext when no page is open; that takes a sheet, applies scripted
 * faults, works out the raw geometry from the window and has Render supply each side, and
 * ReadImage then copies lines from a running byte position. ResultPage and PanelRead work on the
 * sides the last feed left behind, so they still answer after the page has closed. Refusals travel
 * as sense data, and m_Running, m_Stopped and m_InPage together decide which one a READ gets.
 */
#include "simulator/scan/Feeder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "wire/Bytes.h"

namespace m470sim::scan {

namespace {

constexpr uint16_t kCommandSequence = 0x2C00;
constexpr uint16_t kMediumNotPresent = 0x3A00;
constexpr uint16_t kPaperJam = 0x8000;
constexpr uint16_t kDoubleFeed = 0x8101;
constexpr uint16_t kMotorFault = 0x8001;
constexpr uint16_t kNotReadyCause = 0x0400;
constexpr int64_t kMicrometresPerInch = 25400;
constexpr size_t kRenderedMost = 16;
constexpr double kMillimetresPerInch = 25.4;
constexpr uint8_t kBackOnly = 1;
constexpr uint8_t kFirstTwoSided = 2;

// Render reuses a page when these comparisons hold, so a field that changes the drawing must be
// compared here or in SameSpec; otherwise a page drawn for another spec would be handed out.
bool SameDocument(const pages::Document& a, const pages::Document& b) {
  return a.kind == b.kind && a.paper.r == b.paper.r && a.paper.g == b.paper.g && a.paper.b == b.paper.b &&
         a.custom.r == b.custom.r && a.custom.g == b.custom.g && a.custom.b == b.custom.b &&
         a.customSizeMm == b.customSizeMm && a.specks == b.specks && a.picture == b.picture &&
         a.paperFall == b.paperFall && a.through == b.through && a.holesFromFront == b.holesFromFront;
}

bool SameSpec(const pages::PageSpec& a, const pages::PageSpec& b) {
  return SameDocument(a.document, b.document) && a.fold == b.fold && a.paperWidthMm == b.paperWidthMm &&
         a.paperLengthMm == b.paperLengthMm && a.angleDegrees == b.angleDegrees && a.quarterTurns == b.quarterTurns &&
         a.offsetXmm == b.offsetXmm &&
         a.offsetYmm == b.offsetYmm && a.xres == b.xres && a.yres == b.yres && a.imageWidth == b.imageWidth &&
         a.imageLength == b.imageLength && a.backing.r == b.backing.r && a.backing.g == b.backing.g &&
         a.backing.b == b.backing.b && a.noise == b.noise && a.seed == b.seed && a.format == b.format &&
         a.channelShiftLines == b.channelShiftLines && a.lamps == b.lamps && a.holes.count == b.holes.count &&
         a.holes.edge == b.holes.edge && a.holes.diameterMm == b.holes.diameterMm && a.marks == b.marks &&
         a.number == b.number && a.inkTruth == b.inkTruth;
}

// The lamps of a side's reading for its drop-out and emphasis colours (0 none, 1 to 3 a colour).
uint8_t Lamps(uint8_t dropOut, uint8_t emphasis) {
  // Colour n is bit n - 1: drop-out 3 gives lamp mask 4 alone, while emphasis 3 gives all lamps
  // except that bit. Drop-out wins when both are set, and values above 3 count as none.
  constexpr uint8_t kLastColour = 3;
  auto lamp = [](uint8_t colour) { return static_cast<uint8_t>(1u << (colour - 1)); };
  if (dropOut >= 1 && dropOut <= kLastColour) return lamp(dropOut);
  if (emphasis >= 1 && emphasis <= kLastColour) return static_cast<uint8_t>(sensor::kAllLamps & ~lamp(emphasis));
  return sensor::kAllLamps;
}

// Converts pixels to the batch's units, rounding down: 2550 pixels at 300 dpi with 1200 units per
// inch give 10200. A negative value becomes 0, as the result pages carry unsigned fields.
uint32_t Scale(int64_t value, uint32_t mud, uint32_t resolution) {
  return resolution == 0 ? 0 : static_cast<uint32_t>(std::max<int64_t>(value, 0) * mud / resolution);
}

}  // namespace

pages::PageSpec BackSide(const Sheet& sheet) {
  // A back given with the sheet is used as it stands, with its own offsets; only a missing one is
  // derived from the front and placed by PlaceOtherFace.
  if (sheet.back) return *sheet.back;
  pages::PageSpec back = sheet.front;
  back.document = pages::Document{};
  back.document.kind = pages::DocumentKind::Blank;
  // Nothing is printed on it, but it is the same paper with the same holes.
  back.marks = false;
  back.number = 0;
  back.holes.edge = pages::SeenFromBehind(sheet.front.holes.edge);
  PlaceOtherFace(back, sheet.front);
  return back;
}

void PlaceOtherFace(pages::PageSpec& other, const pages::PageSpec& face) {
  other.angleDegrees = -face.angleDegrees;
  // Measured from the other edge: paper 148 mm wide lying at 10 mm gives 215.9 - 10 - 148 = 57.9
  // mm. Paper reaching past the feeder's width is held at 0.
  other.offsetXmm = std::max(0.0, kFeederWidthMm - face.offsetXmm - face.paperWidthMm);
  other.offsetYmm = face.offsetYmm;
}

// The tray, the script's page count and the rendered pages outlast a batch; only the batch's own
// state starts anew. The byte position needs no reset here because FeedNext sets it for each page
// it opens.
void Feeder::Start(const BatchSettings& settings) {
  m_Settings = settings;
  m_Running = true;
  m_Stopped = false;
  m_InPage = false;
  m_Page = 0;
}

void Feeder::Unload() {
  m_InPage = false;
  // With the batch no longer running, the next image READ is refused as a command sequence error
  // until Start is called again. The tray keeps its sheets.
  m_Running = false;
}

std::shared_ptr<const pages::PageGenerator> Feeder::Render(const pages::PageSpec& spec) {
  for (auto it = m_Rendered.begin(); it != m_Rendered.end(); ++it) {
    if (!SameSpec((*it)->Spec(), spec)) continue;
    // The copy keeps the page alive through the erase, which also invalidates the iterator; the
    // function therefore returns without going on with the loop.
    std::shared_ptr<const pages::PageGenerator> page = *it;
    m_Rendered.erase(it);
    m_Rendered.push_front(page);
    return page;
  }
  // The same sheet read another way (gray after colour, another window) is not drawn again.
  for (const auto& page : m_Rendered) {
    if (!pages::PageGenerator::SameSheet(page->Spec(), spec)) continue;
    // The new page shares the drawn sheet of the old one, so it adds no sheet memory and only the
    // entry limit is checked. The push invalidates the loop's iterators, hence the return right
    // after it.
    auto same = std::make_shared<const pages::PageGenerator>(spec, page->DrawnSheet());
    m_Rendered.push_front(same);
    if (m_Rendered.size() > kRenderedMost) m_Rendered.pop_back();
    return same;
  }
  // The least recently read go first, before the new sheet is drawn: their memory is then free for
  // it (pages::SheetPixels). A sheet two pages share counts once.
  const double pixelsAcross = spec.paperWidthMm * spec.xres / kMillimetresPerInch;
  const double pixelsDown = spec.paperLengthMm * spec.yres / kMillimetresPerInch;
  // Reckoned at 4 bytes a pixel: A4 at 300 dpi is about 2480 by 3508 pixels, some 34.8 million
  // bytes, so three such sheets fit the budget and a fourth pushes out the oldest.
  const auto needed = static_cast<size_t>(std::max(0.0, 4 * pixelsAcross * pixelsDown));
  // Dropping a page whose sheet another entry still shares frees nothing, so the total is taken
  // afresh each round. The loop also ends on an empty list, which lets a sheet larger than the
  // whole budget be drawn. Pages held by m_Front or m_Back stay alive after leaving the list.
  while (!m_Rendered.empty() && (m_Rendered.size() >= kRenderedMost || KeptSheetBytes() + needed > kKeptSheetBytes)) {
    m_Rendered.pop_back();
  }
  auto page = std::make_shared<const pages::PageGenerator>(spec);
  m_Rendered.push_front(page);
  return page;
}

size_t Feeder::KeptSheetBytes() const {
  std::vector<const pages::Sheet*> counted;
  size_t bytes = 0;
  for (const auto& page : m_Rendered) {
    const pages::Sheet* sheet = page->DrawnSheet().get();
    // Pages made from one drawn sheet hold the same pointer, so identity is enough to count it
    // once.
    if (std::find(counted.begin(), counted.end(), sheet) != counted.end()) continue;
    counted.push_back(sheet);
    bytes += page->SheetBytes();
  }
  return bytes;
}

bool Feeder::CountReached() const {
  const wire::ScanModeFields& mode = m_Settings.mode;
  // A clear batch flag ends after one sheet even if the document count is higher; a document count
  // of 0 sets no limit.
  return (!mode.batch && m_Page >= 1) || (mode.maximumDocuments != 0 && m_Page >= mode.maximumDocuments);
}

// Must stay in step with the checks at the top of FeedNext. True means a sheet will be taken, not
// that the READ succeeds: a scripted fault may still refuse it.
bool Feeder::FeedsNextRead() const { return m_Running && !m_InPage && !m_Stopped && !m_Tray.empty() && !CountReached(); }

bool Feeder::FeedNext(std::optional<wire::SenseData>& refusal) {
  if (!m_Running) {
    refusal = wire::MakeSense(wire::kSenseIllegalRequest, kCommandSequence);
    return false;
  }
  const wire::ScanModeFields& mode = m_Settings.mode;
  if (m_Stopped || m_Tray.empty() || CountReached()) {
    // The end of the batch is reported once: this READ hears "medium not present", and a further
    // one fails the running check above with a command sequence error. After a fault only
    // m_Stopped is set, so the next READ passes through here first.
    m_Running = false;
    refusal = wire::MakeSense(m_Settings.toolBatch ? wire::kSenseIllegalRequest : wire::kSenseMediumError,
                              kMediumNotPresent);
    return false;
  }
  // Copied because the pop destroys the tray's element.
  const Sheet sheet = m_Tray.front();
  m_Tray.pop_front();
  ++m_Page;
  // Both counts rise before the fault checks, so a sheet that then fails still counts in PagesFed.
  // As the count is at least 1 here, a script page of 0 does not match.
  ++m_ScriptPage;
  m_ResultSide = 0;
  m_PaperSizeReads = 0;
  if (m_Script.doubleFeedPage == m_ScriptPage) {
    // Two sheets went in together; both leave, and the device stops.
    if (!m_Tray.empty()) m_Tray.pop_front();
    m_Stopped = true;
    refusal = wire::MakeSense(wire::kSenseMediumError, kDoubleFeed);
    return false;
  }
  if (m_Script.hardwareErrorPage == m_ScriptPage) {
    // The sheet stays in the feeder path; the device needs the operator.
    m_Stopped = true;
    refusal = wire::MakeSense(wire::kSenseHardwareError, kMotorFault);
    return false;
  }
  if (m_Script.notReadyPage == m_ScriptPage) {
    m_Stopped = true;
    refusal = wire::MakeSense(wire::kSenseNotReady, kNotReadyCause);
    return false;
  }

  const wire::WindowDescriptor& w = m_Settings.window;
  const uint32_t mud = m_Settings.mud;
  RawGeometry g;
  // Window sizes are in units of 1/mud inch: a width of 10200 at 300 dpi and 1200 units gives 2550
  // pixels. The 64-bit product keeps large widths from overflowing.
  g.px = mud != 0 ? static_cast<uint32_t>(uint64_t{w.width} * w.xResolution / mud) : 0;
  g.bits = w.bitsPerPixel == 12 ? 12 : 8;
  g.planes = w.composition == wire::kCompositionColor ? 3 : 1;
  g.duplex = mode.scanSide >= kFirstTwoSided;
  // Depends on the pixel count, depth and duplex flag, so those are set first.
  g.sync = PlaneLineBytes(g.px, g.bits, g.duplex, w.xResolution);
  g.sensor = m_Sensor;
  g.xres = w.xResolution;
  // The distance between the two reading lines in scan lines, sign kept: 2540 micrometres at 300
  // dpi are 30 lines.
  g.offsetLines = g.duplex ? static_cast<int32_t>(int64_t{m_Settings.offsetMicrometres} * w.yResolution /
                                                  kMicrometresPerInch)
                           : 0;
  const bool wide = g.bits == 12;
  const pages::PixelFormat format = g.planes == 3 ? (wide ? pages::PixelFormat::Rgb16LineOrder
                                                          : pages::PixelFormat::Rgb8LineOrder)
                                                  : (wide ? pages::PixelFormat::Gray16 : pages::PixelFormat::Gray8);
  const wire::DropOutColors& colors = m_Settings.colors;
  const uint8_t frontLamps = Lamps(colors.frontDropOut, colors.frontEmphasis);
  const uint8_t backLamps = Lamps(colors.backDropOut, colors.backEmphasis);
  // The window's left-top corner, which may lie above the sheet's leading edge (y = 0): the image
  // starts there.
  const double leftMm = mud != 0 ? static_cast<int32_t>(w.ulx) * kMillimetresPerInch / mud : 0.0;
  // The cast restores the sign of a corner above the sheet: -120 at 1200 units per inch is -2.54
  // mm, and subtracting it below moves the sheet 2.54 mm down the image.
  const double topMm = mud != 0 ? static_cast<int32_t>(w.uly) * kMillimetresPerInch / mud : 0.0;
  // Moves a side from the device's frame into the window's and gives it the window's resolution,
  // width and format. Render may throw here, so the calls sit inside the try below.
  auto sideSource = [&](const pages::PageSpec& original, uint8_t lamps) {
    pages::PageSpec spec = original;
    spec.offsetXmm -= leftMm;
    spec.offsetYmm -= topMm;
    spec.lamps = lamps;
    // The device hands out the page's bytes; what it should show is for tests to ask.
    spec.inkTruth = false;
    spec.xres = w.xResolution;
    spec.yres = w.yResolution;
    spec.imageWidth = g.px;
    spec.imageLength = 0;
    spec.format = format;
    spec.channelShiftLines = g.planes == 3 ? sensor::kColourLagLines : std::array<double, 3>{};
    SideSource source;
    source.page = Render(spec);
    source.lamps = lamps;
    // The weights add up to 1000 and the 500 rounds, so white stays 255. For 12 bits the value is
    // stretched with rounding: 128 becomes 2056 and 255 becomes 4095.
    const uint32_t gray = (299u * spec.backing.r + 587u * spec.backing.g + 114u * spec.backing.b + 500u) / 1000u;
    source.backing = static_cast<uint16_t>(wide ? (gray * 4095u + 127u) / 255u : gray);
    return source;
  };
  pages::PageSpec backSpec = BackSide(sheet);
  // The punched document's holes go through the sheet.
  if (sheet.front.document.kind == pages::DocumentKind::PunchHoles &&
      backSpec.document.kind != pages::DocumentKind::PunchHoles && backSpec.fold == pages::FoldHalf::None) {
    // Set before the back is rendered, so that both the drawing and the comparison with kept pages
    // see it.
    backSpec.document.holesFromFront = true;
  }
  try {
    // m_Front is the first side delivered, not always the sheet's front: in a back-only scan it
    // holds the back with the back's lamps.
    m_Front = mode.scanSide == kBackOnly ? sideSource(backSpec, backLamps) : sideSource(sheet.front, frontLamps);
    // Emptied for one-sided scans, or the back of an earlier sheet would count in the page length
    // and the results.
    m_Back = g.duplex ? sideSource(backSpec, backLamps) : SideSource{};
  } catch (const std::exception&) {
    // A sheet the head cannot take (too small, too large, an unreadable picture) stops in the feeder.
    m_Stopped = true;
    refusal = wire::MakeSense(wire::kSenseMediumError, kPaperJam);
    return false;
  }

  const uint32_t windowLines = mud != 0 ? static_cast<uint32_t>(uint64_t{w.length} * w.yResolution / mud) : 0;
  uint32_t natural = m_Front.page->Length();
  if (m_Back.page) natural = std::max(natural, m_Back.page->Length());
  // Without automatic size the window only shortens the page: 3300 window lines against 3508
  // natural ones give 3300. An offset of 30 lines, in either direction, adds 30 because the two
  // sides are read that far apart.
  g.lines = (mode.autoSize ? natural : std::min(windowLines, natural)) +
            static_cast<uint32_t>(std::abs(g.offsetLines));
  m_Geometry = g;
  m_Line.assign(g.LineBytes(), 0);
  // Marks the line buffer as empty; otherwise a line index left from the previous page could match
  // and its bytes would be delivered.
  m_LineIndex = UINT32_MAX;
  m_Position = 0;
  m_InPage = true;
  return true;
}

std::optional<wire::SenseData> Feeder::ReadImage(uint32_t length, std::vector<uint8_t>& dataIn,
                                                 std::span<uint8_t> room, size_t& placed) {
  dataIn.clear();
  placed = 0;
  if (!m_InPage) {
    std::optional<wire::SenseData> refusal;
    if (!FeedNext(refusal)) return refusal;
  }
  // The READ that would pass the mark fails as a whole: with a mark of 100000 and READs of 65536
  // bytes, the first is delivered and the second reports the jam without data.
  if (m_Script.jamPage == m_ScriptPage && m_Position + length > m_Script.jamAfterBytes) {
    m_InPage = false;
    m_Stopped = true;
    return wire::MakeSense(wire::kSenseMediumError, kPaperJam);
  }
  uint64_t total = m_Geometry.TotalBytes();
  if (m_Script.cutPage == m_ScriptPage) total = std::min(total, m_Script.cutAfterBytes);
  // The inner minimum keeps the subtraction from wrapping when the position is already past a
  // shortened end.
  const uint64_t remaining = total - std::min(total, m_Position);
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(length, remaining));
  // Into the reply itself where it has the room; a vector is cleared before it is written.
  uint8_t* to = nullptr;
  if (room.size() >= n) {
    to = room.data();
    // The caller tells the two destinations apart by this count; dataIn stays empty when the room
    // was used.
    placed = n;
  } else {
    dataIn.resize(n);
    to = dataIn.data();
  }
  const uint32_t lineBytes = m_Geometry.LineBytes();
  for (uint32_t done = 0; done < n;) {
    const auto line = static_cast<uint32_t>(m_Position / lineBytes);
    const auto at = static_cast<uint32_t>(m_Position % lineBytes);
    // With lines of 7650 bytes, a READ of 10000 from position 7000 takes 650 bytes, then a whole
    // line, then 1700 of the next.
    const uint32_t take = std::min(n - done, lineBytes - at);
    if (take == lineBytes) {
      // A whole line is rendered where it goes.
      RenderRawLine(m_Geometry, m_Front, m_Back, line, to + done, m_Scratch);
    } else {
      // A READ may end within a line; the next one finds that line still in the buffer and need
      // not render it again.
      if (line != m_LineIndex) {
        RenderRawLine(m_Geometry, m_Front, m_Back, line, m_Line.data(), m_Scratch);
        m_LineIndex = line;
      }
      std::memcpy(to + done, m_Line.data() + at, take);
    }
    done += take;
    m_Position += take;
  }
  // A READ that ends exactly at the page's end is GOOD and leaves the page open. The following
  // READ then delivers nothing, reports its full length as residue and closes the page; only after
  // that is another sheet fed.
  if (n == length) return std::nullopt;
  m_InPage = false;
  return wire::MakeShortTransferSense(length - n);
}

bool Feeder::ReadyForNextRead() const {
  // With a value of 2 the device is ready while fewer than two sheets have been fed since the
  // script was set, and not from the second on.
  return m_Script.neverReadyAfterPage == 0 || m_ScriptPage < m_Script.neverReadyAfterPage;
}

const pages::PageGenerator* Feeder::ResultSource() const {
  // Falls back to the first side when there is no second one; the result is null until a sheet has
  // been rendered.
  const SideSource& side = m_ResultSide == 0 || !m_Back.page ? m_Front : m_Back;
  return side.page.get();
}

std::optional<std::array<uint8_t, Feeder::kResultPageSize>> Feeder::ResultPage(uint16_t qualifier) {
  constexpr uint16_t kSize = 0;
  constexpr uint16_t kPaper = 4;
  if (qualifier != kSize && qualifier != kPaper) return std::nullopt;
  std::array<uint8_t, kResultPageSize> page{};
  const pages::PageGenerator* source = ResultSource();
  if (!source) {
    // No sheet of a batch to measure: the size detection's own answers stand.
    if (qualifier == kSize) return std::nullopt;
    // The count is compared before it rises, so a setting of 3 leaves the first three reads
    // unknown. Only the length field is filled; the rest of the page stays zero.
    if (qualifier == kPaper && m_PaperSizeReads++ < m_Script.paperSizeUnknownReads) {
      wire::StoreBE32(&page[12], kLengthUnknown);
    }
    return page;
  }
  const pages::PageTruth& t = source->Truth();
  const uint32_t mud = m_Settings.mud, xres = source->Spec().xres, yres = source->Spec().yres;
  // Four big-endian 32-bit fields: left, top, width, length. Pixels are converted at the
  // resolution the page was rendered with.
  wire::StoreBE32(&page[0], Scale(t.left, mud, xres));
  wire::StoreBE32(&page[4], Scale(t.top, mud, yres));
  if (qualifier == kSize) {
    wire::StoreBE32(&page[8], Scale(t.width, mud, xres));
    wire::StoreBE32(&page[12], Scale(t.height, mud, yres));
    return page;
  }
  wire::StoreBE32(&page[8], Scale(t.paperWidth, mud, xres));
  // Taken before the count rises, as in the branch without a sheet. Size reads return earlier and
  // do not use up the unknown answers.
  const bool known = m_PaperSizeReads >= m_Script.paperSizeUnknownReads;
  ++m_PaperSizeReads;
  wire::StoreBE32(&page[12], known ? Scale(t.paperLength, mud, yres) : kLengthUnknown);
  return page;
}

void Feeder::PanelRead() {
  if (!m_Geometry.duplex) return;
  // Switches to the other side, and a second panel read switches back. The read count restarts so
  // that the new side gives its own unknown answers first; FeedNext returns to the first side for
  // each sheet.
  m_ResultSide ^= 1;
  m_PaperSizeReads = 0;
}

}  // namespace m470sim::scan
