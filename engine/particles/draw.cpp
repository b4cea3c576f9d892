// The particles pass: every visible emitter's blending, simulation and drawing.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/particles/emitter.h"
#include "engine/particles/module_state.h"
#include "platform/skipped_frames.h"

namespace engine::particles {

namespace {

using platform::RenderState;
using platform::TextureStageState;

constexpr float kPi = 3.14159265f;

float Unit(DrawRandom& random) { return static_cast<float>(random.Next()) / 32767.0f; }

// The states of the whole pass; set again before each emitter, since a
// snowstorm switches depth testing and fog off.
void ApplyPassStates(platform::Device& d) {
  d.SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  d.SetRenderState(RenderState::Lighting, 0u);
  d.SetRenderState(RenderState::CullMode, platform::Cull::None);
  d.SetRenderState(RenderState::FogEnable, 1u);
  d.SetRenderState(RenderState::ZEnable, 1u);
  d.SetRenderState(RenderState::ZWriteEnable, 0u);
  d.SetSamplerState(0, platform::SamplerState::AddressU, platform::TextureAddress::Wrap);
  d.SetSamplerState(0, platform::SamplerState::AddressV, platform::TextureAddress::Wrap);
  d.SetSamplerState(0, platform::SamplerState::MagFilter, platform::TextureFilter::Point);
  d.SetSamplerState(0, platform::SamplerState::MinFilter, platform::TextureFilter::Point);
  d.SetSamplerState(0, platform::SamplerState::MipFilter, platform::TextureFilter::Point);
  d.SetRenderState(RenderState::ColorVertex, 1u);
  d.SetRenderState(RenderState::DiffuseMaterialSource, platform::MaterialSource::Color1);
}

void ApplyStageAndBlending(platform::Device& d, const ParticleEmitter& e, bool textured) {
  uint32_t op = static_cast<uint32_t>(textured ? platform::TextureOp::Modulate : platform::TextureOp::SelectArg1);
  uint32_t arg1 = textured ? platform::ta::kTexture : platform::ta::kDiffuse;
  d.SetTextureStageState(0, TextureStageState::ColorOp, op);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, arg1);
  d.SetTextureStageState(0, TextureStageState::ColorArg2, platform::ta::kDiffuse);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, op);
  d.SetTextureStageState(0, TextureStageState::AlphaArg1, arg1);
  d.SetTextureStageState(0, TextureStageState::AlphaArg2, platform::ta::kDiffuse);
  if (!e.blendOn) {
    d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
    return;
  }
  d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
  if (e.blendAlpha > 0.0f) {
    d.SetRenderState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, platform::TextureOp::SelectArg1);
    d.SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kTFactor);
    d.SetRenderState(RenderState::TextureFactor, BlendAlphaFactor(e.blendAlpha));
    return;
  }
  platform::Blend source, destination;
  if (BlendFactors(e.blendMode, &source, &destination)) {
    d.SetRenderState(RenderState::SrcBlend, source);
    d.SetRenderState(RenderState::DestBlend, destination);
  }
}

// New particles come in blocks, as many as the emitter already has (16 to
// 1024): particles made together lie together, and the walks over the list
// every pass find them in few cache lines. A block is handed out from its
// end, so that particles linked in at the front one after another lie in
// the list's order.
EmitterParticle* TakeParticle(ParticleEmitter& e) {
  if (!e.freeParticles) {
    const size_t count = std::clamp<size_t>(e.particlesMade, 16, 1024);
    std::unique_ptr<EmitterParticle[]> block(new (std::nothrow) EmitterParticle[count]);
    if (!block) return nullptr;
    for (size_t i = 1; i < count; ++i) block[i].next = &block[i - 1];
    e.freeParticles = &block[count - 1];
    e.particlesMade += count;
    e.particleBlocks.push_back(std::move(block));
  }
  EmitterParticle* p = e.freeParticles;
  e.freeParticles = p->next;
  p->next = nullptr;
  return p;
}

void Retire(ParticleEmitter& e, EmitterParticle* p) {
  p->next = e.freeParticles;
  e.freeParticles = p;
}

