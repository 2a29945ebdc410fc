/*
 * Groups requests by scan conditions and keeps the images made for each group. Entries are reached
 * by index or by tag; a tag is first turned into an index, and an unknown one becomes -1, which
 * ends as null, zero, false or no action. Registered filters are linked from both sides, and the
 * list's pointer to a filter and the filter's own fields have to change together.
 */
#include "driver/filter/MultiScanList.h"

#include <algorithm>

#include "driver/imagelibs/OxaCFilter.h"

CMultiScanList::~CMultiScanList() {
  for (MultiScanRequest* filter : m_Registered) {
    filter->m_List = nullptr;
    filter->m_Registered = false;
  }
}

void CMultiScanList::AddRequest(const MultiScanParam* param, int32_t tag) {
  if (!param || tag == 0) return;
  for (const auto& entry : m_Entries) {
    // Tags 5 and 7 with equal conditions give one entry with two tags, and a repeated 5 adds
    // nothing. The same tag under other conditions gets an entry of its own, and lookups by tag
    // then reach the earlier one.
    if (entry->param == *param) {
      if (std::find(entry->tags.begin(), entry->tags.end(), tag) == entry->tags.end()) entry->tags.push_back(tag);
      return;
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->param = *param;
  entry->tags.push_back(tag);
  m_Entries.push_back(std::move(entry));
}

void CMultiScanList::Register(MultiScanRequest& filter) {
  if (!filter.IsMultiScanNeeded()) return;
  const int32_t tag = filter.GetRequestTag();
  if (tag == 0) return;
  // A filter asks under one tag in one list.
  if (filter.m_List && filter.m_Registered) filter.m_List->Forget(filter);
  const MultiScanParam param = filter.GetMultiScanParam();
  AddRequest(&param, tag);
  filter.m_List = this;
  filter.m_Registered = true;
  // Forget removes the request by this remembered tag, not by asking the filter again, so it has
  // to run before the new tag is stored. It also takes the filter out of the old list, which may
  // be this one, so the filter is never listed twice.
  filter.m_RequestTag = tag;
  m_Registered.push_back(&filter);
}

void CMultiScanList::Forget(MultiScanRequest& filter) {
  m_Registered.erase(std::remove(m_Registered.begin(), m_Registered.end(), &filter), m_Registered.end());
  RemoveRequest(filter.m_RequestTag);
  filter.m_List = nullptr;
  filter.m_Registered = false;
}

void CMultiScanList::RemoveRequest(int32_t tag) {
  const int32_t index = IndexOf(tag);
  if (index < 0) return;
  std::vector<int32_t>& tags = m_Entries[static_cast<size_t>(index)]->tags;
  tags.erase(std::find(tags.begin(), tags.end(), tag));
  // Later entries move down: with three entries, removing the one at index 1 makes index 2 the new
  // 1, so an index must not be kept across a removal. The entries themselves stay where they are
  // in memory, as the vector holds only pointers to them.
  if (tags.empty()) m_Entries.erase(m_Entries.begin() + index);
}

CMultiScanList::Entry* CMultiScanList::At(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_Entries[static_cast<size_t>(index)].get();
}

int32_t CMultiScanList::IndexOf(int32_t tag) const {
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const std::vector<int32_t>& tags = m_Entries[i]->tags;
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return static_cast<int32_t>(i);
  }
  return -1;
}

const MultiScanParam* CMultiScanList::GetParam(int32_t index) const {
  const Entry* entry = At(index);
  return entry ? &entry->param : nullptr;
}

int32_t CMultiScanList::GetRequestCount(int32_t index) const {
  const Entry* entry = At(index);
  return entry ? static_cast<int32_t>(entry->tags.size()) : 0;
}

bool CMultiScanList::IsRequestedBy(int32_t index, int32_t tag) const {
  const Entry* entry = At(index);
  return entry && std::find(entry->tags.begin(), entry->tags.end(), tag) != entry->tags.end();
}

bool CMultiScanList::HasRequest(int32_t tag) const { return IndexOf(tag) >= 0; }

bool CMultiScanList::HasImage(int32_t index) const {
  const Entry* entry = At(index);
  // The back is not considered: an entry holding only a back image answers false.
  return entry && entry->front;
}

void CMultiScanList::SetImages(int32_t index, std::unique_ptr<CImageInfo> front, std::unique_ptr<CImageInfo> back) {
  Entry* entry = At(index);
  if (!entry) return;
  // Replacing an image frees the old one, so a pointer borrowed from GetImage for that side is no
  // longer valid.
  if (front) entry->front = std::move(front);
  if (back) entry->back = std::move(back);
}

void CMultiScanList::SetImagesByTag(int32_t tag, std::unique_ptr<CImageInfo> front, std::unique_ptr<CImageInfo> back) {
  SetImages(IndexOf(tag), std::move(front), std::move(back));
}

void CMultiScanList::ClearImages(int32_t index, bool front, bool back) {
  Entry* entry = At(index);
  if (!entry) return;
  if (front) entry->front.reset();
  if (back) entry->back.reset();
}

CImageInfo* CMultiScanList::GetImage(int32_t tag, int32_t side) const { return GetImageAt(IndexOf(tag), side); }

CImageInfo* CMultiScanList::GetImageAt(int32_t index, int32_t side) const {
  const Entry* entry = At(index);
  if (!entry) return nullptr;
  if (side == 0) return entry->front.get();
  if (side == 1) return entry->back.get();
  return nullptr;
}
