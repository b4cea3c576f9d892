/*
 * Turns the text of an FTP folder listing into a list of entries. ParseListing bounds the text,
 * splits it at LF and hands each line to ParseListingLine, which chooses a parser by the requested
 * format and, for LIST text, by the first character: a digit means a DOS line, anything else a
 * Unix one. The parsers return entries by value and keep nothing between lines. An entry with
 * `skip` set is dropped by ParseListing, while one that did not parse keeps kind -1 and stays in
 * the result.
 */
#include "engine/net/ftp_listing.h"

#include <cctype>

namespace engine::net::ftp {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A decimal size; false for anything but digits or a value beyond 64 bits.
bool ParseSize(std::string_view text, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With digit 5 the largest value let through
    // is 1844674407370955161, which gives exactly UINT64_MAX; with digit 6 the bound falls by one
    // and the same value is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// Sizes from 2^31 up to 2^32 - 1 come out negative: 3000000000 becomes -1294967296, so a reader
// has to take the field as unsigned. 4294967296 already needs a 33rd bit and gives 0.
int32_t LowSize(uint64_t size) {
  if (size >> 32) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

void SetName(ListingEntry& entry, std::string_view name) {
  entry.name.assign(name.substr(0, kMaxEntryName));
}

ListingEntry Invalid() { return ListingEntry{}; }

// "fact=value;fact=value; name" (RFC 3659). The name follows the first blank.
ListingEntry ParseMlsd(std::string_view line) {
  ListingEntry entry;
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= line.size()) return Invalid();
  std::string_view facts = line.substr(0, blank);
  std::string_view name = line.substr(blank + 1);
  // The size fact is optional, so `sizeValid` starts true and a file without one gets size 0. A
  // size that is present but unreadable spoils the whole entry, a folder's too.
  bool haveType = false, sizeValid = true;
  uint64_t size = 0;
  while (!facts.empty()) {
    size_t end = facts.find(';');
    // With no semicolon left `end` is npos and the rest is taken, so the last fact needs no
    // closing semicolon.
    std::string_view fact = facts.substr(0, end);
    facts = end == std::string_view::npos ? std::string_view{} : facts.substr(end + 1);
    size_t eq = fact.find('=');
    if (fact.empty()) continue;
    if (eq == std::string_view::npos) return Invalid();
    std::string_view key = fact.substr(0, eq), value = fact.substr(eq + 1);
    if (EqualNoCase(key, "type")) {
      haveType = true;
      if (EqualNoCase(value, "file")) entry.kind = 0;
      else if (EqualNoCase(value, "dir")) entry.kind = 1;
      else if (EqualNoCase(value, "cdir") || EqualNoCase(value, "pdir")) entry.skip = true;
      else entry.kind = -1;  // OS-specific types: links, devices
    } else if (EqualNoCase(key, "size")) {
      sizeValid = ParseSize(value, size);
    }
  }
  if (!haveType || !sizeValid) return Invalid();
  SetName(entry, name);
  if (entry.kind == 0) entry.size = LowSize(size);
  return entry;
}

// Takes up to `count` fields separated by runs of blanks. When the line has fewer, `rest` is
// empty. The fields are views into `line`, not copies, and ParseUnix relies on that to compute
// offsets.
std::vector<std::string_view> Fields(std::string_view line, size_t count, std::string_view& rest) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (fields.size() < count) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  // The name keeps its inner blanks; one separating blank is dropped.
  if (i < line.size()) ++i;
  rest = line.substr(i);
  return fields;
}

// "drwxr-xr-x 2 owner group 4096 Jan  1 12:00 name" (the owner or group may be
// missing on some servers: the size is the field before the month).
ListingEntry ParseUnix(std::string_view line) {
  ListingEntry entry;
  std::string_view rest;
  // The full form has eight fields before the name, so the ninth is usually the first word of the
  // name. With the owner or group missing the name starts at the eighth.
  auto fields = Fields(line, 9, rest);
  if (fields.size() < 8) return Invalid();
  std::string_view mode = fields[0];
  if (mode.size() < 10) return Invalid();
  // Find the month: three letters followed by a day and a time or year.
  size_t month = 0;
  // Starts at 3 because the size must stand just before the month, after the mode and at least one
  // more field. A three-letter group is passed over unless numbers surround it in the same way.
  for (size_t f = 3; f + 2 < fields.size(); ++f) {
    std::string_view m = fields[f], day = fields[f + 1];
    uint64_t unused = 0;
    if (m.size() == 3 && std::isalpha(static_cast<unsigned char>(m[0])) &&
        std::isalpha(static_cast<unsigned char>(m[1])) && std::isalpha(static_cast<unsigned char>(m[2])) &&
        day.size() <= 2 && ParseSize(day, unused) && ParseSize(fields[f - 1], unused)) {
      month = f;
      break;
    }
  }
  if (month == 0) return Invalid();
  std::string_view name;
  // Holds for nine fields when the month is at index 6, for example when a group name has a blank
  // in it. With the month at 5, or at 4 for a missing group, the name starts inside the fields.
  if (month + 3 == fields.size()) {
    name = rest;
  } else if (month + 3 < fields.size()) {
    // The name began in the fields taken: take it from the line itself.
    size_t at = static_cast<size_t>(fields[month + 3].data() - line.data());
    name = line.substr(at);
  } else {
    return Invalid();
  }
  uint64_t size = 0;
  if (!ParseSize(fields[month - 1], size)) return Invalid();
  if (name.empty()) return Invalid();
  switch (mode[0]) {
    case '-': entry.kind = 0; break;
    case 'd': entry.kind = 1; break;
    case 'l': {
      entry.kind = -1;
      size_t arrow = name.find(" -> ");
      // A symbolic link shows its target after the name; only the part before the first arrow is
      // kept.
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
      break;
    }
    default: entry.kind = -1;
  }
  if (name == "." || name == "..") entry.skip = true;
  SetName(entry, name);
  if (entry.kind == 0) entry.size = LowSize(size);
  return entry;
}

// "01-31-24  09:15PM       <DIR>          name" or "... 1234 name".
ListingEntry ParseDos(std::string_view line) {
  ListingEntry entry;
  std::string_view rest;
  auto fields = Fields(line, 3, rest);
  if (fields.size() < 3 || rest.empty()) return Invalid();
  std::string_view name = rest;
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (name.empty()) return Invalid();
  if (fields[2] == "<DIR>") {
    entry.kind = 1;
  } else {
    uint64_t size = 0;
    if (!ParseSize(fields[2], size)) return Invalid();
    entry.kind = 0;
    entry.size = LowSize(size);
  }
  if (name == "." || name == "..") entry.skip = true;
  SetName(entry, name);
  return entry;
}

}  // namespace