uint32_t PackColour(const EmitterParticle& p) {
  float r = p.fadeR + (p.r - p.fadeR) * p.fade;
  float g = p.fadeG + (p.g - p.fadeG) * p.fade;
  float b = p.fadeB + (p.b - p.fadeB) * p.fade;
  float a = p.fadeA + (p.a - p.fadeA) * p.fade;
  return PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
}

// The points of every live particle's trail; each particle's count is kept
// in `trailSteps`, in the list's order, for the walk that writes them.
uint64_t TrailPoints(ParticleEmitter& e) {
  uint64_t points = 0;
  e.trailSteps.clear();
  for (const EmitterParticle* p = e.particles; p; p = p->next) {
    const int32_t steps = TrailSteps(p->vx * p->vx + p->vy * p->vy + p->vz * p->vz);
    e.trailSteps.push_back(static_cast<uint8_t>(steps));
    points += static_cast<uint64_t>(steps);
  }
  return points;
}

}  // namespace

bool BlendFactors(int32_t mode, platform::Blend* source, platform::Blend* destination) {
  using platform::Blend;
  switch (mode) {
    case -1:
    case 0: *source = Blend::One; *destination = Blend::InvSrcColor; return true;
    case 1: *source = Blend::DestColor; *destination = Blend::SrcColor; return true;
    case 2: *source = Blend::SrcColor; *destination = Blend::One; return true;
    case 3: *source = Blend::SrcAlpha; *destination = Blend::SrcAlpha; return true;
    case 4: *source = Blend::SrcColor; *destination = Blend::DestColor; return true;
    case 5: *source = Blend::SrcAlpha; *destination = Blend::InvSrcAlpha; return true;
    default: return false;
  }
}

uint32_t BlendAlphaFactor(float percent) {
  return static_cast<uint32_t>(static_cast<int32_t>(percent / 100.0f * 255.0f)) << 24;
}

