// Cube textures from images and the texture-operation answers.
#include "engine/object3d/device_services.h"

#include "engine/core/core_data.h"
#include "engine/object3d/device_caps.h"
#include "engine/object3d/library.h"
#include "engine/object3d/render_queue.h"
#include "platform/device.h"

namespace engine::object3d {
namespace {

namespace bit = platform::capbits::textureop;
using platform::TextureOp;

// Null while the queue has no device. The three answers below test this first and then give false.
const platform::Caps* Caps() {
  platform::Device* device = QueueDevice();
  return device ? &device->GetCaps() : nullptr;
}

// Bit turns the operation into its mask within the capability word, so an operation is named here
// and not a raw bit.
bool HasOp(const platform::Caps& caps, TextureOp op) { return (caps.textureOpCaps & bit::Bit(op)) != 0; }

}  // namespace

std::unique_ptr<platform::Texture> MakeCubeTextureFromTextures(platform::Device* device, uint32_t edge,
                                                               platform::Texture* const faces[6]) {
  if (!device || edge == 0) return nullptr;
  // Made as a render target because the loop below has StretchRect write into its faces. The 1
  // asks for a single level, so there are no smaller levels to fill.
  std::unique_ptr<platform::Texture> cube = device->CreateCubeTexture(
      edge, 1, platform::usage::kRenderTarget, platform::Format::A8R8G8B8, platform::Pool::Default);
  if (!cube) return nullptr;
  for (uint32_t face = 0; face < 6; ++face) {
    platform::Texture* from = faces[face];
    platform::Surface* source = from ? from->SurfaceLevel(0) : nullptr;
    platform::Surface* target = cube->CubeMapSurface(static_cast<platform::CubeFace>(face), 0);
    // A face that lacks either surface is skipped and does not fail the whole cube: five textures
    // out of six still give a cube, with one face left as it was made.
    if (!source || !target) continue;
    // The null rectangles take both surfaces whole, so the picture is not cropped and its
    // proportions are not kept: 256 by 128 is stretched to 256 by 256 for an edge of 256.
    device->StretchRect(source, nullptr, target, nullptr, platform::TextureFilter::Linear);
  }
  return cube;
}

std::unique_ptr<platform::Texture> MakeCubeTextureFromImages(const int32_t images[6]) {
  core::ModuleLinkTable* links = Links();
  if (!images || !links || !links->image.GetImageTexture || !links->image.GetImageWidth) return nullptr;
  const int32_t width = links->image.GetImageWidth(images[0]);
  // Only the first image's width sets the edge: with 256 there, a 512-wide second image is shrunk
  // to 256. Stopping at 0 and below also keeps a negative width from becoming a huge unsigned
  // edge.
  if (width <= 0) return nullptr;
  platform::Texture* faces[6];
  for (int face = 0; face < 6; ++face) faces[face] = links->image.GetImageTexture(images[face]);
  // The device is not tested here, since the function called returns null for a null one.
  return MakeCubeTextureFromTextures(QueueDevice(), static_cast<uint32_t>(width), faces);
}

bool BumpEnvAvailable() {
  const platform::Caps* caps = Caps();
  // "More than 2" means at least three stages. Either form of the operation will do, but the stage
  // count must hold for both.
  return caps && (HasOp(*caps, TextureOp::BumpEnvMap) || HasOp(*caps, TextureOp::BumpEnvMapLuminance)) &&
         caps->maxTextureStages > 2;
}

bool Dot3Available() {
  const platform::Caps* caps = Caps();
  return caps && HasOp(*caps, TextureOp::DotProduct3) && caps->maxTextureStages > 1;
}

bool BlendOpsAvailable() {
  const platform::Caps* caps = Caps();
  // One of the three operations is enough, and unlike the two answers above no stage count is
  // asked for.
  return caps && (HasOp(*caps, TextureOp::BlendDiffuseAlpha) || HasOp(*caps, TextureOp::PreModulate) ||
                  HasOp(*caps, TextureOp::ModulateAlphaAddColor));
}

void FillDeviceServiceEntries(core::Object3dEntries& e) {
#define VALTORIA_FILL_DEVICE_CAP(name, word, bit) e.DeviceCap##name##Entry = &DeviceCap##name##Entry;
  // Expands to one assignment per row of the capability list. The members that follow are not in
  // the list and are set one by one.
  VALTORIA_DEVICE_CAP_FLAGS(VALTORIA_FILL_DEVICE_CAP)
#undef VALTORIA_FILL_DEVICE_CAP
  e.DeviceCapSeparateAlphaBlendSecondEntry = &DeviceCapSeparateAlphaBlendSecondEntry;
  e.DeviceCapBltSysToNonLocalSecondEntry = &DeviceCapBltSysToNonLocalSecondEntry;
  e.DeviceCapDeviceTypeEntry = &DeviceCapDeviceTypeEntry;
  e.DeviceCapMaxTextureWidthEntry = &DeviceCapMaxTextureWidthEntry;
  e.DeviceCapMaxTextureHeightEntry = &DeviceCapMaxTextureHeightEntry;
  e.DeviceCapMaxVolumeExtentEntry = &DeviceCapMaxVolumeExtentEntry;
  e.DeviceCapMaxVertexShaderConstEntry = &DeviceCapMaxVertexShaderConstEntry;
  e.DeviceCapMaxActiveLightsEntry = &DeviceCapMaxActiveLightsEntry;
  e.DeviceCapPixelShaderMaxValueEntry = &DeviceCapPixelShaderMaxValueEntry;
  e.DeviceCapVertexShaderVersionEntry = &DeviceCapVertexShaderVersionEntry;
  e.DeviceCapPixelShaderVersionEntry = &DeviceCapPixelShaderVersionEntry;
  e.DeviceCapConstantAEntry = &DeviceCapConstantAEntry;
  e.DeviceCapConstantBEntry = &DeviceCapConstantBEntry;
  e.DeviceCapConstantCEntry = &DeviceCapConstantCEntry;
  e.DeviceCapConstantDEntry = &DeviceCapConstantDEntry;
  // release() hands the texture out as a bare pointer, so whoever calls the entry owns it from
  // then on. A failed build stays null.
  e.MakeCubeTextureFromImages = [](const int32_t images[6]) { return MakeCubeTextureFromImages(images).release(); };
  // A lambda without captures converts to a plain function pointer, and the bool becomes 1 or 0 on
  // the way out.
  e.BumpEnvAvailable = [] { return BumpEnvAvailable() ? 1 : 0; };
  e.Dot3Available = [] { return Dot3Available() ? 1 : 0; };
  e.BlendOpsAvailable = [] { return BlendOpsAvailable() ? 1 : 0; };
}

}  // namespace engine::object3d