ListingEntry ParseListingLine(std::string_view line, ListingFormat format) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ListingEntry blank;
  blank.skip = true;
  if (line.empty()) return blank;
  // Not `blank`: an over-long line stays visible in the result as an entry of kind -1.
  if (line.size() > kMaxListingLine) return Invalid();
  if (format == ListingFormat::kMlsd) return ParseMlsd(line);
  if (line.size() >= 6 && EqualNoCase(line.substr(0, 6), "total ")) return blank;
  if (std::isdigit(static_cast<unsigned char>(line[0]))) return ParseDos(line);
  return ParseUnix(line);
}

std::vector<ListingEntry> ParseListing(std::string_view text, ListingFormat format, bool cut, bool* wasCut) {
  std::vector<ListingEntry> entries;
  if (text.size() > kMaxListingBytes) {
    text = text.substr(0, kMaxListingBytes);
    cut = true;
  }
  if (cut) text = text.substr(0, text.rfind('\n') + 1);  // nothing when no line ended
  while (!text.empty() && entries.size() < kMaxListingEntries) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ListingEntry entry = ParseListingLine(line, format);
    if (!entry.skip) entries.push_back(std::move(entry));
  }
  // Trailing line ends left over after the last entry that fits do not count as missing entries.
  if (wasCut) *wasCut = cut || text.find_first_not_of("\r\n") != std::string_view::npos;
  return entries;
}

}  // namespace engine::net::ftp
