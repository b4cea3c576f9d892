#pragma once
// The packed image store: many picture files kept in one file, read in
// place of the single files while it is open. Layout, little-endian:
//   u32 count
//   count times: u32 name length (with the terminating zero), the name,
//                u32 offset, u32 size
//   u32 total size, then the files' bytes one after another
// An entry's offset counts from the first byte after the total size. Names
// are game paths relative to the start folder, with backslashes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::image {

struct StoreEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Longest name an entry may hold, its terminating zero included.
constexpr uint32_t kMaxStoreName = 260;

// The entries of a store file; nothing (with `error`) when any count, name,
// offset or size disagrees with the file, the entries' sizes add up to more
// than the total, a name leaves the game's folders or two names are the
// same without regard to case.
std::optional<std::vector<StoreEntry>> ReadImageStore(const uint8_t* data, size_t size, std::string* error = nullptr);
// The file bytes of a store holding the entries in their order; empty when a
// name or the total does not fit the layout.
std::vector<uint8_t> WriteImageStore(const std::vector<StoreEntry>& entries);

}  // namespace engine::image
