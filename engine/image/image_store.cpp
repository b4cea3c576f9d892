/*
 * Turns a packed store file into a list of named byte blocks and back. Reading walks the directory
 * of names, offsets and sizes, then compares the total with what is left, and only then copies out
 * each entry's bytes; the first check that fails ends the read with a message and no entries.
 * Writing lays the blocks back to back in the order given. Both directions put names through the
 * same test.
 */
#include "engine/image/image_store.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/fs.h"

namespace engine::image {

namespace {

// The error pointer may be null; the text is then dropped and the caller's empty result is the
// only sign of failure.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Reads little-endian words and byte runs, each checked against what remains.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool U32(uint32_t& v) {
    // The position never passes the size, so this subtraction cannot wrap, whereas a sum of
    // position and length could.
    if (size - at < 4) return false;
    const uint8_t* p = data + at;
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
    at += 4;
    return true;
  }
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Makes spellings of one path compare equal: Art/A.bmp and art\a.bmp both become art\a.bmp. Only
// the duplicate check uses the result; the entry keeps its own spelling.
std::string Folded(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The size here leaves out the terminating zero, so 259 characters is the longest name that
// passes.
bool NameOk(const std::string& name) {
  return !name.empty() && name.size() < kMaxStoreName && name.find('\0') == std::string::npos &&
         platform::fs::IsSafeRelativePath(name);
}

}  // namespace

std::optional<std::vector<StoreEntry>> ReadImageStore(const uint8_t* data, size_t size, std::string* error) {
  if (!data) size = 0;
  Cursor in{data, size};
  uint32_t count = 0;
  if (!in.U32(count)) {
    Fail(error, "image store shorter than its count");
    return std::nullopt;
  }
  // Each entry takes at least 14 bytes (a one-character name); the total size follows.
  if (static_cast<uint64_t>(count) * 14 > size - in.at) {
    Fail(error, "image store count larger than the file can hold");
    return std::nullopt;
  }
  struct Span {
    uint32_t offset, size;
  };
  std::vector<StoreEntry> entries(count);
  std::vector<Span> spans(count);
  std::set<std::string> seen;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!in.U32(length)) {
      Fail(error, "image store entry cut short");
      return std::nullopt;
    }
    // The length counts the zero, so 2 means one character. Checking it against the remaining
    // bytes must come before the last character is looked at.
    if (length < 2 || length > kMaxStoreName || length > size - in.at) {
      Fail(error, "image store name length outside the file or the limit");
      return std::nullopt;
    }
    const char* name = reinterpret_cast<const char*>(data + in.at);
    if (name[length - 1] != '\0') {
      Fail(error, "image store name without its terminating zero");
      return std::nullopt;
    }
    entries[i].name.assign(name, length - 1);
    in.at += length;
    if (!NameOk(entries[i].name)) {
      Fail(error, "image store name outside the game's folders");
      return std::nullopt;
    }
    if (!seen.insert(Folded(entries[i].name)).second) {
      Fail(error, "image store name given twice");
      return std::nullopt;
    }
    if (!in.U32(spans[i].offset) || !in.U32(spans[i].size)) {
      Fail(error, "image store entry cut short");
      return std::nullopt;
    }
  }
  uint32_t total = 0;
  if (!in.U32(total)) {
    Fail(error, "image store without its total size");
    return std::nullopt;
  }
  // Equality refuses surplus bytes at the end as well as missing ones.
  if (total != size - in.at) {
    Fail(error, "image store total size differs from the file");
    return std::nullopt;
  }
  const uint8_t* bytes = data + in.at;
  // Entries may not hold more than the file: shared bytes would let a small
  // file claim any amount of memory.
  uint64_t sum = 0;
  // Both tests are needed: with a total of 10, two entries at offset 0 with size 6 each lie inside
  // the file, but their sum of 12 is refused. The 64-bit sums keep large offsets from wrapping.
  for (uint32_t i = 0; i < count; ++i) {
    sum += spans[i].size;
    if (static_cast<uint64_t>(spans[i].offset) + spans[i].size > total || sum > total) {
      Fail(error, "image store entry past the end of the file");
      return std::nullopt;
    }
    entries[i].bytes.assign(bytes + spans[i].offset, bytes + spans[i].offset + spans[i].size);
  }
  return entries;
}

// All refusals happen before any output. An empty list still gives eight bytes, a zero count and a
// zero total, so an empty result always means refusal.
std::vector<uint8_t> WriteImageStore(const std::vector<StoreEntry>& entries) {
  uint64_t total = 0;
  for (const StoreEntry& e : entries) {
    if (!NameOk(e.name)) return {};
    total += e.bytes.size();
  }
  if (entries.size() > UINT32_MAX || total > UINT32_MAX) return {};
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(entries.size()));
  // Cannot wrap, because the total was checked to fit 32 bits.
  uint32_t offset = 0;
  for (const StoreEntry& e : entries) {
    Put32(out, static_cast<uint32_t>(e.name.size() + 1));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    Put32(out, offset);
    Put32(out, static_cast<uint32_t>(e.bytes.size()));
    offset += static_cast<uint32_t>(e.bytes.size());
  }
  Put32(out, static_cast<uint32_t>(total));
  for (const StoreEntry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

}  // namespace engine::image
