/*
 * Global bitmap commands that a program calls by number. Most of them pass their arguments
 * straight to the function of the same name in engine::bitmap and hand back its result, with no
 * checks or state here. The two memory-block conversions at the end do more: they check the bitmap
 * number, find the memory-block functions through the core data's link table, and carry an image
 * header and pixels between the two libraries.
 */
#include "engine/commands/bitmap.h"

#include "engine/bitmap/bitmap.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"

// The full engine::bitmap:: qualification is needed, because a bare CreateBitmap here would name
// this same global function and call itself without end.
void CreateBitmap(int32_t bitmap, int32_t width, int32_t height) { engine::bitmap::CreateBitmap(bitmap, width, height); }
void LoadBitmap(const char* file, int32_t bitmap) { engine::bitmap::LoadBitmap(file, bitmap); }
void DeleteBitmap(int32_t bitmap) { engine::bitmap::DeleteBitmap(bitmap); }
void SetCurrentBitmap(int32_t bitmap) { engine::bitmap::SetCurrentBitmap(bitmap); }
int32_t GetCurrentBitmap() { return engine::bitmap::GetCurrentBitmap(); }
int32_t BitmapExists(int32_t bitmap) { return engine::bitmap::BitmapExists(bitmap); }
int32_t BitmapWidth(int32_t bitmap) { return engine::bitmap::BitmapWidth(bitmap); }
int32_t BitmapHeight(int32_t bitmap) { return engine::bitmap::BitmapHeight(bitmap); }
int32_t BitmapDepth(int32_t bitmap) { return engine::bitmap::BitmapDepth(bitmap); }
int32_t BitmapMirrored(int32_t bitmap) { return engine::bitmap::BitmapMirrored(bitmap); }
int32_t BitmapFlipped(int32_t bitmap) { return engine::bitmap::BitmapFlipped(bitmap); }
int32_t CurrentBitmapExists() { return engine::bitmap::CurrentBitmapExists(); }
int32_t CurrentBitmapWidth() { return engine::bitmap::CurrentBitmapWidth(); }
int32_t CurrentBitmapHeight() { return engine::bitmap::CurrentBitmapHeight(); }
int32_t CurrentBitmapDepth() { return engine::bitmap::CurrentBitmapDepth(); }
int32_t CurrentBitmapMirrored() { return engine::bitmap::CurrentBitmapMirrored(); }
int32_t CurrentBitmapFlipped() { return engine::bitmap::CurrentBitmapFlipped(); }
void CopyBitmap(int32_t from, int32_t to) { engine::bitmap::CopyBitmap(from, to); }
void CopyBitmapArea(int32_t from, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t to, int32_t toLeft, int32_t toTop, int32_t toRight, int32_t toBottom) { engine::bitmap::CopyBitmapArea(from, left, top, right, bottom, to, toLeft, toTop, toRight, toBottom); }
void MirrorBitmap(int32_t bitmap) { engine::bitmap::MirrorBitmap(bitmap); }
void FlipBitmap(int32_t bitmap) { engine::bitmap::FlipBitmap(bitmap); }
void FadeBitmap(int32_t bitmap, int32_t percent) { engine::bitmap::FadeBitmap(bitmap, percent); }
void BlurBitmap(int32_t bitmap, int32_t level) { engine::bitmap::BlurBitmap(bitmap, level); }
void RotateBitmap(int32_t bitmap, int32_t angle) { engine::bitmap::RotateBitmap(bitmap, angle); }

namespace {
// Looks the table up again on each call instead of caching it. The result is null while there is
// no core data or no link table, and callers must also test the entry they want, since a present
// table can still hold an unset function.
engine::core::MemblockEntries* Memblocks() {
  engine::core::CoreData* core = engine::core::GetCoreData();
  return core && core->Links ? &core->Links->memblock : nullptr;
}
}  // namespace

void BitmapToMemblock(int32_t bitmap, int32_t block) {
  // Number 0 passes the check. The return works in a void function because RaiseRunTimeError
  // itself returns void.
  if (bitmap < 0 || bitmap > 21999999) return engine::core::RaiseRunTimeError(1001);
  engine::core::MemblockEntries* blocks = Memblocks();
  // Tested before the pixels are fetched, so nothing has to be handed back on this path; it leaves
  // without raising an error.
  if (!blocks || !blocks->MakeImageBlock) return;
  int32_t width = 0, height = 0, bits = 0, size = 0;
  uint8_t* data = nullptr;
  engine::bitmap::GetBitmapData(bitmap, &width, &height, &bits, &data, &size, 1);
  // A null data pointer is how a failed fetch is recognised; width, height and size are not
  // tested.
  if (!data) return engine::core::RaiseRunTimeError(1002);
  engine::core::ImageMemblockHeader header;
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.bitsPerPixel = static_cast<uint32_t>(bits);
  blocks->MakeImageBlock(block, header, data, static_cast<size_t>(size));
  // Must follow MakeImageBlock: this call gets the address of data and may change the pointer,
  // which the block was made from.
  engine::bitmap::GetBitmapData(bitmap, nullptr, nullptr, nullptr, &data, nullptr, 0);
}

void MemblockToBitmap(int32_t block, int32_t bitmap) {
  if (bitmap < 0 || bitmap > 22000000) return engine::core::RaiseRunTimeError(1001);
  engine::core::MemblockEntries* blocks = Memblocks();
  if (!blocks || !blocks->ReadImageBlock) return;
  engine::core::ImageMemblockHeader header;
  const uint8_t* pixels = nullptr;
  size_t length = 0;
  // On failure the bitmap is left as it was.
  if (!blocks->ReadImageBlock(block, &header, &pixels, &length)) return;
  // The header comes from block contents, so its size is bounded before use. The fields are
  // unsigned, so a huge value cannot slip through as a negative one, and the casts below cannot
  // overflow: 16384 is accepted, 16385 returns with no error raised.
  if (header.width > 16384 || header.height > 16384) return;
  engine::bitmap::SetBitmapData(bitmap, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                                static_cast<int32_t>(header.bitsPerPixel), pixels, length);
}
