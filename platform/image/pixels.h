#pragma once
// Pixel rows of the device's colour formats to and from 32-bit ARGB, and the
// DXT block codec. Every function checks the sizes it is handed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device.h"

namespace platform::image {

// True for DXT1 to DXT5.
bool IsBlockFormat(Format format);
// Bytes of one 4 x 4 block (8 for DXT1, 16 for the others), 0 for other formats.
int32_t BlockBytes(Format format);
// Bytes per pixel of the uncompressed formats this library converts (0 when it cannot).
int32_t PixelBytes(Format format);
// True when the library can convert the format both ways.
bool Convertible(Format format);
// Bytes of one level of width x height in the format, tightly packed (block
// rows for DXT); 0 for unknown formats or sizes over the library's limits.
uint64_t LevelBytes(Format format, uint32_t width, uint32_t height);

// One pixel of an uncompressed format as ARGB (formats without alpha give 0xFF).
uint32_t ReadPixel(Format format, const uint8_t* p);
void WritePixel(Format format, uint32_t argb, uint8_t* p);

// Decodes one 4 x 4 DXT block into 16 ARGB pixels, row by row.
void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]);
// Encodes 16 ARGB pixels into one DXT block (DXT2 and DXT4 are stored as DXT3 and DXT5 are).
void EncodeBlock(Format format, const uint32_t in[16], uint8_t* block);

// A level (rows `pitch` bytes apart; block rows for DXT) to ARGB pixels, top
// row first. False when the format is not convertible or `size` is short.
bool ToArgb(Format format, uint32_t width, uint32_t height, const uint8_t* bytes, size_t size, int32_t pitch,
            std::vector<uint32_t>& out);
// ARGB pixels to a tightly packed level of the format; empty when not convertible.
std::vector<uint8_t> FromArgb(Format format, uint32_t width, uint32_t height, const uint32_t* argb);

}  // namespace platform::image
