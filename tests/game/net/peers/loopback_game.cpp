/*
 * Gives the network game's test and player processes a clock, small file helpers and a way to
 * compare two savegames. SharedTableDifferences cuts both saves into tagged sections with
 * SplitSaveGame, passes over those IsSharedSection rejects, and walks the rest by fixed record
 * sizes. Compare then judges one record at a time and adds at most one line for it, so an empty
 * result means that no compared value differed. The file helpers hold no state; processes that
 * poll for each other's files rely on WriteText showing a file only once it is complete.
 */
#include "loopback_game.h"

#include "game/data/tables.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

namespace loopback {

namespace {

// The section tags of a savegame in the order they are written.
const char* const kTags[] = {"Version:", "Propertys:", "Nations:",  "OrderExecution:", "Stocks:",
                             "Research:", "Relations:", "Status:",   "Admin:",          "Province:",
                             "CitysProv:", "ProdUnits:", "UnitType:", "Citys:",          "CityBuildings:"};

}  // namespace

// Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345. Only differences between two
// readings mean anything, as the clock's start is arbitrary.
int64_t RealMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Looks for the tags strictly in kTags order, each search starting behind the previous tag line.
// Bytes before the first tag are dropped, and no tag at all gives an empty result.
std::vector<Section> SplitSaveGame(const std::vector<uint8_t>& bytes) {
  std::vector<Section> out;
  size_t from = 0;
  std::string current;
  for (const char* tag : kTags) {
    const std::string mark = std::string(tag) + "\r\n";
    auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), mark.begin(), mark.end());
    // The first missing tag ends the search, so whatever follows stays in the last section found.
    if (at == bytes.end()) break;
    const size_t position = static_cast<size_t>(at - bytes.begin());
    // A section's end is known only when the next tag turns up, so each pass stores the section
    // before it; the last one is stored after the loop.
    if (!current.empty()) out.push_back({current, std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + position)});
    current = tag;
    from = position + mark.size();
  }
  if (!current.empty()) out.push_back({current, std::vector<uint8_t>(bytes.begin() + from, bytes.end())});
  return out;
}

// Names only the exceptions: a tag added to kTags is compared unless it is listed here too.
bool IsSharedSection(const std::string& tag) {
  return tag != "Version:" && tag != "Propertys:" && tag != "OrderExecution:" && tag != "Admin:";
}

namespace {

namespace gd = game::data;

// Reads a little-endian value, so 2C 01 00 00 gives 300. The top byte is widened to unsigned
// first, which keeps its shift out of the sign bit.
int32_t LongAt(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Every value of a savegame is 4 bytes (flags too).
constexpr size_t kNationBytes = 4 + gd::kSupplyCenterCount * 8;
constexpr size_t kSlotBytes = 16 * 4;
constexpr size_t kProvinceHeadBytes = 9 * 4;
// Stack k of province p therefore starts at p * kProvinceBytes + kProvinceHeadBytes + k *
// kSlotBytes.
constexpr size_t kProvinceBytes = kProvinceHeadBytes + gd::kSideCount * gd::kSlotCount * kSlotBytes;
constexpr size_t kProductionBytes = 5 * 4;
// A stack's fresh flag follows what this machine's map camera last showed of
// the stack, and each machine's camera opens its turn over its own capital.
constexpr int32_t kSlotFreshWord = 3;
// A province's bonus for the computer players' planning: their working data
// on the host, raised by their strength survey; no other machine plans.
constexpr int32_t kProvinceAiBonusWord = 8;

// A part of a section: equal, or one line for the place.
void Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t at, size_t size, bool emptyA,
             bool emptyB, const std::string& place, std::vector<std::string>& out,
             std::initializer_list<int32_t> skippedWords = {}) {
  if (emptyA && emptyB) return;
  // With a stack on one side only, the place alone is reported, as the columns of an empty record
  // mean nothing.
  if (emptyA != emptyB || at + size > a.size() || at + size > b.size()) {
    out.push_back(place);
    return;
  }
  // The first 4-byte value that differs, with both sides' values.
  for (size_t word = 0; word * 4 < size; ++word) {
    const size_t w = at + word * 4;
    // Skipped words count from the start of the record, not of the section. The search goes on
    // behind them, so a later difference is still found.
    if (std::find(skippedWords.begin(), skippedWords.end(), static_cast<int32_t>(word)) != skippedWords.end()) continue;
    if (!std::equal(a.begin() + w, a.begin() + w + 4, b.begin() + w)) {
      out.push_back(place + " (value " + std::to_string(word) + ": " + std::to_string(LongAt(a, w)) + " and " +
                    std::to_string(LongAt(b, w)) + ")");
      return;
    }
  }
}

}  // namespace

