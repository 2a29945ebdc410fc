/*
 * Joins the open device's vendor and product into one text, read afresh on each call.
 */
#include "driver/tags/behaviours/ProductInfoBehaviour.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"

const char* ProductInfoBehaviourC::GetAscii(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  m_Text.clear();
  if (!driver.IsDeviceOpen()) return m_Text.c_str();
  // Eight and sixteen characters, each with its terminator.
  char vendor[9] = "";
  char product[17] = "";
  driver.GetInquiryStrings(vendor, sizeof vendor, product, sizeof product, nullptr, 0);
  m_Text = std::string(vendor) + " " + product;
  return m_Text.c_str();
}
