#pragma once
// CMultiScanList: the extra scans of a sheet that some filters need (a low-resolution front and back
// image for punch-hole removal, a size or direction scan). Each entry holds the scan conditions, the
// tags that asked for them and the images the scan flow made for it. Two requests with the same
// conditions share one entry; an entry lives while a tag still asks for it.
//
// A filter registered with Register is told when the list goes first, so that neither side is left
// pointing at the other: the filter removes its tag from the list when it dies, the list forgets the
// filter when it dies.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/imagelibs/MultiScanParam.h"

class MultiScanRequest;

class CMultiScanList {
 public:
  CMultiScanList() = default;
  CMultiScanList(const CMultiScanList&) = delete;
  CMultiScanList& operator=(const CMultiScanList&) = delete;
  ~CMultiScanList();

  // Adds the tag to the entry of the same conditions, or a new entry; a null param or tag 0 does
  // nothing.
  void AddRequest(const MultiScanParam* param, int32_t tag);
  // The filter's request, when it needs an extra scan.
  void Register(MultiScanRequest& filter);
  // Removes the tag from the first entry that holds it; an entry left without tags goes with its
  // images.
  void RemoveRequest(int32_t tag);

  int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
  // Null for an index outside the list.
  const MultiScanParam* GetParam(int32_t index) const;
  int32_t GetRequestCount(int32_t index) const;
  bool IsRequestedBy(int32_t index, int32_t tag) const;
  bool HasRequest(int32_t tag) const;
  // The entry has its front image.
  bool HasImage(int32_t index) const;

  // The list owns the images from now on; a null image leaves that side as it was. Images given to
  // an index or tag that is not in the list are deleted.
  void SetImages(int32_t index, std::unique_ptr<CImageInfo> front, std::unique_ptr<CImageInfo> back);
  void SetImagesByTag(int32_t tag, std::unique_ptr<CImageInfo> front, std::unique_ptr<CImageInfo> back);
  void ClearImages(int32_t index, bool front, bool back);
  // Side 0 front, 1 back; borrowed, null when missing.
  CImageInfo* GetImage(int32_t tag, int32_t side) const;
  CImageInfo* GetImageAt(int32_t index, int32_t side) const;

 private:
  friend class MultiScanRequest;
  struct Entry {
    MultiScanParam param;
    std::vector<int32_t> tags;
    std::unique_ptr<CImageInfo> front;
    std::unique_ptr<CImageInfo> back;
  };
  Entry* At(int32_t index) const;
  int32_t IndexOf(int32_t tag) const;
  void Forget(MultiScanRequest& filter);

  std::vector<std::unique_ptr<Entry>> m_Entries;
  std::vector<MultiScanRequest*> m_Registered;
};
