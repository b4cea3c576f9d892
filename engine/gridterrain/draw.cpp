// The grid terrain's two draw passes. Every grid sets the whole device state
// it needs from its own flags; the pass puts the shared state back after it.
#include <algorithm>
#include <cstring>

#include "engine/gridterrain/gridterrain.h"
#include "engine/gridterrain/gridterrain_internal.h"
#include "platform/skipped_frames.h"

namespace engine::gridterrain {

namespace {

using platform::Blend;
using platform::RenderState;
using platform::SamplerState;
using platform::TextureStageState;

// The mirrored pass of a reflecting camera: drawn with clockwise culling and
// without the late pass.
bool MirroredPass(const core::CoreData* core) { return core && core->StencilMode == 2 && core->PassIndex == 1; }

// Row `mode` holds the source factor, then the destination factor. Mode 2, for example, adds the
// grid's colour, scaled by itself, to the untouched frame colour.
void SetBlendFactors(platform::Device& device, int32_t mode) {
  static constexpr Blend kFactors[5][2] = {
      {Blend::One, Blend::InvSrcColor},      {Blend::DestColor, Blend::SrcColor}, {Blend::SrcColor, Blend::One},
      {Blend::SrcAlpha, Blend::SrcAlpha},    {Blend::SrcColor, Blend::DestColor},
  };
  if (mode < 0 || mode > 4) return;  // another mode keeps the alpha row's factors
  device.SetRenderState(RenderState::SrcBlend, kFactors[mode][0]);
  device.SetRenderState(RenderState::DestBlend, kFactors[mode][1]);
}

// The triangles of a grid's k-th index chunk (grids too large for one index buffer).
uint32_t ChunkTriangles(const MatrixRecord& r, size_t k) {
  // Each chunk holds kChunkTriangles triangles except the last, which takes the remainder: with
  // chunks of 1,000, a grid of 600 tiles (1,200 triangles) gives 1,000 and then 200. k must index
  // an existing chunk, because past the end the difference turns negative and the unsigned cast
  // makes it huge.
  const int64_t first = static_cast<int64_t>(k) * kChunkTriangles;
  return static_cast<uint32_t>(std::min<int64_t>(kChunkTriangles, r.TileCount() * 2 - first));
}

// The triangles a grid's draws hand to the device.
int64_t GridTriangles(const MatrixRecord& r) {
  // Takes the same branch as DrawGrid, so a skipped frame counts what a drawn one would if every
  // draw succeeded.
  if (r.indexBuffer) return r.TileCount() * 2;
  int64_t triangles = 0;
  for (size_t k = 0; k < r.indexChunks.size(); ++k) triangles += ChunkTriangles(r, k);
  return triangles;
}

// Carried from grid to grid through one pass: the two device colours read before the first grid,
// and whether the fog colour on the device is currently black.
struct PassState {
  uint32_t fogColour = 0;
  uint32_t ambient = 0;
  bool blackFog = false;  // the fog colour is black for a blended, fogged grid
};

// Draws one grid; returns the triangles drawn.
int64_t DrawGrid(platform::Device& device, const MatrixRecord& r, const core::CoreData* core, bool mirrored,
                 PassState& pass) {
  device.SetRenderState(RenderState::FillMode, r.wireframe ? platform::Fill::Wireframe : platform::Fill::Solid);
  platform::Cull cull = platform::Cull::None;
  // Mirroring reverses the winding of the triangles on screen, so the opposite side has to be
  // culled there.
  if (r.cull) cull = mirrored ? platform::Cull::CW : platform::Cull::CCW;
  device.SetRenderState(RenderState::CullMode, cull);
  device.SetRenderState(RenderState::ZEnable, r.depthTest ? 1u : 0u);
  if (core && core->FogFlag) {
    device.SetRenderState(RenderState::FogEnable, r.fog ? 1u : 0u);
    const bool black = r.fog && r.blend;
    // The fog colour is written only when it changes. Two blended, fogged grids followed by a
    // plain one cause two writes: black at the first, the saved colour at the third.
    if (black != pass.blackFog) {
      device.SetRenderState(RenderState::FogColor, black ? 0u : pass.fogColour);
      pass.blackFog = black;
    }
  }
  // Without the ambient flag the grid gets full white ambient light, whatever the scene's setting.
  device.SetRenderState(RenderState::Ambient, r.ambient ? pass.ambient : 0xFFFFFFFFu);
  if (r.transparency) {
    device.SetRenderState(RenderState::AlphaBlendEnable, 1u);
    device.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Pixels with zero alpha are rejected outright, so they leave no depth behind to hide what is
    // drawn after them.
    device.SetRenderState(RenderState::AlphaTestEnable, 1u);
    device.SetRenderState(RenderState::AlphaFunc, platform::Cmp::Greater);
    device.SetRenderState(RenderState::AlphaRef, 0u);
  } else {
    device.SetRenderState(RenderState::AlphaBlendEnable, 0u);
    device.SetRenderState(RenderState::AlphaTestEnable, 0u);
    device.SetRenderState(RenderState::AlphaFunc, platform::Cmp::Always);
  }
  // Has to come after the transparency branches: it turns blending back on where they switched it
  // off, and its factors replace the alpha ones. The alpha test stays as those branches left it.
  if (r.blend) {
    device.SetRenderState(RenderState::AlphaBlendEnable, 1u);
    SetBlendFactors(device, r.blendMode);
  }
  device.SetRenderState(RenderState::ZWriteEnable, 1u);

  const auto address = static_cast<uint32_t>(r.addressMode);
  device.SetSamplerState(0, SamplerState::AddressU, address);
  device.SetSamplerState(0, SamplerState::AddressV, address);
  device.SetSamplerState(0, SamplerState::MagFilter, static_cast<uint32_t>(r.filter));
  device.SetSamplerState(0, SamplerState::MinFilter, static_cast<uint32_t>(r.filter));
  device.SetSamplerState(0, SamplerState::MipFilter, static_cast<uint32_t>(r.mipFilter));

  platform::DeviceMatrix world;
  std::memcpy(world.m, r.world.m, sizeof world.m);
  device.SetTransform(platform::TransformState::World, world);

  device.SetShaderProgram(nullptr);
  device.SetFVF(kMatrixVertexFormat);
  device.SetStreamSource(0, r.vertexBuffer.get(), 0, sizeof(MatrixVertex));
  // Null for a chunked grid; the loop below binds each chunk's own buffer.
  device.SetIndices(r.indexBuffer.get());

  device.SetTextureStageState(0, TextureStageState::ColorOp, platform::TextureOp::Modulate);
  device.SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kTexture);
  device.SetTextureStageState(0, TextureStageState::ColorArg2, platform::ta::kDiffuse);
  // Alpha comes from the texture alone; the diffuse alpha has no part in it.
  device.SetTextureStageState(0, TextureStageState::AlphaOp, platform::TextureOp::SelectArg1);
  device.SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kTexture);
  device.SetTextureStageState(1, TextureStageState::ColorOp, platform::TextureOp::Disable);

