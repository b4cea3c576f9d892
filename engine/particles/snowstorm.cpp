/*
 * Simulates and draws falling or rising particles held in one fixed array, whose first count
 * entries are live. SetImage allocates the array and has to succeed before Update, which moves the
 * live entries, fills the places of retired ones from the end and emits new ones through
 * InitParticle. Render turns the same live range into triangles for one draw call. Retiring
 * reorders the array, so an index does not stay with a particle.
 */
#include "engine/particles/snowstorm.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/device.h"

namespace engine::particles {

int32_t CParticleSystem::Emit(int32_t n) {
  int32_t added = 0;
  while (added < n && count < maximum) {
    // The count grows first, so the new particle takes the slot just past the old live range.
    ++count;
    InitParticle(count - 1);
    ++added;
  }
  return n - added;
}

bool CParticleSystem::Allocate() {
  particles.reset();
  count = 0;
  timeRemainder = 0;
  if (maximum <= 0) return false;
  // Zeroed, the unused fields too: a storm holds the same bytes wherever its memory came from.
  particles.reset(new (std::nothrow) SnowParticle[static_cast<size_t>(maximum)]());
  return particles != nullptr;
}

void CParticleSystem::Release() {
  particles.reset();
  count = 0;
}

// Allocates nothing; SetImage does that. The generator is not owned and must outlive the storm.
CSnowstorm::CSnowstorm(int32_t maximumCount, float halfHeightIn, float halfWidthIn, float halfDepthIn,
                       int32_t risingIn, DrawRandom* random)
    : halfHeight(halfHeightIn), halfWidth(halfWidthIn), halfDepth(halfDepthIn), rising(risingIn), random_(random) {
  maximum = maximumCount;
}

float CSnowstorm::Spread() {
  // Two statements fix the order of the draws, which a single expression would leave open. Draws
  // of 30000 and 10000 give about 0.61.
  int32_t a = random_->Next();
  int32_t b = random_->Next();
  return static_cast<float>(a - b) / 32767.0f;
}

// The centre is added only at birth, so moving it later shifts new particles and leaves live ones
// on their course.
void CSnowstorm::InitParticle(int32_t index) {
  SnowParticle& p = particles[static_cast<size_t>(index)];
  p.y = rising ? -halfHeight : halfHeight;
  p.x = Spread() * halfWidth + centreX;
  p.z = Spread() * halfDepth + centreZ;
  p.size = 0.08f;
  p.vx = Spread() * 1.2f;
  // With Spread in -1 .. 1 this gives -4.5 .. -1.5, so a particle cannot stall or turn back;
  // rising flips the sign.
  p.vy = Spread() * 1.5f - 3.0f;
  p.vz = Spread() * 1.2f;
  if (rising) p.vy = -p.vy;
}

void CSnowstorm::Update(float seconds, int32_t rate) {
  int32_t i = 0;
  while (i < count) {
    SnowParticle& p = particles[static_cast<size_t>(i)];
    p.x += seconds * p.vx;
    p.y += seconds * p.vy;
    p.z += seconds * p.vz;
    bool retire = rising ? p.y >= halfHeight : p.y <= -5.0f;
    if (retire) {
      // The last live particle takes this place and is moved and tested here next.
      --count;
      if (i != count) p = particles[static_cast<size_t>(count)];
      continue;
    }
    ++i;
  }
  timeRemainder += seconds;
  int32_t n = 0;
  if (rate > 0) {
    // Only whole particles are emitted and the rest of the time is kept: at rate 100, 0.025 s
    // gives 2 particles and leaves 0.005 s.
    n = static_cast<int32_t>(timeRemainder * static_cast<float>(rate));
    timeRemainder -= static_cast<float>(n) / static_cast<float>(rate);
  } else {
    timeRemainder = 0;
  }
  // Emitting after the move lets new particles start at their birth position. Those that find no
  // room are dropped, as their time is already spent.
  Emit(n);
}

void CSnowstorm::Render() {
  platform::Device* device = context.device;
  if (!device) return;
  using platform::RenderState;
  device->SetShaderProgram(nullptr);
  device->SetVertexDeclaration(nullptr);
  device->SetFVF(platform::fvf::kXyz | platform::fvf::Tex(1));
  device->SetTexture(0, context.texture);
  device->SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  device->SetRenderState(RenderState::DitherEnable, 0u);
  device->SetRenderState(RenderState::Lighting, 0u);
  device->SetRenderState(RenderState::CullMode, platform::Cull::None);
  device->SetRenderState(RenderState::FogEnable, 0u);
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  // Without a depth test, later array entries draw over earlier ones.
  device->SetRenderState(RenderState::ZEnable, 0u);
  device->SetRenderState(RenderState::ColorVertex, 1u);
  device->SetRenderState(RenderState::DiffuseMaterialSource, platform::MaterialSource::Color1);
  device->SetRenderState(RenderState::SpecularMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::AmbientMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::EmissiveMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::SpecularEnable, 0u);
  device->SetRenderState(RenderState::MultisampleAntialias, 0u);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  device->SetRenderState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
  device->SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
  device->SetSamplerState(0, platform::SamplerState::MagFilter, platform::TextureFilter::Point);
  device->SetSamplerState(0, platform::SamplerState::MinFilter, platform::TextureFilter::Point);
  device->SetSamplerState(0, platform::SamplerState::MipFilter, platform::TextureFilter::None);
  using platform::TextureStageState;
  device->SetTextureStageState(0, TextureStageState::ColorOp, platform::TextureOp::Modulate);
  device->SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kTexture);
  device->SetTextureStageState(0, TextureStageState::ColorArg2, platform::ta::kDiffuse);
  device->SetTextureStageState(0, TextureStageState::AlphaOp, platform::TextureOp::Modulate);
  device->SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kTexture);
  device->SetTextureStageState(0, TextureStageState::AlphaArg2, platform::ta::kDiffuse);
  // Returning only here means an empty storm leaves the device in the same state as a full one.
  if (count <= 0) return;

  // Every quad's strip (0, 1, 2), (2, 1, 3) goes into one triangle list, in order.
  struct Vertex {
    float x, y, z, u, v;
  };
  static_assert(sizeof(Vertex) == 20);
  vertices_.resize(static_cast<size_t>(count) * 6 * sizeof(Vertex));
  auto* out = reinterpret_cast<Vertex*>(vertices_.data());
  for (int32_t i = 0; i < count; ++i) {
    const SnowParticle& p = particles[static_cast<size_t>(i)];
    float s = p.size;
    // The position is the quad's top left corner; it extends by s along +x and -y at constant z.
    // The image lies on its side: u runs down, v from right to left.
    const Vertex corner[4] = {
        {p.x, p.y, p.z, 0, 1}, {p.x + s, p.y, p.z, 0, 0}, {p.x, p.y - s, p.z, 1, 1}, {p.x + s, p.y - s, p.z, 1, 0}};
    for (int k : {0, 1, 2, 2, 1, 3}) *out++ = corner[k];
  }
  device->DrawPrimitiveUP(platform::PrimitiveType::TriangleList, static_cast<uint32_t>(count) * 2, vertices_.data(),
                          sizeof(Vertex));
  if (context.polygonCount) *context.polygonCount += count * 2;
}

}  // namespace engine::particles

namespace engine::particles {

// Calling this on a running storm discards its live particles.
bool CSnowstorm::SetImage(int32_t imageNumber) {
  image = imageNumber;
  return Allocate();
}

}  // namespace engine::particles
