/*
 * Turns laid-out text into textured triangles on the current device, either in screen space or in
 * the 3D world. A draw finds the device through the core's link table, gets the corners from the
 * layout and takes the atlas's texture, uploading it on first use. It then saves the device
 * states, sets its own, sends the corners in batches and puts the saved states back. Textures and
 * vertex buffers outlive a single draw and are dropped when the device changes.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/module_link_table.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/device.h"
#include "platform/skipped_frames.h"

namespace engine::text {
namespace {

constexpr uint32_t kTextFvf = platform::fvf::kXyzRhw | platform::fvf::kDiffuse | platform::fvf::Tex(1);
constexpr uint32_t kText3DFvf = platform::fvf::kXyz | platform::fvf::kNormal | platform::fvf::Tex(1);
constexpr uint32_t kCharactersPerBatch = 50;
// A multiple of 6, so a batch never splits a character's quad.
constexpr uint32_t kBatchVertices = kCharactersPerBatch * 6;  // 100 triangles
// Corners are copied to the buffer byte for byte, so the struct must match the vertex format: 16
// bytes of position, 4 of colour and 8 of texture coordinates make 28.
static_assert(sizeof(TextVertex) == 28);
static_assert(sizeof(Text3DVertex) == 32);

// The device objects of the text library. Textures belong to cached atlases
// (which live as long as the module), so a font seen before needs no upload.
struct DeviceObjects {
  platform::Device* device = nullptr;
  // The key is the atlas's address. An entry must go before its atlas is freed, or a new atlas at
  // the same address would be drawn with the old texture.
  std::map<const FontAtlas*, std::unique_ptr<platform::Texture>> textures;
  std::unique_ptr<platform::VertexBuffer> vertices;    // screen-space corners
  std::unique_ptr<platform::VertexBuffer> vertices3D;  // DrawText3D's corners
  bool textureFailed = false;
};

DeviceObjects& Objects() {
  static DeviceObjects objects;
  return objects;
}

platform::Device* CurrentDevice() {
  engine::core::CoreData* core = Module().core;
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  platform::Device* device = core->Links->display.GetDirect3DDevice();
  DeviceObjects& o = Objects();
  // A null device counts as a change too, so the objects are also dropped when the device goes
  // away.
  if (device != o.device) {
    // Another device: what was made on the old one is gone with it.
    o.textures.clear();
    o.vertices.reset();
    o.vertices3D.reset();
    o.device = device;
  }
  return device;
}

// Uploads an atlas once and returns the stored texture from then on. A failed upload is not
// stored, so the next draw tries again.
platform::Texture* TextureFor(platform::Device& device, const FontAtlas& atlas) {
  DeviceObjects& o = Objects();
  auto found = o.textures.find(&atlas);
  if (found != o.textures.end()) return found->second.get();
  // Atlases are square, so the width serves for both sides.
  uint32_t size = static_cast<uint32_t>(atlas.width);
  std::unique_ptr<platform::Texture> texture =
      device.CreateTexture(size, size, 1, 0, platform::Format::A4R4G4B4, platform::Pool::Managed);
  platform::LockedRect locked;
  if (!texture || texture->LockRect(0, locked, nullptr, 0) != platform::Result::Ok) return nullptr;
  const uint16_t* texels = atlas.Texels().data();
  for (uint32_t row = 0; row < size; ++row) {
    // Copied row by row because the device may pad its rows: 256 texels take 512 bytes, but the
    // pitch can be larger.
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                texels + static_cast<size_t>(row) * size, size * sizeof(uint16_t));
  }
  texture->UnlockRect(0);
  // The pointer is taken before the move, which leaves `texture` empty.
  platform::Texture* result = texture.get();
  o.textures.emplace(&atlas, std::move(texture));
  return result;
}

using platform::RenderState;
using platform::SamplerState;
using platform::TextureStageState;

// A render state that ApplyTextStates sets must be listed here as well, or drawing text would
// leave it changed for the rest of the frame. The two lists below follow the same rule.
constexpr RenderState kSavedRenderStates[] = {
    RenderState::AlphaBlendEnable, RenderState::SrcBlend, RenderState::DestBlend, RenderState::FillMode,
    RenderState::CullMode, RenderState::ZEnable, RenderState::StencilEnable, RenderState::Clipping,
    RenderState::VertexBlend, RenderState::IndexedVertexBlendEnable, RenderState::FogEnable,
};
constexpr TextureStageState kSavedStage0States[] = {
    TextureStageState::ColorOp, TextureStageState::ColorArg1, TextureStageState::ColorArg2,
    TextureStageState::AlphaOp, TextureStageState::AlphaArg1, TextureStageState::AlphaArg2,
    TextureStageState::TexCoordIndex, TextureStageState::TextureTransformFlags,
};
constexpr SamplerState kSavedSamplerStates[] = {SamplerState::MinFilter, SamplerState::MagFilter,
                                                SamplerState::MipFilter};

// The device's values of every state text drawing changes, put back afterwards.
struct SavedStates {
  uint32_t render[std::size(kSavedRenderStates)];
  uint32_t stage0[std::size(kSavedStage0States)];
  uint32_t sampler[std::size(kSavedSamplerStates)];
  uint32_t stage1ColorOp;
  uint32_t fvf;
  // These three pointers are borrowed, not owned. They are held only for the length of one draw.
  platform::VertexDeclaration* declaration;
  platform::ShaderProgram* program;
  platform::Texture* texture;

  void Capture(const platform::Device& d) {
    for (size_t i = 0; i < std::size(kSavedRenderStates); ++i) render[i] = d.GetRenderState(kSavedRenderStates[i]);
    for (size_t i = 0; i < std::size(kSavedStage0States); ++i) stage0[i] = d.GetTextureStageState(0, kSavedStage0States[i]);
    for (size_t i = 0; i < std::size(kSavedSamplerStates); ++i) sampler[i] = d.GetSamplerState(0, kSavedSamplerStates[i]);
    stage1ColorOp = d.GetTextureStageState(1, TextureStageState::ColorOp);
    fvf = d.GetFVF();
    declaration = d.GetVertexDeclaration();
    program = d.GetShaderProgram();
    texture = d.GetTexture(0);
  }
  void Apply(platform::Device& d) const {
    for (size_t i = 0; i < std::size(kSavedRenderStates); ++i) d.SetRenderState(kSavedRenderStates[i], render[i]);
    for (size_t i = 0; i < std::size(kSavedStage0States); ++i) d.SetTextureStageState(0, kSavedStage0States[i], stage0[i]);
    for (size_t i = 0; i < std::size(kSavedSamplerStates); ++i) d.SetSamplerState(0, kSavedSamplerStates[i], sampler[i]);
    d.SetTextureStageState(1, TextureStageState::ColorOp, stage1ColorOp);
    d.SetFVF(fvf);
    // Comes after SetFVF because in Direct3D 9 the later of the two calls replaces the earlier
    // one.
    if (declaration) d.SetVertexDeclaration(declaration);  // it stood in place of the code
    d.SetShaderProgram(program);
    d.SetTexture(0, texture);
  }
};

void ApplyTextStates(platform::Device& d, platform::Texture* atlas, bool opaque) {
  using namespace platform;
  d.SetTexture(0, atlas);
  // Opaque text replaces the pixels behind it, background texels included. Otherwise the alpha
  // decides how much of them shows through.
  d.SetRenderState(RenderState::AlphaBlendEnable, opaque ? 0u : 1u);
  d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  d.SetRenderState(RenderState::FillMode, Fill::Solid);
  // Counterclockwise triangles are dropped, so screen-space corners must run clockwise. DrawText3D
  // overrides this.
  d.SetRenderState(RenderState::CullMode, Cull::CCW);
  d.SetRenderState(RenderState::ZEnable, ZBuffer::False);
  d.SetRenderState(RenderState::StencilEnable, 0u);
  d.SetRenderState(RenderState::Clipping, 1u);
  d.SetRenderState(RenderState::VertexBlend, 0u);
  d.SetRenderState(RenderState::IndexedVertexBlendEnable, 0u);
  d.SetRenderState(RenderState::FogEnable, 0u);
  // The texel is multiplied by the corner's colour. 3D corners carry no colour of their own, so
  // there the device's lighting supplies it when it is on.
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, ta::kTexture);
  d.SetTextureStageState(0, TextureStageState::ColorArg2, ta::kDiffuse);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::AlphaArg1, ta::kTexture);
  d.SetTextureStageState(0, TextureStageState::AlphaArg2, ta::kDiffuse);
  d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 0u);
  d.SetTextureStageState(0, TextureStageState::TextureTransformFlags, TextureTransformFlags::Disable);
  d.SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Linear);
  d.SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
  d.SetSamplerState(0, SamplerState::MipFilter, TextureFilter::None);
  // Ends the texture stages after the first, so a texture left on a later stage does not mix into
  // the text.
  d.SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  d.SetShaderProgram(nullptr);
}

// Sends the corners through `buffer` (made on first use to hold one batch:
// 8,400 bytes for screen-space corners, 9,600 for the larger 3D ones, which
// get a buffer of their own), one draw call per batch of 100 triangles. The
// text states are applied already.
template <typename Vertex>
void DrawBatches(platform::Device& device, std::unique_ptr<platform::VertexBuffer>& buffer,
                 const std::vector<Vertex>& corners) {
  if (!buffer) {
    buffer = device.CreateVertexBuffer(kBatchVertices * sizeof(Vertex),
                                       platform::usage::kDynamic | platform::usage::kWriteOnly, 0,
                                       platform::Pool::Default);
    // The pointer stays null after a failure, so the next draw tries to create the buffer again.
    if (!buffer) return;
  }
  device.SetStreamSource(0, buffer.get(), 0, sizeof(Vertex));
  // For example, 120 characters give 720 corners, sent as 300, 300 and 120: 100, 100 and 40
  // triangles.
  for (size_t start = 0; start < corners.size(); start += kBatchVertices) {
    size_t count = std::min<size_t>(kBatchVertices, corners.size() - start);
    void* data = nullptr;
    // Discarding hands out fresh memory, so each batch can start at offset 0 without overwriting
    // one the device is still drawing. If the lock fails, the remaining batches are dropped, but
    // the states are still restored by the caller.
    if (buffer->Lock(0, 0, &data, platform::lock::kDiscard) != platform::Result::Ok) break;
    std::memcpy(data, corners.data() + start, count * sizeof(Vertex));
    buffer->Unlock();
    device.DrawPrimitive(platform::PrimitiveType::TriangleList, 0, static_cast<uint32_t>(count / 3));
  }
}

// Draws the text as textured quads, 50 characters per draw call. Without a
// device, an atlas texture or the vertex buffer, nothing is drawn.
void RenderText(int32_t x, int32_t y, const char* text) {
  TextModule& m = Module();
  platform::Device* device = CurrentDevice();
  if (!device || !m.atlas) return;
  // A frame nobody looks at: the text would be left out of it anyway.
  if (platform::TargetDrawingSkipped(device)) return;
  std::vector<TextVertex> corners = LayoutText(x, y, text);
  // Text without corners stops here, before a texture is uploaded or a state touched.
  if (corners.empty()) return;
  platform::Texture* texture = TextureFor(*device, *m.atlas);
  if (!texture) return;

  SavedStates saved;
  // Must run before the text states and the vertex format are set, or it would save those instead
  // of the caller's.
  saved.Capture(*device);
  ApplyTextStates(*device, texture, m.font.opaque);
  device->SetFVF(kTextFvf);
  DrawBatches(*device, Objects().vertices, corners);
  saved.Apply(*device);
}

}  // namespace

uint32_t DeviceTextureLimit() {
  platform::Device* device = CurrentDevice();
  if (!device) return 4096;
  const platform::Caps& caps = device->GetCaps();
  // The smaller side counts because atlases are square: limits of 2048 by 1024 give 1024. The
  // result is never below 256.
  return std::max<uint32_t>(256, std::min(caps.maxTextureWidth, caps.maxTextureHeight));
}

// Direct3D 9 requires default-pool buffers to be released before a device reset, while managed
// textures may stay. That is the case for `all` being false.
void ReleaseDeviceObjects(bool all) {
  DeviceObjects& o = Objects();
  o.vertices.reset();
  o.vertices3D.reset();
  if (all) {
    o.textures.clear();
    // Forgetting the device makes CurrentDevice treat the next one as new, even if it is the same.
    o.device = nullptr;
  }
}

void DrawTextAt(int32_t x, int32_t y, const char* text) {
  // The colours are baked into the atlas, so they are synced before the text is laid out, as this
  // may make another atlas current. It happens for a null text too.
  SyncColours();
  if (text) RenderText(x, y, text);
}

// Does not sync the colours from the core record as the 2D calls do: the text keeps those the
// current atlas was built with.
void DrawText3D(const char* text) {
  TextModule& m = Module();
  platform::Device* device = CurrentDevice();
  if (!device || !m.atlas) return;
  if (platform::TargetDrawingSkipped(device)) return;
  std::vector<Text3DVertex> corners = LayoutText3D(text);
  if (corners.empty()) return;
  platform::Texture* texture = TextureFor(*device, *m.atlas);
  if (!texture) return;

  // SavedStates does not cover transforms, so the world matrix is kept separately and put back
  // last.
  platform::DeviceMatrix world = device->GetTransform(platform::TransformState::World);
  platform::DeviceMatrix placed;
  std::memcpy(placed.m, m.position.matrix, sizeof placed.m);
  // Replaces the caller's world transform rather than combining with it.
  device->SetTransform(platform::TransformState::World, placed);
  SavedStates saved;
  saved.Capture(*device);
  ApplyTextStates(*device, texture, m.font.opaque);
  device->SetFVF(kText3DFvf);
  // Must follow ApplyTextStates, which turns culling on. Without it the text would vanish when
  // seen from behind.
  device->SetRenderState(platform::RenderState::CullMode, platform::Cull::None);
  DrawBatches(*device, Objects().vertices3D, corners);
  saved.Apply(*device);
  device->SetTransform(platform::TransformState::World, world);
}

void DrawCenteredText(int32_t x, int32_t y, const char* text) {
  SyncColours();
  if (!text || !*text) return;
  // Half the width is rounded down: at x 400, a text 101 pixels wide starts at 350.
  RenderText(x - TextWidth(text) / 2, y, text);
}

}  // namespace engine::text
