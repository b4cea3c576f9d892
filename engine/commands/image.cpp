/*
 * Exposes the engine::image functions as global commands and adds conversions between images and
 * memory blocks. The plain commands forward directly, some with a fixed mode. The conversions join
 * two libraries: pixels travel between engine::image and the memory block functions, which are
 * reached through the link table in CoreData. When that table or the needed entry is absent, a
 * conversion returns without doing anything.
 */
#include "engine/commands/image.h"

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"

namespace img = engine::image;

void LoadImage(const char* file, int32_t image) { img::LoadImage(file, image); }
void LoadImageEx(const char* file, int32_t image, int32_t mode) { img::LoadImageEx(file, image, mode); }
void DeleteImage(int32_t image) { img::DeleteImage(image); }
int32_t ImageExists(int32_t image) { return img::ImageExists(image); }
void GetImage(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode) {
  img::GetImage(image, x1, y1, x2, y2, mode);
}
void GetImageNoFlag(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { img::GetImage(image, x1, y1, x2, y2, 0); }
void PasteImage(int32_t image, int32_t x, int32_t y, int32_t transparent) { img::PasteImage(image, x, y, transparent); }
void PasteImageAt(int32_t image, int32_t x, int32_t y) { img::PasteImage(image, x, y, 0); }
void SetImageColorKey(int32_t red, int32_t green, int32_t blue) { img::SetImageColorKey(red, green, blue); }
void SaveImage(const char* file, int32_t image) { img::SaveImage(file, image); }
int32_t ImageWidth(int32_t image) { return img::ImageWidth(image); }
int32_t ImageHeight(int32_t image) { return img::ImageHeight(image); }
void RotateImage(int32_t image, float angle) { img::RotateImage(image, angle); }
void ResizeImageTexture(int32_t image, int32_t width, int32_t height) { img::ResizeImageTextureEntry(image, width, height); }

namespace {
// Gives the address of the entries inside the link table, so the caller must not free it. A
// non-null result does not mean the functions are filled in, which is why callers also test the
// entry they use.
engine::core::MemblockEntries* Memblocks() {
  engine::core::CoreData* core = engine::core::GetCoreData();
  return core && core->Links ? &core->Links->memblock : nullptr;
}
}  // namespace

void ImageToMemblock(int32_t image, int32_t block) {
  // The number is checked before the link table, so a bad number raises 501 even when no memory
  // block library is linked.
  if (image < 1 || image > 22000000) return engine::core::RaiseRunTimeError(501);
  engine::core::MemblockEntries* blocks = Memblocks();
  if (!blocks || !blocks->MakeImageBlock) return;
  int32_t width = 0, height = 0, bits = 0, size = 0;
  uint8_t* data = nullptr;
  // The final 1 asks for the pixels; the call with 0 at the end of this function is its
  // counterpart.
  img::GetImageData(image, &width, &height, &bits, &data, &size, 1);
  // Without data, size serves as a reason code: 1 raises 507, and anything else, including the
  // initial 0, raises 502.
  if (!data) return engine::core::RaiseRunTimeError(size == 1 ? 507 : 502);
  engine::core::ImageMemblockHeader header;
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.bitsPerPixel = static_cast<uint32_t>(bits);
  blocks->MakeImageBlock(block, header, data, static_cast<size_t>(size));
  // Must stay after MakeImageBlock, which still needs the pixels that this call gives back.
  img::GetImageData(image, nullptr, nullptr, nullptr, &data, nullptr, 0);
}

void MemblockToImage(int32_t block, int32_t image) {
  if (image < 1 || image > 22000000) return engine::core::RaiseRunTimeError(501);
  engine::core::MemblockEntries* blocks = Memblocks();
  if (!blocks || !blocks->ReadImageBlock) return;
  engine::core::ImageMemblockHeader header;
  const uint8_t* pixels = nullptr;
  size_t length = 0;
  // A failed read ends here, so the image keeps its former content.
  if (!blocks->ReadImageBlock(block, &header, &pixels, &length)) return;
  // The fields are unsigned, so a huge value fails this test instead of turning negative in the
  // casts below. A side of 16384 passes and 16385 is refused without an error; 0 is not stopped
  // here.
  if (header.width > 16384 || header.height > 16384) return;
  img::SetImageData(image, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                    static_cast<int32_t>(header.bitsPerPixel), pixels, length);
}