  device.SetTexture(0, r.wireframe ? nullptr : detail::ImageTexture(r.textures[0]));
  if (r.textures[1] != 0) device.SetTexture(1, detail::ImageTexture(r.textures[1]));

  device.SetRenderState(RenderState::Lighting, r.lighting ? 1u : 0u);
  if (r.lighting) {
    platform::Material material;
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // A white material passes the light and ambient colours through unscaled.
    material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device.SetMaterial(material);
  }

  int64_t drawn = 0;
  const int64_t tiles = r.TileCount();
  if (r.indexBuffer) {
    // Each tile has its own four vertices and two triangles, so 100 tiles draw 400 vertices and
    // 200 triangles.
    const auto triangles = static_cast<uint32_t>(tiles * 2);
    if (device.DrawIndexedPrimitive(platform::PrimitiveType::TriangleList, 0, 0, static_cast<uint32_t>(tiles * 4), 0,
                                    triangles) == platform::Result::Ok) {
      drawn += triangles;
    }
  } else {
    for (size_t k = 0; k < r.indexChunks.size(); ++k) {
      const int64_t first = static_cast<int64_t>(k) * kChunkTriangles;
      const uint32_t triangles = ChunkTriangles(r, k);
      device.SetIndices(r.indexChunks[k].get());
      // The base vertex is added to every index, so a chunk's indices count from its own first
      // vertex. Four vertices for two triangles make two per triangle: a chunk starting at
      // triangle 1,000 starts at vertex 2,000, the first of tile 500. This needs chunks to begin
      // on a tile boundary, so kChunkTriangles must be even.
      if (device.DrawIndexedPrimitive(platform::PrimitiveType::TriangleList, static_cast<int32_t>(first * 2), 0,
                                      triangles * 2, 0, triangles) == platform::Result::Ok) {
        // A failed draw adds nothing to the count, and the remaining chunks are still tried.
        drawn += triangles;
      }
    }
  }

  // These go back to fixed values, not to whatever was set before the grid.
  device.SetSamplerState(0, SamplerState::MagFilter, platform::TextureFilter::Linear);
  device.SetSamplerState(0, SamplerState::MinFilter, platform::TextureFilter::Linear);
  device.SetSamplerState(0, SamplerState::MipFilter, platform::TextureFilter::Linear);
  device.SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device.SetRenderState(RenderState::ZWriteEnable, 1u);
  device.SetRenderState(RenderState::ZEnable, 1u);
  return drawn;
}

}  // namespace

// Draws the grids of one pass in ascending key order: late 1 takes those marked for the late pass,
// any other value the rest. Their triangles are added to the frame's polygon count.
void RenderGridTerrainPass(int32_t late) {
  detail::ModuleState& s = detail::State();
  platform::Device* device = detail::Device();
  if (!device || s.grids.Empty()) return;
  core::CoreData* core = s.core ? s.core : core::GetCoreData();
  const bool mirrored = MirroredPass(core);
  if (late == 1 && mirrored) return;

  // A frame nobody looks at: the grids' triangles are counted as drawn, but
  // no state or draw goes to the device (each grid sets all it draws with,
  // and the pass leaves the shared states as it found them).
  const bool skipped = platform::TargetDrawingSkipped(device);
  PassState pass;
  if (!skipped) {
    // Must be read before the first DrawGrid, which overwrites both states.
    pass.fogColour = device->GetRenderState(RenderState::FogColor);
    pass.ambient = device->GetRenderState(RenderState::Ambient);
  }
  int64_t drawn = 0;
  for (const auto& entry : s.grids.Ascending()) {
    const MatrixRecord* r = entry.second;
    // A grid without a vertex buffer is passed over and not counted.
    if (!r || !r->vertexBuffer || r->latePass != (late == 1 ? 1 : 0)) continue;
    drawn += skipped ? GridTriangles(*r) : DrawGrid(*device, *r, core, mirrored, pass);
  }

  if (!skipped) {
    device->SetRenderState(RenderState::Ambient, pass.ambient);
    device->SetRenderState(RenderState::FogColor, pass.fogColour);
  }
  // The sum is made in 64 bits and capped, so a count near the 32-bit limit stops at 2,147,483,647
  // instead of turning negative.
  if (core) core->FramePolygonCount = static_cast<int32_t>(std::min<int64_t>(core->FramePolygonCount + drawn, INT32_MAX));
}

}  // namespace engine::gridterrain
