#pragma once
// The emitter record and what the module's drawing pass and its tests reach
// inside the module (the commands are in particles.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/particles/draw_random.h"
#include "engine/particles/snowstorm.h"
#include "platform/device.h"

namespace engine::particles {

// A plain emitter's particle. Live and dead particles form two singly linked
// lists; the particles themselves are kept in the emitter's blocks.
// What every simulation step reads and writes comes first, in one cache
// line; the rest is read only where points are drawn or sparks made.
struct alignas(64) EmitterParticle {
  int32_t spark = 0;  // 1 for a spark
  float x = 0, y = 0, z = 0;
  float vy = 0;
  float startX = 0, startY = 0, startZ = 0;
  float startVX = 0, startVY = 0, startVZ = 0;
  float birthTime = 0;  // emitter time
  float fade = 0;
  EmitterParticle* next = nullptr;
  float vx = 0, vz = 0;
  float r = 0, g = 0, b = 0, a = 0;
  float fadeR = 0, fadeG = 0, fadeB = 0, fadeA = 0;
};
static_assert(offsetof(EmitterParticle, next) + sizeof(EmitterParticle*) <= 64);

// A point vertex: position and an A8R8G8B8 diffuse colour (format bits 0x42).
struct PointVertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(PointVertex) == 16);
constexpr uint32_t kPointVertexFormat = platform::fvf::kXyz | platform::fvf::kDiffuse;

struct ParticleEmitter {
  ParticleEmitter() = default;
  ParticleEmitter(const ParticleEmitter&) = delete;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;
  ~ParticleEmitter();  // frees the particles and the snowstorm

  // The positioning block.
  float matrix[4][4] = {};  // world: scale x rotation x translation
  float look[3] = {0, 0, 1}, up[3] = {0, 1, 0}, right[3] = {1, 0, 0};
  float positionX = 0, positionY = 0, positionZ = 0;
  float rotationX = 0, rotationY = 0, rotationZ = 0;  // degrees
  float freeYaw = 0, freePitch = 0, freeRoll = 0;     // degrees
  float scaleX = 1, scaleY = 1, scaleZ = 1;
  float previousX = 0, previousY = 0, previousZ = 0;  // angles the direction vectors were last turned for
  uint8_t moved = 0;
  uint8_t freeFlight = 0;
  uint8_t pivot = 0;
  float pivotX = 0, pivotY = 0, pivotZ = 0;
  float scaleRotation[4][4] = {};
  uint8_t changed = 0;

  platform::Device* device = nullptr;  // the device at making
  float size = 0;                      // the radius of a plain emitter
  uint32_t bufferPosition = 0;         // in vertices: where the next pass's points go
  uint32_t chunk = 0;                  // the frequency: the buffer starts with room for 5 of them
  uint32_t bufferLength = 0;           // in vertices; grows with the points of a pass
  uint32_t particleCount = 0;          // main particles (sparks are not counted)
  uint32_t particleLimit = 2048;
  EmitterParticle* particles = nullptr;  // live, front to back
  EmitterParticle* freeParticles = nullptr;
  // Every particle of both lists lives in one of these blocks.
  std::vector<std::unique_ptr<EmitterParticle[]>> particleBlocks;
  size_t particlesMade = 0;
  // The live list as an array in its order, kept by the simulation step
  // beside the links (laid anew from the links when they differ): the step
  // reads the particles through it without waiting for each link, and builds
  // the next step's array in `nextOrder`. The list starts at `orderFirst`
  // (the places before it were left for particles a step did not make).
  std::vector<EmitterParticle*> order;
  size_t orderFirst = 0;
  std::vector<EmitterParticle*> nextOrder;
  std::unique_ptr<platform::VertexBuffer> vertexBuffer;
  std::vector<uint8_t> trailSteps;  // a pass's points per particle (2 to 8), in the list's order
  int32_t image = 0;  // its texture is taken when drawing, so a deleted image draws untextured
  float speed = 0.005f;
  int32_t emissions = 4;
  float spread = 4.0f;
  float startX = 0, startY = 0, startZ = 0;
  float red = 1, green = 1, blue = 1, alpha = 1;
  float time = 0;
  uint8_t snowKind = 0;
  std::unique_ptr<CSnowstorm> snowstorm;
  uint8_t visible = 1;
  float gravity = 5.0f;
  int32_t life = 100;
  int32_t floor = 1;
  float jitter = 0;
  uint8_t blendOn = 1;
  int32_t blendMode = -1;
  float blendAlpha = -1;

  DrawRandom random;  // the drawing generator
  // Simulation steps of passes nobody looked at, not run yet: a step reads
  // only the emitter's own values and generator, so it can run later, as long
  // as it runs before anything reads or changes them (see SettleOwedSteps).
  uint64_t owedSteps = 0;
};

// ---- Inside the module (the drawing pass and tests) ----
// Null when missing; raises nothing. The emitter's owed steps are run first.
ParticleEmitter* FindEmitterRecord(int32_t id);
// Runs the steps an emitter owes from passes nobody looked at, as those passes
// would have run them (their points not placed).
void SettleOwedSteps(ParticleEmitter& e);
// Every emitter, simulated and drawn once (the pass at 9000).
void DrawAllEmitters();
// One plain emitter's simulation step and emission, after the steps it owes;
// false when a particle could not be allocated (the pass ends). A step whose
// points are not drawn (placed false) may leave the particles' positions
// behind: the next placed step puts every particle where it would have been.
bool SimulateEmitter(ParticleEmitter& e, bool placed = true);
// Streams a plain emitter's particles; false when a lock or a draw failed,
// or its buffer could not grow to hold them.
bool DrawEmitterPoints(ParticleEmitter& e, platform::Device& device);
// The most points one emitter's pass can send (its buffer then holds twice as many).
constexpr uint64_t kMaxPointsPerDraw = 0xFFFFFFFFu / (2 * sizeof(PointVertex));
// A plain emitter's vertex buffer of `vertices` points (null when the device has none to give).
std::unique_ptr<platform::VertexBuffer> MakePointBuffer(platform::Device& device, uint64_t vertices);
// A colour channel as it is packed: above 1 gives 255, at or below 0 (or NaN) gives 0.
// Inline with the next one: both run for every particle of every pass.
inline uint32_t PackChannel(float channel) {
  if (channel > 1.0f) return 255;
  if (!(channel > 0.0f)) return 0;  // also NaN
  // Between 0.5 and 255.5 here: the conversion itself cuts the fraction off.
  return static_cast<uint32_t>(channel * 255.0f + 0.5f);
}
// Points in a particle's trail for its squared speed (2 to 8).
inline int32_t TrailSteps(float speedSquared) {
  if (speedSquared < 1.0f) return 2;
  if (speedSquared < 4.0f) return 3;
  if (speedSquared < 9.0f) return 4;
  if (speedSquared < 12.25f) return 5;
  if (speedSquared < 16.0f) return 6;
  if (speedSquared < 20.25f) return 7;
  return 8;
}
// The blend factors of a blend mode; false for modes outside -1 .. 5.
bool BlendFactors(int32_t mode, platform::Blend* source, platform::Blend* destination);
// The texture factor of a blend alpha in percent (alpha byte only).
uint32_t BlendAlphaFactor(float percent);

}  // namespace engine::particles
