// Binds the video library's texture link to the image and sprite libraries'
// entries and the display's device, as the core hands them over.
#include <memory>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/video/video.h"
#include "platform/device.h"

namespace engine::video {
namespace {

// Asks the core afresh on each call, so entries filled in after BindTextureLink has run are still
// found.
core::ModuleLinkTable* Links() { return core::GetCoreData()->Links; }

// Null when the display offers no device entry; CreateTexture then returns null too.
platform::Device* Device() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}

// Smallest power of two not below v: 640 gives 1024, 512 stays 512, and 0 gives 1.
uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The texture may come out larger than asked for: on a device limited to powers of two, 640 x 480
// becomes 1024 x 512. SetMediaType therefore reads the real size back through LockLevel0.
void* CreateTexture(int32_t width, int32_t height) {
  platform::Device* device = Device();
  if (!device || width <= 0 || height <= 0) return nullptr;
  uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (device->GetCaps().powerOfTwoTextures) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  // release() gives up the smart pointer's ownership; the raw pointer must come back through
  // ReleaseTexture to be freed.
  return device->CreateTexture(w, h, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed).release();
}

// Only for textures made by CreateTexture; those from ImageTexture belong to the image library.
void ReleaseTexture(void* texture) { delete static_cast<platform::Texture*>(texture); }

// On true the level stays locked until UnlockLevel0 is called; on false nothing is locked and out
// is untouched.
bool LockLevel0(void* texture, bool readOnly, LockedLevel* out) {
  auto* t = static_cast<platform::Texture*>(texture);
  if (!t || !out) return false;
  platform::LockedRect locked;
  uint32_t flags = readOnly ? platform::lock::kReadOnly : 0u;
  if (t->LockRect(0, locked, nullptr, flags) != platform::Result::Ok) return false;
  platform::SurfaceDesc desc = t->LevelDesc(0);
  out->bits = static_cast<uint8_t*>(locked.bits);
  out->pitch = locked.pitch;
  out->width = static_cast<int32_t>(desc.width);
  out->height = static_cast<int32_t>(desc.height);
  // The number is carried over unchanged, so both format enums must agree in their values.
  out->format = static_cast<TextureFormat>(static_cast<uint32_t>(desc.format));
  return true;
}

void UnlockLevel0(void* texture) {
  if (auto* t = static_cast<platform::Texture*>(texture)) t->UnlockRect(0);
}

void* ImageTexture(int32_t image) {
  return Links() && Links()->image.GetImageTexture ? Links()->image.GetImageTexture(image) : nullptr;
}
int32_t ImageExists(int32_t image) {
  return Links() && Links()->image.ImageLoaded && Links()->image.ImageLoaded(image) ? 1 : 0;
}
int32_t ImageWidth(int32_t image) {
  return Links() && Links()->image.GetImageWidth ? Links()->image.GetImageWidth(image) : 0;
}
int32_t ImageHeight(int32_t image) {
  return Links() && Links()->image.GetImageHeight ? Links()->image.GetImageHeight(image) : 0;
}
void MakeImage(int32_t image, int32_t width, int32_t height) {
  if (Links() && Links()->image.MakeImage) Links()->image.MakeImage(image, width, height);
}
// ImageExists returns 1 only with a link table present, which is why Links() is used here without
// its own test.
void DeleteImage(int32_t image) {
  if (ImageExists(image) && Links()->image.DeleteImage) Links()->image.DeleteImage(image);
}
void DrawTextureRect(void* texture, float uScale, float vScale, const Rect& rect) {
  if (Links() && Links()->sprite.DrawTextureRect)
    Links()->sprite.DrawTextureRect(static_cast<platform::Texture*>(texture), uScale, vScale, rect.left, rect.top,
                                    rect.right, rect.bottom);
}

}  // namespace

// Fills the link in one go and hands it over as a whole. PassCoreData calls this, also when
// RefreshD3D runs with mode 1.
void BindTextureLink() {
  TextureLink link;
  link.CreateTexture = &CreateTexture;
  link.ReleaseTexture = &ReleaseTexture;
  link.LockLevel0 = &LockLevel0;
  link.UnlockLevel0 = &UnlockLevel0;
  link.GetImageTexture = &ImageTexture;
  link.ImageExists = &ImageExists;
  link.ImageWidth = &ImageWidth;
  link.ImageHeight = &ImageHeight;
  link.MakeImage = &MakeImage;
  link.DeleteImage = &DeleteImage;
  link.DrawTextureRect = &DrawTextureRect;
  SetTextureLink(link);
}

}  // namespace engine::video
