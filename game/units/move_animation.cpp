/*
 * Moves a stack's objects across the map step by step, then settles the move in the slot tables,
 * and can take a stored move order back. AnimateUnitMove carries the objects one step towards the
 * current way point and, on reaching it, picks the next from MovePath, PathTable or the end point.
 * At the end point it calls FinishUnitMove, which merges or places the stack, updates carriers,
 * cargo and ownership, and clears the move. The running move lives in SelectionState,
 * MovePathIndex, MoveLinkIndex and MoveWaypointIndex, which must be filled before the first step.
 * UndoMoveOrder works from an order row instead.
 */
#include "game/units/move_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/slot_operations.h"
#include "game/units/stack_movement.h"
#include "game/units/unit_placement.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;
using namespace move_detail;

namespace {

bool ValidPlace(int32_t p, int32_t s, int32_t k) {
  return p >= 0 && p < kProvinceCount && s >= 0 && s < kSideCount && k >= 0 && k < kSlotCount;
}
bool IsNation(int32_t n) { return n >= 0 && n < kNationCount; }
bool IsMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
bool BattlePhase() { return PhaseCode >= 51 && PhaseCode <= 53; }
int32_t MovementCode(int32_t t) { return ValidType(t) ? UnitTypeTable[t].movementCode : -1; }
int32_t Weight(int32_t t) { return ValidType(t) ? UnitTypeTable[t].tspWeight : 0; }
int32_t MapTerrain() { return ObjectNumberRanges[kRangeTerrain]; }

void DeleteIfThere(int32_t object) {
  if (object > 0 && ObjectExist(object)) DeleteObject(object);
}

void ShiftObject(int32_t object, float dx) {
  if (object > 0 && ObjectExist(object))
    PositionObject(object, ObjectPositionX(object) + dx, ObjectPositionY(object), ObjectPositionZ(object));
}

// Fits the objects first and then sets the model and the second marker on the plate. It has to be
// repeated whenever a stack's count or carrier changes, since both go into the fit.
void Refit(int32_t p, int32_t side, const UnitSlot& s) {
  svc::FitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, p,
                          side, s.carriedBy);
  if (s.unitObject > 0) svc::PlaceMarkerOnObject(s.markerObject, s.unitObject, 1, 1);
  if (s.secondMarkerObject > 0) svc::PlaceMarkerOnObject(s.markerObject, s.secondMarkerObject, 1, 1);
}

// A load lowered by an amount, not below 0.
int32_t Lowered(int32_t load, int64_t amount) {
  return static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(load) - amount, 0));
}
int32_t Raised(int32_t load, int64_t amount) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(load) + amount, INT32_MAX));
}

// A way point on the ground of (x, z), not below the water.
void GroundPoint(float x, float z, float out[3]) {
  out[0] = x;
  out[1] = std::max(svc::GroundHeight(x, z), svc::MapWaterLevel());
  out[2] = z;
}

// The first way point of the link from `from` to `to` with non-zero x and z;
// false when the link or such a way point is missing.
bool LinkWaypoint(int32_t from, int32_t to, float out[3], int32_t& link, int32_t& index) {
  link = FindLink(from, to);
  if (link < 0) return false;
  for (int32_t w = 0; w < 3; ++w) {
    const WayPoint& p = PathTable[from][link].wayPoints[w];
    if (p.x != 0.0f && p.z != 0.0f) {
      GroundPoint(p.x, p.z, out);
      index = w;
      return true;
    }
  }
  return false;
}

// The way point lies within `step` of the move's end point (in x and z).
bool WaypointAtMoveEnd(const float waypoint[3], float step) {
  const SelectionStateRecord& sel = SelectionState;
  return std::fabs(waypoint[0] - sel.moveEnd[0]) + std::fabs(waypoint[2] - sel.moveEnd[2]) < step;
}

// Entry `index` of MovePath is past the path's end.
bool MovePathEndedAt(int32_t index) {
  return index < 0 || index >= kMovePathLength || MovePath[index] < 0 || MovePath[index] >= kProvinceCount;
}

}  // namespace

