#pragma once
// CFltJpegPage: the codec holder of the JPEG page path. Each page the codec decodes runs through the
// stages that apply to JPEG pages (DecompPage), and the page they return is encoded again into
// Output(). A code a stage throws is kept and thrown by Finish.

#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/imagelibs/JpegCodec.h"

class OxaDriverC;
class CTIP;
class CMultiScanList;

class CFltJpegPage final : public COxaJpgDC {
 public:
  CFltJpegPage(OxaDriverC& driver, CTIP* pTIP, CMultiScanList* list);

  // The decoder's page: wrapped without a copy, run through the stages; the record then describes
  // the page to encode. -4500 for a null record.
  void DecompPage(IMAGEINFO* page);

 protected:
  void OnPage(IMAGEINFO& page) override { DecompPage(&page); }

 private:
  OxaDriverC& m_Driver;
  CTIP* m_Tip;
  CMultiScanList* m_List;
  // A page the stages made anew; the encoder reads it, so it lives as long as the holder.
  std::unique_ptr<CImageInfo> m_Image;
};
