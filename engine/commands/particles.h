#pragma once
// The particle emitter commands (see engine/particles/particles.h for the
// numbers, error codes and units).
#include <cstdint>

// ---- Making and deleting ----
void MakeParticles(int32_t id, int32_t image, int32_t frequency, float radius);
void MakeFallingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                          float height, float depth);
void MakeRisingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                         float height, float depth);
void DeleteParticles(int32_t id);
int32_t ParticlesExist(int32_t id);

// ---- Steering ----
void PositionParticles(int32_t id, float x, float y, float z);
void RotateParticles(int32_t id, float x, float y, float z);
void ColorParticles(int32_t id, int32_t red, int32_t green, int32_t blue);
void SetParticleSpeed(int32_t id, float seconds);
void SetParticleEmissions(int32_t id, int32_t count);
void SetParticleSpread(int32_t id, float factor);
void SetParticleGravity(int32_t id, float gravity);
void SetParticleLife(int32_t id, int32_t percent);
void SetParticleFloor(int32_t id, int32_t on);
void SetParticleStartPosition(int32_t id, float x, float y, float z);
// The same command as SetParticleStartPosition under the name the battle code uses.
void SetParticleVelocity(int32_t id, float x, float y, float z);
void ShowParticles(int32_t id);
void HideParticles(int32_t id);
float GetParticlesPositionX(int32_t id);
float GetParticlesPositionY(int32_t id);
float GetParticlesPositionZ(int32_t id);
