// The member decoders: stored, shrunk, reduced, imploded and deflated.
#include "engine/world/zip/zip_decoders.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/world/zip/zip_archive.h"

namespace engine::world::zip {
namespace {

// Bits least significant first. A request past the end of the input fails
// and leaves the reader ended; decoders stop there.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}
  // Up to 24 bits.
  bool Read(int count, uint32_t& value) {
    while (have_ < count) {
      if (pos_ >= in_.size()) return false;
      bits_ |= static_cast<uint64_t>(in_[pos_++]) << have_;
      have_ += 8;
    }
    value = static_cast<uint32_t>(bits_ & ((1ull << count) - 1));
    bits_ >>= count;
    have_ -= count;
    return true;
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  uint64_t bits_ = 0;
  int have_ = 0;
};

// Copies `length` bytes from `distance` back; bytes before the start are zeros.
// Stops at the end of the output.
void CopyBack(std::span<uint8_t> out, size_t& pos, size_t distance, size_t length) {
  for (size_t i = 0; i < length && pos < out.size(); ++i, ++pos)
    out[pos] = distance <= pos ? out[pos - distance] : 0;
}

// ---- Shrink --------------------------------------------------------------

constexpr int kLzwCodes = 8192;
constexpr int kLzwFirstFree = 257;

struct LzwEntry {
  uint32_t start = 0;   // where the string lies in the output
  uint32_t length = 0;  // 0: free
  int32_t parent = -1;  // the code this one extends
};

}  // namespace

bool Unshrink(std::span<const uint8_t> in, std::span<uint8_t> out) {
  if (out.size() > UINT32_MAX) return false;
  BitReader bits(in);
  std::vector<LzwEntry> table(kLzwCodes);
  int codeSize = 9;
  int nextFree = kLzwFirstFree;  // the lowest free code, kLzwCodes when full
  size_t pos = 0;
  bool havePrev = false;
  uint32_t prevStart = 0, prevLength = 0;
  int32_t prevCode = 0;
  auto findFree = [&](int from) {
    while (from < kLzwCodes && table[from].length != 0) ++from;
    return from;
  };
  while (pos < out.size()) {
    uint32_t code;
    if (!bits.Read(codeSize, code)) return false;
    if (code == 256) {
      uint32_t control;
      if (!bits.Read(codeSize, control)) return false;
      if (control == 1) {
        if (++codeSize > 13) return false;
      } else if (control == 2) {
        std::vector<bool> isPrefix(kLzwCodes, false);
        for (int c = kLzwFirstFree; c < kLzwCodes; ++c)
          if (table[c].length && table[c].parent >= 0) isPrefix[table[c].parent] = true;
        for (int c = kLzwFirstFree; c < kLzwCodes; ++c)
          if (table[c].length && !isPrefix[c]) table[c] = LzwEntry{};
        nextFree = findFree(kLzwFirstFree);
      } else {
        return false;
      }
      continue;
    }
    uint32_t start = static_cast<uint32_t>(pos);
    if (code < 256) {
      if (havePrev && nextFree < kLzwCodes) {
        table[nextFree] = LzwEntry{prevStart, prevLength + 1, prevCode};
        nextFree = findFree(nextFree + 1);
      }
      out[pos++] = static_cast<uint8_t>(code);
      prevLength = 1;
    } else {
      if (!havePrev) return false;
      bool defined = table[code].length != 0;
      // A code not defined yet may only be the one this step defines.
      if (!defined && static_cast<int>(code) != nextFree) return false;
      if (nextFree < kLzwCodes) {
        table[nextFree] = LzwEntry{prevStart, prevLength + 1, prevCode};
        nextFree = findFree(nextFree + 1);
      }
      const LzwEntry& e = table[code];
      for (uint32_t i = 0; i < e.length && pos < out.size(); ++i, ++pos) out[pos] = out[e.start + i];
      prevLength = e.length;
    }
    prevStart = start;
    prevCode = static_cast<int32_t>(code);
    havePrev = true;
  }
  return true;
}

// ---- Reduce --------------------------------------------------------------

bool Unreduce(std::span<const uint8_t> in, int factor, std::span<uint8_t> out) {
  if (factor < 1 || factor > 4) return false;
  BitReader bits(in);
  std::array<std::array<uint8_t, 32>, 256> followers{};
  std::array<uint8_t, 256> counts{};
  for (int c = 255; c >= 0; --c) {
    uint32_t n;
    if (!bits.Read(6, n)) return false;
    if (n > 32) return false;
    counts[c] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v;
      if (!bits.Read(8, v)) return false;
      followers[c][i] = static_cast<uint8_t>(v);
    }
  }
  // Bits of a follower index for a set of n: enough for n - 1, at least 1.
  auto indexBits = [](int n) {
    int b = 1;
    while ((1 << b) < n) ++b;
    return b;
  };
  const uint32_t lengthMask = 0x7Fu >> (factor - 1);
  const int distanceShift = 8 - factor;
  uint8_t last = 0;
  int state = 0;
  uint32_t v = 0, length = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    uint32_t c;
    if (counts[last] == 0) {
      if (!bits.Read(8, c)) return false;
    } else {
      uint32_t literal;
      if (!bits.Read(1, literal)) return false;
      if (literal) {
        if (!bits.Read(8, c)) return false;
      } else {
        uint32_t index;
        if (!bits.Read(indexBits(counts[last]), index)) return false;
        if (index >= counts[last]) return false;
        c = followers[last][index];
      }
    }
    last = static_cast<uint8_t>(c);
    switch (state) {
      case 0:
        if (c == 144) state = 1;
        else out[pos++] = static_cast<uint8_t>(c);
        break;
      case 1:
        if (c == 0) {
          out[pos++] = 144;
          state = 0;
        } else {
          v = c;
          length = v & lengthMask;
          state = length == lengthMask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        size_t distance = ((v >> distanceShift) << 8) + c + 1;
        CopyBack(out, pos, distance, length + 3);
        state = 0;
      }
    }
  }
  return true;
}