namespace {

// Per step and emitter: what a step adds is the same for every particle of a
// kind, worked out once and indexed by the spark flag (main particle 0, spark 1).
struct StepValues {
  float time;
  float pull[2];
  float halfPull[2];
  float fading[2];
  float jitter;
  bool floor;
  bool positions;
};

// One particle's step; true while it lives on.
inline bool StepParticle(ParticleEmitter& e, const StepValues& v, EmitterParticle* p) {
  const int kind = p->spark ? 1 : 0;
  const float t = v.time - p->birthTime;
  float fade = p->fade - v.fading[kind];
  // Kept in registers until stored: the floor test below must not read back
  // a value just written.
  float y;
  if (v.positions) {
    float x = p->startVX * t + p->startX;
    y = p->startVY * t + p->startY;
    float z = p->startVZ * t + p->startZ;
    y = y + v.halfPull[kind] * t * t;
    p->vy = p->startVY + v.pull[kind] * t;
    if (v.jitter != 0.0f) {
      x += v.jitter * ((e.random.Next() & 1) ? 1.0f : -1.0f);
      y += v.jitter * ((e.random.Next() & 1) ? 1.0f : -1.0f);
      z += v.jitter * ((e.random.Next() & 1) ? 1.0f : -1.0f);
    }
    p->x = x;
    p->y = y;
    p->z = z;
  } else {
    y = p->y;
    if (v.jitter != 0.0f) {
      for (int c = 0; c < 3; ++c) e.random.Next();  // the draws go on as in a step that places them
    }
  }
  if (fade < 0.0f) fade = 0.0f;
  p->fade = fade;
  return !(v.floor && y < 0.0f) && fade > 0.0f;
}

// Links the particles of `order` from `first` on in its order as the live list.
void LinkInOrder(ParticleEmitter& e, const std::vector<EmitterParticle*>& order, size_t first) {
  const size_t n = order.size();
  for (size_t i = first; i + 1 < n; ++i) order[i]->next = order[i + 1];
  if (n > first) order[n - 1]->next = nullptr;
  e.particles = n > first ? order[first] : nullptr;
}

// Whether `order` still holds the live list (only the step changes the list,
// but a list built elsewhere is read from its links once).
bool OrderMatchesList(const ParticleEmitter& e) {
  if (e.orderFirst >= e.order.size()) return e.particles == nullptr;
  return e.order[e.orderFirst] == e.particles && e.order.back()->next == nullptr;
}

bool Step(ParticleEmitter& e, bool placed) {
  e.time = e.time + 0.00003f + e.speed;
  StepValues v;
  v.time = e.time;
  v.pull[0] = -2.0f * e.gravity;
  v.pull[1] = -e.gravity;
  v.halfPull[0] = v.pull[0] / 2.0f;
  v.halfPull[1] = v.pull[1] / 2.0f;
  v.fading[0] = 0.25f * e.speed;
  v.fading[1] = 2.25f * e.speed;
  v.jitter = e.jitter;
  v.floor = e.floor != 0;
  // Positions are worked out afresh from the start values each step; without
  // a floor to reach only the points drawn read them.
  v.positions = placed || e.floor;

  if (!OrderMatchesList(e)) {
    e.order.clear();
    e.orderFirst = 0;
    for (EmitterParticle* p = e.particles; p; p = p->next) e.order.push_back(p);
  }
  const std::vector<EmitterParticle*>& order = e.order;
  // The next step's array leaves room at its front for the particles this
  // step makes (each goes in before the one made before it), so that the
  // survivors never have to move behind them.
  const size_t room = std::min<size_t>(static_cast<size_t>(std::max(e.emissions, 0)), e.particleLimit);
  std::vector<EmitterParticle*>& out = e.nextOrder;
  out.clear();
  out.reserve(room + order.size() - e.orderFirst + 16);
  out.resize(room);
  // The survivors are linked as they are kept, while each is still at hand.
  EmitterParticle* head = nullptr;
  EmitterParticle* tail = nullptr;
  auto keep = [&](EmitterParticle* p) {
    out.push_back(p);
    if (tail) {
      tail->next = p;
    } else {
      head = p;
    }
    tail = p;
  };
  // On a failed allocation the list keeps what this step has done so far:
  // the particles walked, then the rest as they were.
  auto keepSoFar = [&](size_t rest) {
    out.insert(out.end(), order.begin() + static_cast<std::ptrdiff_t>(rest), order.end());
    LinkInOrder(e, out, room);
    e.order.swap(out);
    e.orderFirst = room;
    return false;
  };

  const size_t count = order.size();
  for (size_t i = e.orderFirst; i < count; ++i) {
    // The particles are read through the array: the ones a few places ahead
    // are fetched while this one is worked out.
    if (i + 8 < count) __builtin_prefetch(order[i + 8]);
    EmitterParticle* p = order[i];
    if (StepParticle(e, v, p)) {
      keep(p);
      continue;
    }
    if (p->y < 0.0f && v.floor && !p->spark) {
      // Four sparks right after the dying particle, moved next in this walk.
      EmitterParticle* sparks[4];
      for (int k = 0; k < 4; ++k) {
        EmitterParticle* s = TakeParticle(e);
        if (!s) {
          out.push_back(p);
          out.insert(out.end(), sparks, sparks + k);
          return keepSoFar(i + 1);
        }
        sparks[k] = s;
        s->spark = 1;
        s->startX = p->x;
        s->startY = 0.0f;
        s->startZ = p->z;
        float a1 = Unit(e.random) * 2.0f * kPi;
        float a2 = Unit(e.random) * kPi / 4.0f;
        s->startVX = std::cos(a1) * std::sin(a2) + 0.25f * p->vx;
        s->startVZ = std::sin(a1) * std::sin(a2) + 0.25f * p->vz;
        s->startVY = std::cos(a2) * Unit(e.random) * 1.5f;
        s->x = s->startX;
        s->y = s->startY;
        s->z = s->startZ;
        s->vx = s->startVX;
        s->vy = s->startVY;
        s->vz = s->startVZ;
        s->r = p->fadeR + (p->r - p->fadeR) * p->fade;
        s->g = p->fadeG + (p->g - p->fadeG) * p->fade;
        s->b = p->fadeB + (p->b - p->fadeB) * p->fade;
        s->a = p->fadeA + (p->a - p->fadeA) * p->fade;
        s->fadeR = e.red;
        s->fadeG = e.green;
        s->fadeB = e.blue;
        s->fadeA = e.alpha;
        s->fade = static_cast<float>(e.life) / 100.0f;
        s->birthTime = e.time;
      }
      --e.particleCount;
      Retire(e, p);
      // Sparks make no sparks of their own.
      for (EmitterParticle* s : sparks) {
        if (StepParticle(e, v, s)) {
          keep(s);
        } else {
          Retire(e, s);
        }
      }
      continue;
    }
    if (!p->spark) --e.particleCount;
    Retire(e, p);
  }

  if (tail) tail->next = nullptr;

  // New particles go in at the front, each before the one made before it.
  const uint32_t before = e.particleCount;
  size_t first = room;
  bool made = true;
  while (e.particleCount < e.particleLimit &&
         static_cast<int64_t>(e.particleCount) < static_cast<int64_t>(before) + e.emissions) {
    EmitterParticle* n = TakeParticle(e);
    if (!n) {
      made = false;
      break;
    }
    out[--first] = n;
    n->next = head;
    head = n;
    ++e.particleCount;
    float a1 = Unit(e.random) * 2.0f * kPi;
    float a2 = Unit(e.random) * kPi / 4.0f;
    n->spark = 0;
    n->startX = e.startX;
    n->startY = e.startY;
    n->startZ = e.startZ;
    n->startVX = std::cos(a1) * std::sin(a2) * 2.5f;
    n->startVZ = std::sin(a1) * std::sin(a2) * 2.5f;
    n->startVY = std::cos(a2) * Unit(e.random) * e.spread;
    n->x = n->startX;
    n->y = n->startY;
    n->z = n->startZ;
    n->vx = n->startVX;
    n->vy = n->startVY;
    n->vz = n->startVZ;
    n->r = n->fadeR = e.red;
    n->g = n->fadeG = e.green;
    n->b = n->fadeB = e.blue;
    n->a = n->fadeA = e.alpha;
    n->fade = static_cast<float>(e.life) / 100.0f;
    n->birthTime = e.time;
  }
  e.particles = head;
  e.order.swap(out);
  e.orderFirst = first;
  return made;
}

}  // namespace

