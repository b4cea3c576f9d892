// Parses arbitrary bytes as an FTP folder listing in both forms: every entry
// must come out bounded (name length, kind), whatever the server sent.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/net/ftp_listing.h"

namespace ftp = engine::net::ftp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (ftp::ListingFormat format : {ftp::ListingFormat::kMlsd, ftp::ListingFormat::kList}) {
    auto entries = ftp::ParseListing(text, format);
    if (entries.size() > ftp::kMaxListingEntries) __builtin_trap();
    for (const auto& entry : entries) {
      if (entry.name.size() > ftp::kMaxEntryName) __builtin_trap();
      if (entry.kind < -1 || entry.kind > 1) __builtin_trap();
      if (entry.kind != 0 && entry.size != 0) __builtin_trap();
    }
  }
  return 0;
}
