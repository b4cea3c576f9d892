#pragma once
// The text library's own state (not part of its public surface).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/core_data.h"

namespace engine::text {

struct TextModule {
  engine::core::CoreData* core = nullptr;
  engine::core::ErrorHandlerState* errors = nullptr;
  void (*allocString)(char** str, int32_t size) = nullptr;

  // The string commands' scratch space: grown (never shrunk) before an input
  // text is copied into it.
  std::vector<char> work = std::vector<char>(257, 0);
  // The text last given to FirstToken and how far NextToken has walked it.
  std::vector<char> tokens = std::vector<char>(100, 0);
  size_t tokenPosition = 0;

  // The current face name (the font side keeps the rest of the font state).
  std::string face = "fixedsys";
};

TextModule& Module();

// Makes room in the work buffer for a text of `length` bytes and returns it.
char* GrowWorkBuffer(size_t length);
// A new string holding `text` (length bytes), from AllocString; raises error
// 101 and returns null when no storage is given. Releases `previous` first.
char* CopyToNewString(char* previous, const char* text, size_t length);
char* ReturnWorkString(char* previous);

}  // namespace engine::text
