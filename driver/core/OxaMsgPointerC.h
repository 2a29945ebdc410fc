#pragma once
// A long-tag queue item (tag 2157) that carries and owns another queue item: its value is the
// owned item's address, which lives as long as this item does.

#include <memory>

#include "framework/queue/SDKMsgC.h"

inline constexpr int32_t TAG_VORN_DRIVER_MSGPTR = 2157;

class OxaMsgPointerC final : public SDKMsgTagLongC {
 public:
  explicit OxaMsgPointerC(std::unique_ptr<SDKMsgC> item)
      : SDKMsgTagLongC(TAG_VORN_DRIVER_MSGPTR, reinterpret_cast<intptr_t>(item.get())), m_Item(std::move(item)) {}

  // A new item around a clone of the owned one; null when either cannot be made.
  std::unique_ptr<SDKMsgC> Clone() const override;

  SDKMsgC* Item() const { return m_Item.get(); }
  // Hands the carried item over; the value no longer names a live item.
  std::unique_ptr<SDKMsgC> TakeItem() { return std::move(m_Item); }

 private:
  std::unique_ptr<SDKMsgC> m_Item;
};
