#pragma once
#include <cstdint>

// The layout of the strategic-map screen: one group of attributes per named
// box fills one ScreenBoxTable row.
namespace game::data {

constexpr const char* kMenuLayoutFile = "media\\datas\\MenueDatas.xml";

// Resets the nation and row selections and reads the menu layout file.
// XmlMode must already be 1. Returns the parse result (see ParseXmlFile).
int32_t LoadMenuLayout();

// The menu layout reader for one attribute.
void DispatchMenuAttribute(const char* name, char* value);

// The ScreenBoxTable row of a box name; -1 for a name that is none of the 32.
int32_t ScreenBoxRow(const char* name);

}  // namespace game::data