// The returned distance and the way point left in dragX to dragZ are the arguments for the next
// step. A result of 0 means the plate is missing or the move has ended; while the move goes on it
// stays above 0.
float AnimateUnitMove(int32_t plate, int32_t model, int32_t second, float wx, float wy, float wz, float speed,
                      float distance, int32_t unitType) {
  if (plate <= 0 || !ObjectExist(plate)) return 0.0f;
  SelectionStateRecord& sel = SelectionState;
  float w[3] = {wx, wy, wz};
  const int32_t code = MovementCode(unitType);
  const bool air = code == kMoveAir;
  const bool naval = IsNavalType(unitType);
  const bool hasModel = model > 0 && ObjectExist(model);
  const bool hasSecond = second > 0 && ObjectExist(second);

  // 1-2. Step length.
  float s = speed * (code == kMoveFoot ? 0.9f : air ? 1.1f : 1.0f);
  // Within 20 units of the terrain's edge the step is eight times longer and not cut to the
  // remaining distance, so units pass the rim quickly. Elsewhere a foot unit at speed 2 takes 1.8,
  // or 1 when just 1 is left.
  float tx = 0, tz = 0, tw = 0, td = 0;
  const float px0 = ObjectPositionX(plate), pz0 = ObjectPositionZ(plate);
  if (svc::MapTerrainBounds(tx, tz, tw, td) &&
      (px0 <= tx + 20.0f || pz0 <= tz + 20.0f || px0 + 20.0f >= tx + tw || pz0 + 20.0f >= tz + td))
    s *= 8.0f;
  else
    s = std::min(s, distance);
  s = std::max(s, 0.1f);

  // 3. The world map wraps around east-west (other maps do not ask for its width).
  const float width = WorldMap() ? svc::MapTerrainWidth() : 0.0f;
  if (width > 0.0f) {
    // On a map 1000 wide, a plate at -2 jumps to 998 and a way point at -40 to 960, so the
    // remaining distance stays right. Camera and sky shift along, or the units would leave the
    // view.
    float shift = 0.0f;
    if (px0 <= 0.0f) shift = width;
    if (px0 >= width) shift = -width;
    if (shift != 0.0f) {
      ShiftObject(plate, shift);
      if (hasModel) ShiftObject(model, shift);
      if (hasSecond) ShiftObject(second, shift);
      svc::ShiftMapCamera(shift);
      if (sel.moveEnd[0] == w[0]) sel.moveEnd[0] += shift;
      w[0] += shift;
      svc::MoveSkyWithCamera();
    }
  }

  // 4. Motion; a ship's plate is turned 90 degrees left of its heading.
  if (naval)
    MoveObjectRight(plate, s);
  else
    MoveObject(plate, s);
  if (hasModel) MoveObject(model, s);

  // 5. Height.
  const float px = ObjectPositionX(plate), pz = ObjectPositionZ(plate);
  float py = ObjectPositionY(plate);
  const float plateHeight = svc::ObjectHeight(plate);
  const char* category = ValidType(unitType) ? UnitTypeTable[unitType].category : "";
  const float h = svc::GetUnitBaseHeight(MapTerrain(), px, pz, category, plateHeight) + 2.0f;
  const float half = plateHeight / 2.0f;
  // Category 9 sinks and rises by 1 per call. With the water level at 10 it sinks as long as the
  // new height is at least -15 and the model stays more than 1 above the ground, then rises again
  // towards h.
  if (ValidType(unitType) && UnitTypeTable[unitType].categoryCode == 9) {
    if (sel.subDiving == 1) {
      const float modelY = hasModel ? ObjectPositionY(model) : py + half;
      if (py - 1.0f >= svc::MapWaterLevel() - 25.0f && modelY > svc::GroundHeight(px, pz) + 1.0f)
        py -= 1.0f;
      else
        sel.subDiving = 0;
    } else {
      if (py + 1.0f <= h)
        py += 1.0f;
      else
        sel.subDiving = 1;
    }
    PositionObject(plate, px, py, pz);
    if (hasModel) PositionObject(model, ObjectPositionX(model), py + half, ObjectPositionZ(model));
  } else if (py < h || MovementCode(sel.dialogUnitType) != kMoveAir) {
    // A plate below h is lifted to it. Above h, a type with air movement in dialogUnitType keeps
    // its height, while others are set down to h.
    py = h;
    PositionObject(plate, px, py, pz);
    if (hasModel) PositionObject(model, ObjectPositionX(model), h + half, ObjectPositionZ(model));
  }

  // 6. An aircraft begins its descent halfway through its last leg into a province not at war with it.
  const int32_t i0 = MovePathIndex;
  const int32_t heading = i0 >= 0 && i0 < kMovePathLength ? MovePath[i0] : -1;
  const int32_t target = sel.dialogProvince;
  // A last leg into such a province aims AirFlightHeight above the end point; taking that height
  // off here lets the aircraft glide down to it. airLanding keeps the height from being taken off
  // twice.
  if (air && sel.airLanding == 0 && distance < sel.moveLegLength / 2.0f && heading == target && target >= 0 &&
      target < kProvinceCount && !AtWar(ProvinceTable[target].control, sel.selectedNation) &&
      (!BattlePhase() || OrderExecutionState.BattleSubState == 3 || OrderExecutionState.battleRound > 0)) {
    sel.airLanding = 1;
    w[1] -= AirFlightHeight;
    PointObject(plate, w[0], w[1], w[2]);
    if (hasModel) XRotateObject(model, ObjectAngleX(plate));
  }

  // 7.
  distance -= s;
  if (distance <= 0.0f) {
    // 8. The way point is reached.
    bool newLeg = false;
    bool usedUp = false;
    int32_t& i = MovePathIndex;
    // Units other than aircraft follow the way points of a link before the province itself, and
    // MovePathIndex stays put meanwhile. With two points set, MoveWaypointIndex goes 0, 1, then 3,
    // the units head for the province, and arriving there raises MovePathIndex.
    if (MoveWaypointIndex < 3 && MoveLinkIndex >= 0 && MoveLinkIndex < kLinkCount && i >= 1 &&
        i < kMovePathLength && MovePath[i - 1] >= 0 && MovePath[i - 1] < kProvinceCount && !air) {
      if (MoveWaypointIndex == 0 || MoveWaypointIndex == 1) {
        ++MoveWaypointIndex;
        const WayPoint& p = PathTable[MovePath[i - 1]][MoveLinkIndex].wayPoints[MoveWaypointIndex];
        if (p.x != 0.0f && p.z != 0.0f) {
          GroundPoint(p.x, p.z, w);
          newLeg = true;
        }
      }
      if (!newLeg) {
        MoveWaypointIndex = 3;
        usedUp = true;
      }
    } else {
      i = std::min(i + 1, kMovePathLength);
    }

    if (!newLeg) {
      // The units stand at their end point: the move ends here, whatever
      // provinces the path still names (a path cut short at a hostile
      // province, or one a later search wrote while the units were on their
      // way, would lead them on and back again).
      if (WaypointAtMoveEnd(w, s)) {
        FinishUnitMove(plate, model, second, w[0], w[1], w[2]);
        return 0.0f;
      }
      const int32_t from = i >= 1 && i <= kMovePathLength ? MovePath[i - 1] : -1;
      if (MovePathEndedAt(i)) {
        // Past the path's last province: the units head for their end point.
        for (int k = 0; k < 3; ++k) w[k] = sel.moveEnd[k];
        MoveWaypointIndex = 3;
      } else if (i == kMovePathLength - 1 || MovePathEndedAt(i + 1) || MovePath[i] == target) {
        // Into the last province: the target, whatever the path names after it.
        int32_t link = -1, index = 3;
        // usedUp means the link's way points lie behind the units; searching again would send them
        // back to the first.
        if (usedUp || air || !LinkWaypoint(from, MovePath[i], w, link, index)) {
          for (int k = 0; k < 3; ++k) w[k] = sel.moveEnd[k];
          MoveWaypointIndex = 3;
        } else {
          MoveLinkIndex = link;
          MoveWaypointIndex = index;
        }
        // Aircraft coming from another province into one not at war with them aim above the end
        // point, until the descent in step 6.
        if (air && target >= 0 && target < kProvinceCount && !AtWar(ProvinceTable[target].control, sel.selectedNation) &&
            sel.dialogLoad != target)
          w[1] += AirFlightHeight;
      } else {
        // Into a further province.
        int32_t link = -1, index = 3;
        if (usedUp || air || !LinkWaypoint(from, MovePath[i], w, link, index)) {
          MoveWaypointIndex = 3;
          // The province's marker object stands for its centre; if it is gone, the units keep the
          // x and z they already head for.
          const int32_t o = ProvinceTable[MovePath[i]].markerObject;
          const float ox = ObjectExist(o) ? ObjectPositionX(o) : w[0];
          const float oz = ObjectExist(o) ? ObjectPositionZ(o) : w[2];
          if (air) {
            w[0] = ox;
            w[1] = (ObjectExist(o) ? ObjectPositionY(o) : 0.0f) + AirFlightHeight;
            w[2] = oz;
          } else {
            GroundPoint(ox, oz, w);
          }
        } else {
          MoveLinkIndex = link;
          MoveWaypointIndex = index;
        }
      }
    }

    // 9. New leg.
    const float lx = ObjectPositionX(plate), ly = ObjectPositionY(plate), lz = ObjectPositionZ(plate);
    distance = svc::GetDistance3D(lx, ly, lz, w[0], w[1], w[2]);
    // A small addition for the last flight leg: with a flight height of 30 and 120 to go it is 2 *
    // 30 / 120 = 0.5.
    if (air && w[0] == sel.moveEnd[0] && w[2] == sel.moveEnd[2] && distance > 0.0f)
      distance += 2.0f * AirFlightHeight / distance;
    distance = std::max(distance, 1.0f);
    // A leg over 0.4 of the width is taken the other way round the world. At width 1000, from x
    // 950 to 50 is 900, so the way point becomes 1050 and the leg 100.
    if (WorldMap() && width > 0.0f && distance > 0.4f * width) {
      const float shift = w[0] >= width / 2.0f ? -width : width;
      if (sel.moveEnd[0] == w[0]) sel.moveEnd[0] += shift;
      w[0] += shift;
      distance = std::max(svc::GetDistance3D(lx, ly, lz, w[0], w[1], w[2]), 1.0f);
    }
    // Kept as the full length of the leg; the descent test compares half of it with what remains.
    sel.moveLegLength = distance;
    // Aircraft tilt towards the height of the way point; others aim at their own height and stay
    // level.
    if (IsAircraftClass(unitType))
      PointObject(plate, w[0], w[1], w[2]);
    else
      PointObject(plate, w[0], ly, w[2]);
    const float ax = ObjectAngleX(plate), ay = ObjectAngleY(plate), az = ObjectAngleZ(plate);
    // The model takes the heading before the naval plate is turned by 90 degrees; copying
    // afterwards would set the ship sideways.
    if (hasModel) RotateObject(model, ax, ay, az);
    if (hasSecond) RotateObject(second, ax, ay, az);
    if (naval) TurnObjectLeft(plate, 90.0f);
  }

  sel.dragX = w[0];
  sel.dragY = w[1];
  sel.dragZ = w[2];

  // 10.
  if (hasModel) {
    ShowObject(model);
    svc::SetSoundPositionReplicated(model, ObjectPositionX(model), ObjectPositionY(model), ObjectPositionZ(model));
  }
  if (hasSecond) HideObject(second);
  return distance;
}

