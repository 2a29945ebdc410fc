/*
 * Copies a carrier together with its item; an empty carrier yields another empty carrier.
 */
#include "driver/core/OxaMsgPointerC.h"

#include <new>

std::unique_ptr<SDKMsgC> OxaMsgPointerC::Clone() const {
  std::unique_ptr<SDKMsgC> item;
  if (m_Item) {
    item = m_Item->Clone();
    if (!item) return nullptr;
  }
  return std::unique_ptr<SDKMsgC>(new (std::nothrow) OxaMsgPointerC(std::move(item)));
}