// ---- Implode -------------------------------------------------------------

namespace {

// A Shannon-Fano code: codes are handed out from the longest length down,
// each length's codes consecutive, read most significant bit first.
struct ShannonFano {
  std::array<uint16_t, 17> first{};  // the first code of each length, as a number of that many bits
  std::array<uint16_t, 17> count{};
  std::array<uint16_t, 17> offset{};  // where each length's symbols start in `symbols`
  std::vector<uint16_t> symbols;      // per length, in the order their codes ascend

  // Reads the coded bit lengths (a count byte, then (length - 1) | (repeat - 1) << 4
  // per byte) of `size` symbols; false when they are not exactly `size` or
  // form no prefix code.
  bool Read(std::span<const uint8_t> in, size_t& pos, int size) {
    if (pos >= in.size()) return false;
    size_t bytes = in[pos++] + 1u;
    if (bytes > in.size() - pos) return false;
    std::vector<uint8_t> lengths;
    for (size_t i = 0; i < bytes; ++i, ++pos) {
      int length = (in[pos] & 0x0F) + 1, repeat = (in[pos] >> 4) + 1;
      for (int r = 0; r < repeat; ++r) lengths.push_back(static_cast<uint8_t>(length));
    }
    if (static_cast<int>(lengths.size()) != size) return false;
    // Sorted by length, symbols of one length in their order; codes from the
    // last of that order back to the first.
    std::vector<uint16_t> order(size);
    for (int i = 0; i < size; ++i) order[i] = static_cast<uint16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });
    symbols.assign(size, 0);
    uint32_t code = 0, increment = 0;
    int lastLength = 0;
    for (int i = size - 1; i >= 0; --i) {
      int length = lengths[order[i]];
      code += increment;
      if (length != lastLength) {
        lastLength = length;
        increment = 1u << (16 - length);
        first[length] = static_cast<uint16_t>(code >> (16 - length));
      }
      if (code % increment != 0 || code + increment > 0x10000) return false;
      ++count[length];
    }
    uint16_t at = 0;
    for (int l = 1; l <= 16; ++l) {
      offset[l] = at;
      at = static_cast<uint16_t>(at + count[l]);
    }
    std::array<uint16_t, 17> filled{};
    for (int i = size - 1; i >= 0; --i) {
      int length = lengths[order[i]];
      symbols[offset[length] + filled[length]++] = order[i];
    }
    return true;
  }

  bool Decode(BitReader& bits, uint32_t& symbol) const {
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
      uint32_t bit;
      if (!bits.Read(1, bit)) return false;
      code = (code << 1) | bit;
      if (count[l] && code >= first[l] && code - first[l] < count[l]) {
        symbol = symbols[offset[l] + code - first[l]];
        return true;
      }
    }
    return false;
  }
};

}  // namespace

