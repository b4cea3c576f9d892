#pragma once
// The member decoders of the zip reader, one per compression method. Each
// fills exactly `out` (the member's declared size, zero-filled by the caller)
// and returns false when its stream is invalid or ends before `out` is full;
// none ever writes past `out`. Copies that reach before the member's start
// read zeros. Bits are taken least significant first.
#include <cstdint>
#include <span>

namespace engine::world::zip {

// Method 1: LZW from 9 to 13 bits on 8,192 codes; 256 then 1 widens the code,
// 256 then 2 frees every entry that is no prefix of another.
bool Unshrink(std::span<const uint8_t> in, std::span<uint8_t> out);
// Methods 2 to 5 (factor 1 to 4): follower sets, then the escape byte 144.
bool Unreduce(std::span<const uint8_t> in, int factor, std::span<uint8_t> out);
// Method 6: Shannon-Fano trees; flag bit 1 selects the 8 KB dictionary,
// flag bit 2 the literal tree.
bool Explode(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out);
// Method 8: raw deflate through zlib.
bool Inflate(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace engine::world::zip
