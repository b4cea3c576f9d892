#pragma once
#include <cstdint>

// How the XML reader hands an attribute to the readers of the universal and
// scenario data and of the scenario state (private to the data readers):
// both texts in Windows-1252, measured once. A value is written into only
// when it is empty, and then holds at least 3 bytes; the readers replace it
// with "-1" and its length with 2.
namespace game::data {

using XmlAttributeReader = void (*)(const char* name, uint32_t nameLength, char* value, uint32_t valueLength);

// The readers behind DispatchDataAttribute and DispatchStateAttribute.
void ReadDataAttribute(const char* name, uint32_t nameLength, char* value, uint32_t valueLength);
void ReadStateAttribute(const char* name, uint32_t nameLength, char* value, uint32_t valueLength);

}  // namespace game::data
