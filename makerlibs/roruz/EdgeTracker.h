#pragma once
// Slant and size of a sheet on the backing, found piece by piece.
//
// Backing assumption: the sheet lies on a backing that is uniform and darker than the paper: below
// 25 % of full scale, paper above 55 % (the M-470's dark backing, and white or light paper). A
// sample brighter than the paper threshold (40 % of full scale unless the caller sets another)
// counts as paper. A sheet printed dark up to its edges, or one on a light backing, is not found;
// edges found that make a sheet shorter than the device measured it are the print of such a sheet,
// and the device's measurement stands (as it does when no edge shows).
//
// Method: while the lines pass, each line gives the sub-pixel positions where paper starts from
// the left and ends on the right (a run of three paper samples, so that a speck of dust is no
// edge), and each column the position where paper first starts and last ends going down (the
// crossing of the threshold, interpolated between two samples). That is the only state: the
// previous line, two floats per column and two per line. At the end the profiles are taken to
// square units (the pixel of the coarser axis: the device scans 300 x 200 for 200 dpi, and only
// on square pixels do the four edges share one slope) and each of the four is fitted with a
// straight line: a first slope from the median of local slopes of all profiles, the points of
// each profile within three units of the outermost offset that many points share (the sheet is
// convex, so nothing of it lies outside its edge; the offset most points share can be a dark band
// along the edge, with the edge itself showing only for a stretch), a least-squares line through
// them, and the points within one unit of that line for a second fit. The four slopes are
// averaged by their weight (points times spread), the offsets refitted with the common slope, and
// the corners are the crossings of the four lines. An edge that shows no line (the sheet leaves
// the image there) is replaced by the image's border.
//
// Accuracy on rendered pages from -10 to +10 degrees: corners within a pixel or two, the angle
// within a few hundredths of a degree (see the tests of the library).

#include <cstdint>
#include <optional>
#include <vector>

#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

inline constexpr uint32_t kDefaultPaperPercent = 40;

struct SideResult {
  RorUzRect rect;
  RorUzCorners corners;
  RorUzPoint slant;
};

// What the device measured, for a sheet whose edges the image does not show.
struct DeviceMeasure {
  uint32_t paperLength;
  RorUzMargins margins;
};

class EdgeTracker {
 public:
  // xres and yres: the page's resolutions (0: square pixels).
  EdgeTracker(uint32_t width, uint32_t lengthHint, uint32_t xres, uint32_t yres);

  // Appends the piece's lines (a piece of another width or depth than the first is refused).
  void Feed(const ImageView& piece);
  SideResult Compute(const DeviceMeasure& device) const;

  uint32_t Lines() const { return m_Lines; }
  // Bytes held between pieces.
  size_t HeldBytes() const;

 private:
  // The line in m_Level, its crossings marked: its left and right, then it becomes the previous.
  void TrackLine();

  uint32_t m_Width;
  uint32_t m_XRes, m_YRes;
  uint32_t m_Lines = 0;
  uint32_t m_Threshold = 0;  // set by the first piece, from its full scale
  uint32_t m_Bps = 0;
  std::vector<uint16_t> m_Level, m_Previous;
  std::vector<float> m_Top, m_Bottom;   // per column
  std::vector<float> m_Left, m_Right;   // per line
};

}  // namespace roruz
