#pragma once
// Box-filling particle systems: a fixed array of particles that move at a
// steady velocity through a box, retire when they leave it and are replaced
// at a steady rate. A snowstorm draws each particle as a small textured quad.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/particles/draw_random.h"

namespace platform {
class Device;
class Texture;
}  // namespace platform

namespace engine::particles {

// One array entry: room for 25 floats, of which the position takes the first
// three, the velocity the seventh to ninth and the size the fourteenth.
struct SnowParticle {
  float x, y, z;
  float unused0[3];
  float vx, vy, vz;
  float unused1[4];
  float size;
  float unused2[11];
};
static_assert(sizeof(SnowParticle) == 25 * sizeof(float));

class CParticleSystem {
 public:
  CParticleSystem() = default;
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;
  virtual ~CParticleSystem() = default;

  virtual void Update(float seconds, int32_t rate) = 0;
  virtual void Render() = 0;
  // Adds up to n particles while there is room; returns how many of the n were not added.
  virtual int32_t Emit(int32_t n);
  // A new array of `maximum` particles, none live; false when it cannot be allocated.
  virtual bool Allocate();
  virtual void Release();
  virtual void InitParticle(int32_t index) = 0;

  std::unique_ptr<SnowParticle[]> particles;
  int32_t maximum = 0;
  int32_t count = 0;
  float centreX = 0, centreY = 0, centreZ = 0;
  float timeRemainder = 0;
};

// What a snowstorm needs from its emitter and the engine when it draws.
struct SnowstormContext {
  platform::Device* device = nullptr;
  platform::Texture* texture = nullptr;  // taken from the image when drawing; null draws untextured
  int32_t* polygonCount = nullptr;       // the frame's count of drawn polygons
};

class CSnowstorm : public CParticleSystem {
 public:
  // Draws come from `random` (the owning emitter's drawing generator).
  CSnowstorm(int32_t maximumCount, float halfHeight, float halfWidth, float halfDepth, int32_t rising,
             DrawRandom* random);

  void Update(float seconds, int32_t rate) override;
  void Render() override;
  void InitParticle(int32_t index) override;
  // Keeps the image number (its texture is looked up when drawing) and allocates the array.
  bool SetImage(int32_t imageNumber);

  float halfHeight, halfWidth, halfDepth;
  int32_t rising;
  int32_t image = 0;
  SnowstormContext context;

 private:
  float Spread();  // (r - r) / 32767: two fresh draws
  DrawRandom* random_;
  std::vector<uint8_t> vertices_;  // the streamed quads of one Render
};

}  // namespace engine::particles