void FinishUnitMove(int32_t plate, int32_t model, int32_t second, float x, float y, float z) {
  SelectionStateRecord& sel = SelectionState;
  sel.replayBusy = 0;
  // The target place comes from dialogProvince, dialogCity and dialogBuilding, the source place
  // from dialogLoad, dialogExtra and dialogUnits, the count from dialogAmount. They are copied
  // first, because reset sets them to -1 or 0 before the ownership steps run.
  int32_t P = sel.dialogProvince, S = sel.dialogCity, N = sel.dialogBuilding;
  const int32_t Ps = sel.dialogLoad, Ss = sel.dialogExtra, Ns = sel.dialogUnits;
  const int32_t n = sel.dialogAmount;

  auto reset = [&] {
    CameraFollowObject = 0;
    sel.animationState = 0;
    sel.animationValue = 0.0f;
    sel.dragX = sel.dragY = sel.dragZ = 0.0f;
    sel.dialogAmount = 0;
    sel.moveMarkerObject = sel.moveValueA = sel.moveValueB = 0;
    sel.dialogProvince = sel.dialogCity = sel.dialogBuilding = -1;
    sel.dialogLoad = sel.dialogExtra = sel.dialogUnits = -1;
    sel.carrierLowered = 0;
  };
  if (!ValidPlace(Ps, Ss, Ns)) {
    reset();
    return;
  }
  UnitSlot& src = UnitSlotTable[Ps][Ss][Ns];
  // 1.
  if (!ValidPlace(P, S, N)) {
    P = Ps;
    S = Ss;
    N = Ns;
  }
  // A whole stack moved to an empty slot of its own province stays in its old slot: 5 of 5 units
  // count as the same place, while 3 of 5 open the new slot.
  if (P == Ps && UnitSlotTable[P][S][N].markerObject <= 0 && n >= src.numbers) {
    S = Ss;
    N = Ns;
  }
  // 2. The move sound stops.
  svc::StopObjectSound(model);
  // 3.
  const int32_t oldCarrier = src.carriedBy;
  // Read now, because the copy and the clearing of the source below may change these fields.
  const int32_t oldLoad = src.loadUsed;
  const int32_t oldTarget = sel.moveKeepsTarget == 1 ? src.targetProv : -1;
  const int32_t unitType = src.unitType;
  const int32_t code = MovementCode(unitType);
  const bool aftermath = BattlePhase() && OrderExecutionState.BattleSubState == 3;
  // For a move to the same place src and tgt are the same record, so the transfer of numbers below
  // has to be skipped.
  UnitSlot& tgt = UnitSlotTable[P][S][N];
  const bool samePlace = P == Ps && S == Ss && N == Ns;

  if (samePlace) {
    // 4.
    if (plate > 0 && ObjectExist(plate)) RotateObject(plate, 0.0f, 0.0f, 0.0f);
    svc::FaceUnitTowardsEnemy(P, S, N);
  } else {
    if (tgt.numbers > 0 && tgt.unitType == unitType && tgt.markerObject > 0 && ObjectExist(tgt.markerObject) &&
        tgt.unitObject > 0 && ObjectExist(tgt.unitObject)) {
      // 5. Merge.
      for (int32_t o : {plate, model, second})
        if (o != tgt.markerObject && o != tgt.unitObject && o != tgt.secondMarkerObject) DeleteIfThere(o);
      const float total = static_cast<float>(tgt.numbers) + static_cast<float>(n);
      // The average is weighted by count and must be taken before numbers grows: 3 units at 2.0
      // joined by 1 at 4.0 give 2.5.
      tgt.experience = (static_cast<float>(n) * src.experience + static_cast<float>(tgt.numbers) * tgt.experience) /
                       total;
      tgt.numbers += n;
      tgt.startNumbers += n;
      if (!aftermath) tgt.slotState = Ps;
      Refit(P, S, tgt);
      if (tgt.freeNumbers < 1) tgt.active = tgt.freeForOrders = 0;
    } else {
      // 6. Free slot.
      CopyUnitSlot(Ps, Ss, Ns, P, S, N, n >= src.numbers ? 1 : 0, 0);
      // Counts and object handles are set after the copy, so the slot describes the arriving units
      // and their own objects even if part of the stack stays behind.
      tgt.numbers = tgt.startNumbers = n;
      tgt.freeNumbers = 0;
      if (!aftermath) tgt.slotState = Ps;
      tgt.markerObject = plate;
      tgt.unitObject = model;
      tgt.secondMarkerObject = second;
      tgt.freeForOrders = tgt.active = tgt.marked = 0;
      if (plate > 0 && ObjectExist(plate)) PositionObject(plate, x, y, z);
      Refit(P, S, tgt);
      if (plate > 0 && ObjectExist(plate)) RotateObject(plate, 0.0f, 0.0f, 0.0f);
      svc::FaceUnitTowardsEnemy(P, S, N);
    }
    // 7. The attack order and the source stack.
    if (sel.moveKeepsTarget == 1 && oldTarget != P) {
      tgt.targetNumbers += n;
      tgt.targetProv = oldTarget;
      if (src.numbers > 0) {
        src.targetNumbers -= n;
        if (src.targetNumbers < 1) {
          src.targetProv = -1;
          src.targetNumbers = 0;
        }
      }
    }
    if (src.numbers > 0) {
      src.numbers -= n;
      LowerStartNumbers(src, n);
      src.freeNumbers = std::max(src.freeNumbers - n, 0);
      if (src.numbers < 1) {
        // The handles are dropped without deleting anything, since the moving objects now belong
        // to the target slot or were dealt with in the merge.
        src.markerObject = src.unitObject = src.secondMarkerObject = 0;
        src.targetProv = -1;
        src.carriedBy = -1;
        src.targetNumbers = 0;
      }
    }
  }

  // 8. Off the old carrier (once: the mover may have taken the weight already).
  const bool attackPhase = PhaseCode >= 1 && PhaseCode <= 7;
  // Aircraft that move in phases 1 to 7 leave their weight booked on the old carrier; others free
  // it. Two units of weight 15 lower a load of 50 to 20.
  if (oldCarrier >= 0 && oldCarrier < kSlotCount && (!attackPhase || code != kMoveAir)) {
    if (!sel.carrierLowered) {
      UnitSlot& carrier = UnitSlotTable[Ps][Ss][oldCarrier];
      carrier.loadUsed = Lowered(carrier.loadUsed, static_cast<int64_t>(n) * Weight(unitType));
    }
    tgt.carriedBy = -1;
    Refit(P, S, tgt);
  }
  // 9. Onto the new carrier.
  if (sel.stackProvince == P && sel.stackSide >= 0 && sel.stackSide < kSideCount && sel.stackSlot >= 0 &&
      sel.stackSlot < kSlotCount) {
    tgt.carriedBy = sel.stackSlot;
    UnitSlot& carrier = UnitSlotTable[P][S][sel.stackSlot];
    carrier.loadUsed = Raised(carrier.loadUsed, static_cast<int64_t>(n) * Weight(unitType));
    Refit(P, S, tgt);
  } else {
    tgt.carriedBy = -1;
  }
  // 10. Cargo.
  if (oldLoad > 0 && !samePlace) TransferCarrierCargo(P, S, N, Ps, Ss, Ns);
  // 11. Camera.
  if (PhaseCode < 50) {
    svc::WaitMilliseconds(1500);
    svc::SetMapCameraView(SavedCameraView.position, SavedCameraView.angles);
  }
  // 12.
  reset();

  const int32_t mover = tgt.nation;
  // 13. Conquest of an undefended enemy province.
  const int32_t holder = ProvinceTable[P].control;
  // Ownership changes when land units arrive as side 0 in a province whose holder is at war with
  // them; other movement codes do not conquer.
  if (S == 0 && IsNation(holder) && AtWar(holder, mover) &&
      (code == kMoveFoot || code == kMoveHorse || code == kMoveMot || code == kMoveMech)) {
    // The fitness update is limited to major nations not run by a player and comes before the
    // change of owner, while the old holder still controls the province.
    for (const auto& [nation, success] : {std::pair<int32_t, int32_t>{mover, 1}, {holder, 0}}) {
      if (!IsMajor(nation) || NationTable[nation].playerControl != 0) continue;
      svc::UpdateFitnessForEvent(nation, NationAdminTable[nation].weightSet, P, success, success, 0, 0, 0, 0);
    }
    svc::ChangeProvinceOwner(P, mover, 1);
  }
  // 14. A fleet claims an unheld sea zone.
  if (S == 0 && IsSeaZone(P) && OnMap(P) && !IsNation(holder) && IsNavalType(unitType) && IsNation(mover)) {
    ProvinceTable[P].control = mover;
    const int32_t flag = NationTable[mover].flagImage;
    if (flag > 0 && svc::ImageLoaded(flag)) svc::TextureObject(ProvinceTable[P].markerObject, flag);
  }
  // 15.
  if (PhaseCode == 8 && tgt.freeNumbers <= 0) {
    svc::DimUnitSlotObjects(P, S, N, 1);
    tgt.active = 0;
  }
}

