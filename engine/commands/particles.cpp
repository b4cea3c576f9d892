/*
 * Gives the global particle commands their bodies by forwarding to the functions of the same names
 * in engine::particles. No emitter data is kept here; the id is what ties later calls to the
 * emitter made under it. The ep:: prefix matters, because an unqualified call inside a command
 * would find the command itself and recurse without end.
 */
#include "engine/commands/particles.h"

#include "engine/particles/particles.h"

namespace ep = engine::particles;

// Each command passes its arguments through unchanged.

void MakeParticles(int32_t id, int32_t image, int32_t frequency, float radius) {
  ep::MakeParticles(id, image, frequency, radius);
}
// The six floats are a position followed by a size. They share one type, so swapping the two
// groups still compiles. MakeRisingParticles keeps the same order.
void MakeFallingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                          float height, float depth) {
  ep::MakeFallingParticles(id, image, count, x, y, z, width, height, depth);
}
void MakeRisingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                         float height, float depth) {
  ep::MakeRisingParticles(id, image, count, x, y, z, width, height, depth);
}
void DeleteParticles(int32_t id) { ep::DeleteParticles(id); }
int32_t ParticlesExist(int32_t id) { return ep::ParticlesExist(id); }
void PositionParticles(int32_t id, float x, float y, float z) { ep::PositionParticles(id, x, y, z); }
void RotateParticles(int32_t id, float x, float y, float z) { ep::RotateParticles(id, x, y, z); }
void ColorParticles(int32_t id, int32_t red, int32_t green, int32_t blue) { ep::ColorParticles(id, red, green, blue); }
void SetParticleSpeed(int32_t id, float seconds) { ep::SetParticleSpeed(id, seconds); }
void SetParticleEmissions(int32_t id, int32_t count) { ep::SetParticleEmissions(id, count); }
void SetParticleSpread(int32_t id, float factor) { ep::SetParticleSpread(id, factor); }
void SetParticleGravity(int32_t id, float gravity) { ep::SetParticleGravity(id, gravity); }
// The percentage stays a whole number: 50 reaches the library as 50, not as 0.5.
void SetParticleLife(int32_t id, int32_t percent) { ep::SetParticleLife(id, percent); }
void SetParticleFloor(int32_t id, int32_t on) { ep::SetParticleFloor(id, on); }
void SetParticleStartPosition(int32_t id, float x, float y, float z) { ep::SetParticleStartPosition(id, x, y, z); }
// Both names end in the same library call, so this one sets no separate velocity, and the two must
// change together to stay equal.
void SetParticleVelocity(int32_t id, float x, float y, float z) { ep::SetParticleStartPosition(id, x, y, z); }
void ShowParticles(int32_t id) { ep::ShowParticles(id); }
void HideParticles(int32_t id) { ep::HideParticles(id); }
float GetParticlesPositionX(int32_t id) { return ep::GetParticlesPositionX(id); }
float GetParticlesPositionY(int32_t id) { return ep::GetParticlesPositionY(id); }
float GetParticlesPositionZ(int32_t id) { return ep::GetParticlesPositionZ(id); }
