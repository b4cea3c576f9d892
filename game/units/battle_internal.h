#pragma once
// Shared helpers of the battle files.
#include <cstdint>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/units/battle.h"
#include "game/units/unit_services.h"

namespace game::units::battle {

using namespace game::data;

inline bool ValidProvince(int32_t p) { return p >= 0 && p < kProvinceCount; }
inline bool ValidSide(int32_t s) { return s == 0 || s == 1; }
inline bool ValidSlot(int32_t k) { return k >= 0 && k < kSlotCount; }
inline bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
inline bool ValidNation(int32_t n) { return n >= 0 && n < kNationCount; }

inline UnitSlot& At(int32_t p, int32_t s, int32_t k) { return UnitSlotTable[p][s][k]; }
// A stack counts in the battle while its count and its plate are above 0.
inline bool Present(const UnitSlot& u) { return u.numbers > 0 && u.markerObject > 0; }

// Fields of a stack's type; neutral values for a type outside the table.
inline int32_t ClassOf(int32_t type) { return ValidType(type) ? UnitTypeTable[type].unitClass : -1; }
inline int32_t CategoryOf(int32_t type) { return ValidType(type) ? UnitTypeTable[type].categoryCode : -1; }
inline int32_t MovementOf(int32_t type) { return ValidType(type) ? UnitTypeTable[type].movementCode : -1; }
inline int32_t StackClass(const UnitSlot& u) { return ClassOf(u.unitType); }

inline bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

inline bool ComputerMajor(int32_t nation) {
  return nation >= 0 && nation < kMajorCount && NationTable[nation].playerControl == 0;
}
inline bool AtWar(int32_t a, int32_t b) { return NationRelation(a, b) == 2; }

inline bool HostInExecution() { return NetworkGame && NetworkHost && PhaseCode >= 50; }
inline bool NetworkClient() { return NetworkGame && !NetworkHost; }

inline void Send(int32_t type, float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8) {
  SendGameAction(0, type, a1, a2, a3, a4, a5, a6, a7, a8);
}
// Losses of a stack (112) name their province, plus 1, in value 9: a stack is
// also destroyed outside any battle (aircraft with nowhere to land), and a
// peer applies a 0 there to its battle province.
inline void SendLosses(int32_t province, float a1, float a2, float a3, float a4, float a5, float a6, float a7,
                       float a8) {
  SendGameActionEx(0, 112, a1, a2, a3, a4, a5, a6, a7, a8, static_cast<float>(province + 1), 0.0f);
}

inline const UnitServices& Svc() { return CurrentUnitServices(); }

inline bool ObjectThere(int32_t object) { return object > 0 && ObjectExist(object); }
inline void DeleteIfThere(int32_t object) {
  if (ObjectThere(object)) DeleteObject(object);
}
// Deletes the smoke emitter numbered like an object, through the service when
// one is set, else with the engine's particle commands.
inline void DeleteSmokeEmitter(int32_t emitter) {
  if (Svc().deleteParticleEmitter) Svc().deleteParticleEmitter(emitter);
  else if (emitter > 0 && ParticlesExist(emitter)) DeleteParticles(emitter);
}

// The rating index of a battle kind and side (land 0/1, sea 4/5, air 2/3); -1 outside a battle phase.
inline int32_t RatingIndex(int32_t side) {
  switch (PhaseCode) {
    case kLandBattle: return side == 1 ? 0 : 1;
    case kSeaBattle: return side == 1 ? 4 : 5;
    case kAirBattle: return side == 1 ? 2 : 3;
    default: return -1;
  }
}
int32_t AdjustCombatValue(int32_t rating, int32_t province, int32_t type, int32_t side, int32_t flag);

}  // namespace game::units::battle
