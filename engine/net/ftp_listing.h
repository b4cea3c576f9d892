#pragma once
// Reading the FTP module's folder listings: the machine-readable MLSD form and
// the usual LIST forms (Unix "ls -l" lines and DOS lines). Listings come from
// the server, so every line and every listing is bounded, and a line that
// does not parse becomes an entry of kind -1 rather than an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::net::ftp {

constexpr size_t kMaxEntryName = 255;         // characters kept of a name
constexpr size_t kMaxListingLine = 4096;      // a longer line gives an entry of kind -1
constexpr size_t kMaxListingEntries = 65536;  // later lines are not read
constexpr size_t kMaxListingBytes = 16u << 20;

enum class ListingFormat { kMlsd, kList };

struct ListingEntry {
  std::string name;
  int32_t kind = -1;    // 0 file, 1 folder, -1 unknown or invalid
  int32_t size = 0;     // the low 32 bits of the size, 0 when the size needs more
  bool skip = false;    // not an entry: "." and "..", the "total" line, a blank line
};

// One line, without its line end.
ListingEntry ParseListingLine(std::string_view line, ListingFormat format);
// A whole listing: lines end in LF or CR LF; blank, "." and ".." lines are left out.
// A listing `cut` short (or longer than kMaxListingBytes, cut here) ends inside a
// line: that line is incomplete and left out. `wasCut`, when given, tells
// whether entries are missing: the listing was cut short, or it held more than
// kMaxListingEntries.
std::vector<ListingEntry> ParseListing(std::string_view text, ListingFormat format, bool cut = false,
                                       bool* wasCut = nullptr);

}  // namespace engine::net::ftp