std::vector<std::string> SharedTableDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<std::string> out;
  const std::vector<Section> left = SplitSaveGame(a), right = SplitSaveGame(b);
  // Two saves without a single section count as different, so unreadable input can't pass as
  // equal.
  if (left.size() != right.size() || left.empty()) return {"the savegames have different sections"};
  for (size_t i = 0; i < left.size(); ++i) {
    const std::string& tag = left[i].tag;
    const std::vector<uint8_t>&x = left[i].bytes, &y = right[i].bytes;
    if (tag != right[i].tag) return {"the sections differ in their order"};
    if (!IsSharedSection(tag)) continue;
    // Equal sizes let the loops below use offsets taken from x on y as well.
    if (x.size() != y.size()) {
      out.push_back(tag + " sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size()));
      continue;
    }
    if (tag == "Nations:") {
      // Steps by the whole nation record but compares only its first value, the player control.
      for (size_t n = 0; n * kNationBytes < x.size(); ++n)
        Compare(x, y, n * kNationBytes, 4, false, false, tag + " nation " + std::to_string(n), out);
    } else if (tag == "Province:") {
      for (size_t p = 0; p * kProvinceBytes < x.size(); ++p) {
        const size_t base = p * kProvinceBytes;
        Compare(x, y, base, kProvinceHeadBytes, false, false, tag + " province " + std::to_string(p), out,
                {kProvinceAiBonusWord});
        for (size_t k = 0; k < static_cast<size_t>(gd::kSideCount * gd::kSlotCount); ++k) {
          const size_t at = base + kProvinceHeadBytes + k * kSlotBytes;
          // The third value of a slot, at byte 8, is its count; zero or less makes the slot empty.
          // The index k splits into side and slot, so k = kSlotCount + 3 is named side 1, slot 3.
          Compare(x, y, at, kSlotBytes, LongAt(x, at + 8) <= 0, LongAt(y, at + 8) <= 0,
                  tag + " stack " + std::to_string(p) + "/" + std::to_string(k / gd::kSlotCount) + "/" +
                      std::to_string(k % gd::kSlotCount),
                  out, {kSlotFreshWord});
        }
      }
    } else if (tag == "ProdUnits:") {
      for (size_t e = 0; e * kProductionBytes < x.size(); ++e) {
        const size_t at = e * kProductionBytes;
        // A production entry keeps its count at byte 8 too.
        Compare(x, y, at, kProductionBytes, LongAt(x, at + 8) <= 0, LongAt(y, at + 8) <= 0,
                tag + " entry " + std::to_string(e), out);
      }
    } else {
      // Sections without a record layout here are compared value by value, each with its own line:
      // 7 against 9 in the eleventh value of the stocks reads "Stocks: byte 40 (value 0: 7 and
      // 9)".
      for (size_t at = 0; at < x.size(); at += 4)
        Compare(x, y, at, std::min<size_t>(4, x.size() - at), false, false, tag + " byte " + std::to_string(at), out);
    }
  }
  return out;
}

std::string MonthSaveOf(int32_t played) { return "month-" + std::to_string(played) + ".sav"; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Writes under a temporary name and renames at the end, because other processes take a file's mere
// existence as a signal and may read it at once.
void WriteText(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename makes the file
    // visible.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(part.c_str(), path.c_str());
}

// Opens and closes the file on each call, so a line can be read by a waiting process as soon as
// the call returns.
void AppendText(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line << "\n";
}

}  // namespace loopback