void SettleOwedSteps(ParticleEmitter& e) {
  while (e.owedSteps) {
    // Without a live particle, and with none to make, a step only moves the
    // emitter's time on.
    if (!e.particles && e.emissions <= 0) {
      for (; e.owedSteps; --e.owedSteps) e.time = e.time + 0.00003f + e.speed;
      e.order.clear();
      e.orderFirst = 0;
      return;
    }
    --e.owedSteps;
    // A particle that cannot be had now could not be had in that pass either;
    // the steps after it are tried, as those passes tried them.
    Step(e, false);
  }
}

bool SimulateEmitter(ParticleEmitter& e, bool placed) {
  SettleOwedSteps(e);
  return Step(e, placed);
}

bool DrawEmitterPoints(ParticleEmitter& e, platform::Device& d) {
  SettleOwedSteps(e);
  d.SetRenderState(RenderState::PointSpriteEnable, 1u);
  d.SetRenderState(RenderState::PointScaleEnable, 1u);
  d.SetRenderState(RenderState::PointSize, platform::FloatBits(e.size / 10.0f));
  d.SetRenderState(RenderState::PointSizeMin, platform::FloatBits(0.0f));
  d.SetRenderState(RenderState::PointSizeMax, platform::FloatBits(e.size));
  d.SetRenderState(RenderState::PointScaleA, platform::FloatBits(0.0f));
  d.SetRenderState(RenderState::PointScaleB, platform::FloatBits(0.0f));
  d.SetRenderState(RenderState::PointScaleC, platform::FloatBits(1.0f));
  d.SetStreamSource(0, e.vertexBuffer.get(), 0, sizeof(PointVertex));
  d.SetShaderProgram(nullptr);
  d.SetVertexDeclaration(nullptr);
  d.SetFVF(kPointVertexFormat);

  auto pointsOff = [&d] {
    d.SetRenderState(RenderState::PointSpriteEnable, 0u);
    d.SetRenderState(RenderState::PointScaleEnable, 0u);
  };
  if (!e.vertexBuffer || e.chunk == 0) {
    pointsOff();
    return false;
  }

  // The whole trail of every particle goes into the buffer under one lock and
  // to the device in one draw: each lock and each draw has a fixed cost in
  // the driver, paid once here instead of once every few points. The buffer
  // is a ring kept with the emitter: a pass appends behind the last one
  // without overwriting what that one drew, and starts over at 0, discarding,
  // where the points no longer fit. It grows to twice the largest pass it had
  // to take.
  const uint64_t trail = TrailPoints(e);
  if (trail > kMaxPointsPerDraw) {
    pointsOff();
    return false;
  }
  const auto points = static_cast<uint32_t>(trail);
  if (points > e.bufferLength) {
    const uint64_t length = 2 * static_cast<uint64_t>(points);
    std::unique_ptr<platform::VertexBuffer> grown = MakePointBuffer(d, length);
    if (!grown) {
      pointsOff();
      return false;
    }
    e.vertexBuffer = std::move(grown);
    e.bufferLength = static_cast<uint32_t>(length);
    e.bufferPosition = e.bufferLength;  // a new buffer starts over at 0
    d.SetStreamSource(0, e.vertexBuffer.get(), 0, sizeof(PointVertex));
  }
  if (points == 0) {
    pointsOff();
    return true;
  }
  if (e.bufferPosition + points > e.bufferLength) e.bufferPosition = 0;
  const uint32_t start = e.bufferPosition;
  void* data = nullptr;
  const uint32_t flags = start == 0 ? platform::lock::kDiscard : platform::lock::kNoOverwrite;
  if (e.vertexBuffer->Lock(start * sizeof(PointVertex), points * sizeof(PointVertex), &data, flags) !=
          platform::Result::Ok ||
      !data) {
    pointsOff();
    return false;
  }
  PointVertex* out = static_cast<PointVertex*>(data);
  const uint8_t* counts = e.trailSteps.data();
  for (const EmitterParticle* p = e.particles; p; p = p->next) {
    const int32_t steps = *counts++;
    const float factor = -0.04f / static_cast<float>(steps);
    const float sx = p->vx * factor, sy = p->vy * factor, sz = p->vz * factor;
    const uint32_t colour = PackColour(*p);
    for (int32_t k = 0; k < steps; ++k) {
      const float fk = static_cast<float>(k);
      *out++ = PointVertex{p->x + sx * fk, p->y + sy * fk, p->z + sz * fk, colour};
    }
  }
  e.vertexBuffer->Unlock();
  e.bufferPosition = start + points;
  const bool drawn = d.DrawPrimitive(platform::PrimitiveType::PointList, start, points) == platform::Result::Ok;
  pointsOff();
  return drawn;
}