bool Explode(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out) {
  const bool literalTree = flags & 4;
  const int lowDistanceBits = (flags & 2) ? 7 : 6;
  const uint32_t minimumMatch = literalTree ? 3 : 2;
  size_t pos = 0;
  ShannonFano literals, lengths, distances;
  if (literalTree && !literals.Read(in, pos, 256)) return false;
  if (!lengths.Read(in, pos, 64) || !distances.Read(in, pos, 64)) return false;
  BitReader bits(in.subspan(pos));
  size_t at = 0;
  while (at < out.size()) {
    uint32_t flag;
    if (!bits.Read(1, flag)) return false;
    if (flag) {
      uint32_t c;
      if (literalTree ? !literals.Decode(bits, c) : !bits.Read(8, c)) return false;
      out[at++] = static_cast<uint8_t>(c);
      continue;
    }
    uint32_t low, high, length;
    if (!bits.Read(lowDistanceBits, low) || !distances.Decode(bits, high) || !lengths.Decode(bits, length))
      return false;
    if (length == 63) {
      uint32_t more;
      if (!bits.Read(8, more)) return false;
      length += more;
    }
    CopyBack(out, at, ((high << lowDistanceBits) | low) + 1, length + minimumMatch);
  }
  return true;
}

// ---- Deflate -------------------------------------------------------------

bool Inflate(std::span<const uint8_t> in, std::span<uint8_t> out) {
  // Members hold at most 4 GB in and 256 MB out, within zlib's 32-bit counts.
  if (in.size() > UINT_MAX || out.size() > UINT_MAX) return false;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // The stream must end exactly where the member's size does.
  return result == Z_STREAM_END && z.avail_out == 0;
}

// ---- The member ----------------------------------------------------------

namespace {
uint16_t DecoderGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t DecoderGet32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24; }
}  // namespace

bool InflateMember(std::span<const uint8_t> record, std::vector<uint8_t>& out) {
  out.clear();
  if (record.size() < 30 || DecoderGet32(record.data()) != 0x04034b50) return false;
  const uint8_t* h = record.data();
  uint16_t flags = DecoderGet16(h + 6), method = DecoderGet16(h + 8);
  uint32_t compressed = DecoderGet32(h + 18), size = DecoderGet32(h + 22);
  uint64_t dataStart = 30ull + DecoderGet16(h + 26) + DecoderGet16(h + 28);
  if (dataStart + compressed > record.size()) return false;
  if (flags & 1) return false;  // encrypted
  if (size > kMaxMemberSize) return false;
  if (method != 0 && method != 1 && (method < 2 || method > 6) && method != 8) return false;
  std::span<const uint8_t> data = record.subspan(dataStart, compressed);
  out.assign(size, 0);
  bool ok = false;
  switch (method) {
    case 0:
      ok = data.size() == size;
      if (ok) std::memcpy(out.data(), data.data(), size);
      break;
    case 1: ok = Unshrink(data, out); break;
    case 2: case 3: case 4: case 5: ok = Unreduce(data, method - 1, out); break;
    case 6: ok = Explode(data, flags, out); break;
    case 8: ok = Inflate(data, out); break;
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace engine::world::zip