void UndoMoveOrder(int32_t nation, int32_t, int32_t rowIndex) {
  if (!IsMajor(nation) || rowIndex < 0 || rowIndex >= kMoveOrderCount) return;
  MoveOrder& row = NationOrderTable[nation].moves[rowIndex];
  // Copied because the row is blanked before the units go back. Blanking comes early, so a row
  // whose places turn out invalid is still cleared and its oil cannot be refunded twice.
  const MoveOrder r = row;
  // 1-2.
  if (r.costOil > 0) {
    StockTable[nation].oil = Raised(StockTable[nation].oil, r.costOil);
    svc::BuildPhaseTitleText();
  }
  row = MoveOrder{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0};
  // 3.
  const int32_t n = r.count;
  if (n < 1 || n > 10 || !ValidPlace(r.fromProvince, r.fromSide, r.fromSlot) ||
      !ValidPlace(r.toProvince, r.toSide, r.toSlot))
    return;
  UnitSlot& src = UnitSlotTable[r.fromProvince][r.fromSide][r.fromSlot];
  UnitSlot& tgt = UnitSlotTable[r.toProvince][r.toSide][r.toSlot];
  const int32_t unitType = tgt.unitType;
  if (!ValidType(unitType)) return;
  const int64_t weight = static_cast<int64_t>(n) * Weight(unitType);
  const bool attackPhase = PhaseCode < 8;

  // 4. Carriers.
  if (r.fromCarrierSlot >= 0 && r.fromCarrierSlot < kSlotCount) {
    UnitSlot& carrier = UnitSlotTable[r.fromProvince][r.fromSide][r.fromCarrierSlot];
    // Mirrors the bookings in FinishUnitMove: the old carrier takes the weight back, and the new
    // one gives it up.
    carrier.loadUsed = Raised(carrier.loadUsed, weight);
    tgt.carriedBy = r.fromCarrierSlot;
  }
  if (r.toCarrierSlot >= 0 && r.toCarrierSlot < kSlotCount) {
    UnitSlot& carrier = UnitSlotTable[r.toProvince][r.toSide][r.toCarrierSlot];
    carrier.loadUsed = Lowered(carrier.loadUsed, weight);
    tgt.carriedBy = -1;
  }
  // 5.
  const int32_t load = tgt.loadUsed;
  const bool fromCarried = r.fromCarrierSlot >= 0 && r.fromCarrierSlot < kSlotCount;

  if (src.numbers <= 0 || src.markerObject <= 0 || !ObjectExist(src.markerObject)) {
    // 6. The source slot is empty.
    PlaceUnitModel(r.fromProvince, r.fromSide, r.fromSlot, UnitTypeTable[unitType].category, n, tgt.carriedBy);
    const float px = SharedScratch.position[0], py = SharedScratch.position[1], pz = SharedScratch.position[2];
    // New objects are needed when part of the target stays, as after a merge: if 3 units had
    // joined 4, n is 3 and the target holds 7, so the remaining 4 keep the old plate and the 3 get
    // a new one.
    if (n < tgt.numbers || tgt.markerObject <= 0 || !ObjectExist(tgt.markerObject)) {
      const StackObjects o = svc::PlaceUnitObjects(r.fromProvince, r.fromSide, r.fromSlot, tgt.nation, n, unitType,
                                                   px, py, pz, 1.0f, fromCarried ? 1 : 0, {});
      CopyUnitSlot(r.toProvince, r.toSide, r.toSlot, r.fromProvince, r.fromSide, r.fromSlot, 0, 0);
      src.markerObject = o.plate;
      src.unitObject = o.model;
      src.secondMarkerObject = o.second;
      if (IsNation(src.nation)) {
        const int32_t insignia = NationTable[src.nation].nationInsigniaImage;
        // The insignia images run by stack size: with a first image of 100, a stack of 3 uses 102.
        if (svc::ImageLoaded(insignia)) svc::TextureObject(src.markerObject, insignia - 1 + n);
      }
      src.numbers = src.startNumbers = src.freeNumbers = n;
      src.active = 1;
      if (attackPhase) src.freeForOrders = 1;
    } else {
      // Leaving or boarding a carrier, or a ship passing between a sea zone and a land province,
      // can change how the objects must be fitted, so they are fitted anew for the source place.
      const bool shipChangesKind =
          IsNavalType(unitType) && IsSeaZone(r.fromProvince) != IsSeaZone(r.toProvince);
      if (fromCarried || (r.toCarrierSlot >= 0 && r.toCarrierSlot < kSlotCount) || shipChangesKind)
        svc::FitUnitObjectOnMap(tgt.nation, tgt.numbers, tgt.markerObject, unitType, tgt.unitObject,
                                tgt.secondMarkerObject, r.fromProvince, r.fromSide, tgt.carriedBy);
      PositionObject(tgt.markerObject, px, py, pz);
      PlaceUnitObject(tgt.markerObject, px, py, pz, r.fromProvince, unitType, n, tgt.nation);
      if (tgt.unitObject > 0) svc::PlaceMarkerOnObject(tgt.markerObject, tgt.unitObject, 1, 1);
      if (tgt.secondMarkerObject > 0) svc::PlaceMarkerOnObject(tgt.markerObject, tgt.secondMarkerObject, 1, 1);
      // The whole stack goes back with its own objects. The target must have lost its handles by
      // step 9, which deletes whatever objects it still names.
      CopyUnitSlot(r.toProvince, r.toSide, r.toSlot, r.fromProvince, r.fromSide, r.fromSlot, 1, 1);
      src.freeNumbers = src.numbers;
      src.active = 1;
      if (attackPhase) src.freeForOrders = 1;
    }
  } else {
    // 7. The stack was split.
    src.numbers += n;
    src.freeNumbers += n;
    src.active = 1;
    if (attackPhase) src.freeForOrders = 1;
    Refit(r.fromProvince, r.fromSide, src);
  }
  // 8.
  svc::BrightenUnitSlotObjects(r.fromProvince, r.fromSide, r.fromSlot, src.active);
  // 9. The target slot.
  if (tgt.numbers > n) {
    // Units merged in from elsewhere stay: 7 less 3 leaves 4, and the objects are refitted to that
    // count.
    tgt.numbers -= n;
    LowerStartNumbers(tgt, n);
    Refit(r.toProvince, r.toSide, tgt);
  } else {
    tgt.numbers = 0;
    if (tgt.markerObject > 0) {
      DeleteIfThere(tgt.markerObject);
      DeleteIfThere(tgt.unitObject);
      DeleteIfThere(tgt.secondMarkerObject);
      tgt.markerObject = tgt.unitObject = tgt.secondMarkerObject = 0;
    }
  }
  // 10. Cargo comes back.
  if (load > 0 && r.fromProvince != r.toProvince) {
    TransferCarrierCargo(r.fromProvince, r.fromSide, r.fromSlot, r.toProvince, r.toSide, r.toSlot);
    src.loadUsed = load;
  }
}

}  // namespace game::units