void DrawAllEmitters() {
  ModuleState& s = State();
  platform::Device* device = DeviceOf();
  if (!device) return;
  platform::Device& d = *device;
  // A frame nobody looks at: plain emitters owe the step, run when they are
  // next drawn or anything reads or changes them; without emitters the pass
  // has nothing to do.
  const bool skipped = platform::DrawingSkipped(&d);
  if (skipped && s.emitters.Empty()) return;
  const uint32_t fogColour = d.GetRenderState(RenderState::FogColor);
  ApplyPassStates(d);
  d.SetRenderState(RenderState::FogColor, 0u);

  for (int32_t id : s.emitters.SortedIds()) {
    ParticleEmitter* e = s.emitters.Find(id);
    if (!e) break;
    if (!e->visible) continue;
    const bool snow = e->snowKind && e->snowstorm;
    if (skipped && !snow) {
      ++e->owedSteps;
      if (!e->vertexBuffer || e->chunk == 0) break;  // as a drawn pass ends there
      continue;
    }
    ApplyPassStates(d);
    platform::DeviceMatrix world;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) world.m[r][c] = e->matrix[r][c];
    }
    d.SetTransform(platform::TransformState::World, world);
    platform::Texture* texture = TextureOf(e->image);
    ApplyStageAndBlending(d, *e, texture != nullptr || e->snowKind);
    if (snow) {
      e->snowstorm->context = SnowstormContext{&d, texture, s.core ? &s.core->FramePolygonCount : nullptr};
      e->snowstorm->Render();
      e->snowstorm->Update(0.005f, e->emissions);
      continue;
    }
    d.SetTexture(0, texture);
    if (!SimulateEmitter(*e)) break;
    if (!DrawEmitterPoints(*e, d)) break;
  }

  d.SetRenderState(RenderState::FogColor, fogColour);
  d.SetRenderState(RenderState::ZWriteEnable, 1u);
  d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
}

}  // namespace engine::particles
