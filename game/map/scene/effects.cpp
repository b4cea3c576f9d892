// Smoke, fire, rain and snow emitters of the battle scenes, and the battle fog.
#include <cmath>

#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "game/data/tables.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"

namespace game::map {

namespace gd = game::data;

// The snow's yaw in degrees, carried over from frame to frame. MakeSnowEmitter does not reset it,
// so a new emitter goes on from the last angle.
float SnowTurn = 0.0f;

namespace {

// The snow's colour flicker is drawing only: it draws from its own generator
// (the game's kind), seeded from the game's generator when the emitter is made.
uint32_t g_snowRandom = 1;

// Gives 0 to 32767 from bits 16 to 30 of the state; the unsigned product wraps, which the sequence
// relies on. From state 1 the next state is 2745024 and the result 41.
int32_t NextSnowRandom() {
  g_snowRandom = g_snowRandom * 214013u + 2531011u;
  return static_cast<int32_t>((g_snowRandom >> 16) & 0x7FFF);
}

// A 4 x 4 square at the top-left of the drawing target, grabbed as the image.
void MakeParticleImage(int32_t image) {
  // The square must be drawn before the grab, and it overwrites that corner of the current target.
  DrawGradientBox(0, 0, 4, 4, 255, 255, 255, 255);
  GetImage(image, 0, 0, 4, 4, 0);
}

// Infantry (1) and the ships and submarines (5-12) are smoked at their feet.
bool SmokedAtFeet(int32_t unitType) {
  // A row outside the table counts as not smoked at the feet, so such objects smoke from half
  // their height.
  if (unitType < 0 || unitType >= gd::kUnitTypeCount) return false;
  const int32_t code = gd::UnitTypeTable[unitType].categoryCode;
  return code == 1 || (code >= 5 && code <= 12);
}

}  // namespace

// The emitter takes the object's own number, so a new puff replaces the one still running for that
// object.
void MakeMuzzleSmoke(int32_t object, int32_t image, int32_t count, float dx, float dy, float dz) {
  if (object <= 0 || !ObjectExist(object) || count < 1) return;
  const float r = Hooks().scaledRadius(object);
  const float sizeX = Hooks().scaledSizeX(object);
  const float sizeY = Hooks().scaledSizeY(object);
  const float ax = ObjectAngleX(object);
  const float ay = ObjectAngleY(object);
  const float x = ObjectPositionX(object) + dx;
  const float y = ObjectPositionY(object) + dy + sizeY * 0.5f;
  const float z = ObjectPositionZ(object) + dz;
  const float extent = r / 10.0f;
  const float step = sizeX / 2.0f;
  // The start moves half the model's width along its heading: yaw 0 moves it towards +z, yaw 90
  // towards +x, and a positive pitch lowers it.
  const float sx = x + SinDegrees(ay) * step;
  const float sy = y - SinDegrees(ax) * step;
  const float sz = z + CosDegrees(ay) * step;
  if (ParticlesExist(object)) DeleteParticles(object);
  MakeRisingParticles(object, image, count, sx, sy, sz, extent, extent, extent);
  SetParticleLife(object, 30);
}

// The emitter number is the object's number plus the last combatant index, which sets this smoke
// apart from the muzzle smoke kept under the object's own number.
void MakeObjectSmoke(int32_t object, int32_t image, int32_t strength, float dx, float dy, float dz,
                     int32_t unitType) {
  if (object <= 0 || !ObjectExist(object) || strength < 1) return;
  const float x = ObjectPositionX(object) + dx;
  float y = ObjectPositionY(object) + dy;
  const float z = ObjectPositionZ(object) + dz;
  if (!SmokedAtFeet(unitType)) y += Hooks().scaledSizeY(object) * 0.5f;
  const float radius = Hooks().scaledRadius(object) * static_cast<float>(strength) / 100.0f;
  // Strength is a percentage of the radius but only its root sets the frequency: 50 gives half the
  // radius and frequency 7.
  const auto frequency = static_cast<int32_t>(std::sqrt(static_cast<float>(strength)));
  const int32_t emitter = object + Hooks().lastCombatantIndex();
  if (ParticlesExist(emitter)) DeleteParticles(emitter);
  MakeParticles(emitter, image, frequency, radius);
  SetParticleLife(emitter, 15);
  PositionParticles(emitter, x, y, z);
}

// One box covers the battle areas from the minimum corner of record 1 to the maximum corner of
// record 3, so both records must be filled first.
void MakeBattleAreaEmitter(int32_t count) {
  MakeParticleImage(kBattleAreaImage);
  const MapAreaRecord& first = MapAreaBounds[1];
  const MapAreaRecord& last = MapAreaBounds[3];
  if (ParticlesExist(kBattleAreaEmitter)) DeleteParticles(kBattleAreaEmitter);
  MakeFallingParticles(kBattleAreaEmitter, kBattleAreaImage, count, first.areaXMin, first.areaBaseHeight,
                       first.areaZMin, last.areaXMax - first.areaXMin, Hooks().scaledSizeY(kBattleSkyObject),
                       last.areaZMax - first.areaZMin);
}

void MakeSnowEmitter(float strength) {
  MakeParticleImage(kSnowImage);
  if (ParticlesExist(kSnowEmitter)) DeleteParticles(kSnowEmitter);
  // Just one number is drawn from the game's generator per emitter; another draw here would shift
  // all numbers the game gets afterwards.
  g_snowRandom = static_cast<uint32_t>(RandomInteger(32767));
  MakeParticles(kSnowEmitter, kSnowImage, 2, 4.0f);
  SetParticleEmissions(kSnowEmitter, 1);
  SetParticleSpeed(kSnowEmitter, strength * 0.03f);
  // The added 1 keeps some spread at strength 0.
  SetParticleSpread(kSnowEmitter, strength * 8.0f + 1.0f);
  SetParticleGravity(kSnowEmitter, strength * 0.9f);
  SetParticleLife(kSnowEmitter, 300);
}

// Each call turns the snow by 0.1 degrees, so 3600 calls make a full turn. Without an emitter
// neither the angle nor the flicker generator moves on.
void StepSnowEmitter() {
  if (!ParticlesExist(kSnowEmitter)) return;
  SetParticleVelocity(kSnowEmitter, 0.0f, 15.0f, 0.0f);
  SnowTurn = WrapAngle(SnowTurn + 0.1f);
  RotateParticles(kSnowEmitter, 0.0f, SnowTurn, 0.0f);
  // The blue part runs from 100 to 250.
  ColorParticles(kSnowEmitter, 115, 115, 100 + NextSnowRandom() % 151);
}

// Each point of strength is worth 7.68 units, so 50 gives 384. A result that does not fit an
// int32_t gives 0, since converting it would be undefined.
int32_t BattleFogDistance(float strength) {
  const float distance = strength * 3.0f * 128.0f / 0.5f / 100.0f;
  if (!std::isfinite(distance) || std::fabs(distance) >= 2147483647.0f) return 0;
  return static_cast<int32_t>(distance);
}

void SetBattleFog(int32_t a, int32_t b, int32_t c, float strength) {
  FogDistance(static_cast<float>(BattleFogDistance(strength)));
  // One negative part is enough to make a the whole packed colour; b and c are then ignored.
  if (a < 0 || b < 0 || c < 0)
    FogColor(static_cast<uint32_t>(a));
  else
    FogColorRGB(a, b, c);
  FogOn();
}

}  // namespace game::map
