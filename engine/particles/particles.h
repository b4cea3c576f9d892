#pragma once
// The particles module: numbered emitters drawn once per camera pass. A plain
// emitter throws point sprites up from a start point, pulls them down by
// gravity, draws each as a short trail and bursts them into sparks at the
// floor; a snow emitter fills a box with small quads that fall (or rise).
//
// Emitter numbers run from 1 to 22,000,000. Errors: 7101 number in use, 7102
// no such emitter, 7104 number outside the range (the commands that check
// it), 7105 no vertex buffer or a frequency or count outside 1 .. 65,536;
// the positioning family raises 7006 (range) and 7008 (missing); 7801 a
// vector that does not exist.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::particles {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// Device refresh: 0 deletes every emitter, 1 sets the module up again.
void ParticlesRefreshD3D(int32_t mode);
void RenderParticlesPass();  // priority 9000
void FillEntries(core::ModuleLinkTable& links);

// ---- Making and deleting ----
// A plain emitter of `frequency` points per lock (1 .. 65,536) and the radius as its scale.
void MakeParticles(int32_t id, int32_t image, int32_t frequency, float radius);
// A snow emitter of `count` particles (1 .. 65,536) in a box, standing at (x, y - height / 4, z).
void MakeFallingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                          float height, float depth);
void MakeRisingParticles(int32_t id, int32_t image, int32_t count, float x, float y, float z, float width,
                         float height, float depth);
void DeleteParticles(int32_t id);
int32_t ParticlesExist(int32_t id);
// Deletes every emitter (device loss, the module's end).
void FreeAllEmitters();

// ---- Steering ----
void PositionParticles(int32_t id, float x, float y, float z);
void RotateParticles(int32_t id, float x, float y, float z);  // degrees; free flight off
void ColorParticles(int32_t id, int32_t red, int32_t green, int32_t blue);  // 0 .. 255, alpha 1
void ColorParticlesPercent(int32_t id, int32_t red, int32_t green, int32_t blue);  // 0 .. 100; silent when missing
void SetParticleSpeed(int32_t id, float seconds);  // simulated seconds per pass
void SetParticleEmissions(int32_t id, int32_t count);
void SetParticleSpread(int32_t id, float factor);
void SetParticleGravity(int32_t id, float gravity);
void SetParticleLife(int32_t id, int32_t percent);
void SetParticleFloor(int32_t id, int32_t on);
// Stored divided by the emitter's size, so it is (x, y, z) in world units after its scale.
void SetParticleStartPosition(int32_t id, float x, float y, float z);
void SetParticleTime(int32_t id, float seconds);
void SetParticleJitter(int32_t id, float value);  // value / 1000 per pass and axis
void SetParticleBlendMode(int32_t id, int32_t mode);  // -1 .. 5
void SetParticleBlendOff(int32_t id);
// Blending with the alpha in percent through the texture factor; nothing outside 0 .. 100.
void SetParticleAlphaBlend(int32_t id, int32_t mode, float percent);
void ShowParticles(int32_t id);
void HideParticles(int32_t id);  // neither simulated nor drawn
float GetParticlesPositionX(int32_t id);  // 0 when missing
float GetParticlesPositionY(int32_t id);
float GetParticlesPositionZ(int32_t id);

// ---- Vectors ----
void PositionParticlesToVector3(int32_t id, int32_t vector);
void SetVector3ToParticlesPosition(int32_t vector, int32_t id);
void RotateParticlesToVector3(int32_t id, int32_t vector);
void SetVector3ToParticlesRotation(int32_t vector, int32_t id);

// ---- Positioning family (7006 outside the range, 7008 when missing) ----
void ScaleEmitter(int32_t id, float x, float y, float z);  // percent
void PositionEmitter(int32_t id, float x, float y, float z);  // raises nothing
void RotateEmitter(int32_t id, float x, float y, float z);
void XRotateEmitter(int32_t id, float angle);
void YRotateEmitter(int32_t id, float angle);
void ZRotateEmitter(int32_t id, float angle);
void PointEmitter(int32_t id, float x, float y, float z);
void MoveEmitter(int32_t id, float distance);  // along look
void MoveEmitterLeft(int32_t id, float distance);
void MoveEmitterRight(int32_t id, float distance);
void MoveEmitterUp(int32_t id, float distance);
void MoveEmitterDown(int32_t id, float distance);
// The six turns set free flight.
void TurnEmitterLeft(int32_t id, float angle);
void TurnEmitterRight(int32_t id, float angle);
void PitchEmitterUp(int32_t id, float angle);
void PitchEmitterDown(int32_t id, float angle);
void RollEmitterLeft(int32_t id, float angle);
void RollEmitterRight(int32_t id, float angle);
void SetEmitterLook(int32_t id, float x, float y, float z);
float EmitterPositionX(int32_t id);
float EmitterPositionY(int32_t id);
float EmitterPositionZ(int32_t id);  // raises nothing
float EmitterAngleX(int32_t id);
float EmitterAngleY(int32_t id);
float EmitterAngleZ(int32_t id);  // raises nothing
void GetEmitterPositionVector(int32_t vector, int32_t id);
void GetEmitterAnglesVector(int32_t vector, int32_t id);

// ---- Timer ----
// 0 reset, 1 start, 2 stop, 3 advance by 0.1 s, 4 the clock's time, 5 time
// since the reset, 6 time since the previous call to 6; seconds, -1 for any
// other command.
float ParticleTimer(int32_t command);

}  // namespace engine::particles
