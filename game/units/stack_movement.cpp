/*
 * Turns an order to move units into a moving set of objects, or refuses it. MoveStackAlongPath
 * drives the work: it has GetNextPathStep search a route and cut it back to what can be reached
 * now, runs the harbour, carrier, limit and oil tests on the province that results, and then sets
 * up objects, first leg, sound, camera and order row. The route lives in the MovePath globals, and
 * its costs and step numbers are read from ProvinceTable as the last search left them, so a second
 * search in between changes the outcome. Helpers hand results back in SharedScratch, which is
 * copied out right after each call. SelectionState gathers the values of the running move.
 */
#include "game/units/stack_movement.h"

#include <algorithm>
#include <cstring>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/path_search.h"
#include "game/units/selection.h"
#include "game/units/unit_limit.h"
#include "game/units/unit_placement.h"

namespace game::units {

using namespace game::data;

// There is room for one route at a time. GetNextPathStep clears it on entry, even when it then
// returns early, so a mere query during a running move wipes that move's route.
int32_t MovePath[kMovePathLength] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t MovePathIndex = 0;
int32_t MovePathSteps = 0;
int32_t MoveLinkIndex = -1;
int32_t MoveWaypointIndex = 0;

namespace move_detail {

bool OnMap(int32_t p) { return p >= 0 && p < kProvinceCount && ProvinceTable[p].markerObject > 0; }
bool IsSeaZone(int32_t p) { return p >= 0 && p < kProvinceCount && ProvinceTable[p].terrain == 0; }
bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
bool IsAircraftClass(int32_t t) {
  return ValidType(t) && UnitTypeTable[t].unitClass >= 30 && UnitTypeTable[t].unitClass <= 49;
}
bool IsNavalType(int32_t t) {
  return ValidType(t) && UnitTypeTable[t].categoryCode >= 5 && UnitTypeTable[t].categoryCode <= 12;
}
// Callers read a cost of -10 or less as not reached by the search. The 0 given for an unknown
// class or a province out of range therefore counts as reachable at no cost, and ranges have to be
// checked before.
int32_t ClassCost(int32_t p, int32_t code) {
  if (p < 0 || p >= kProvinceCount) return 0;
  const ProvinceRecord& r = ProvinceTable[p];
  switch (code) {
    case kMoveFoot:
    case kMoveHorse:
    case kMoveMot:
    case kMoveMech:
      return TruncateCost(r.searchCostLand);
    case kMoveShip:
    case kMoveSub:
      return TruncateCost(r.searchCostSea);
    case kMoveAir:
      return TruncateCost(r.searchCostAir);
    default:
      return 0;
  }
}
int32_t FindLink(int32_t from, int32_t to) {
  if (from < 0 || from >= kProvinceCount) return -1;
  for (int32_t l = 0; l < kLinkCount; ++l)
    if (PathTable[from][l].distance > 0 && PathTable[from][l].province == to) return l;
  return -1;
}
bool AtWar(int32_t a, int32_t b) { return NationRelation(a, b) == 2; }
bool WorldMap() {
  return ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount && ScenarioTable[ScenarioIndex].mapScale == 2;
}

}  // namespace move_detail

using namespace move_detail;

namespace {

bool IsMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
bool IsNation(int32_t n) { return n >= 0 && n < kNationCount; }
bool IsShipClass(int32_t code) { return code == kMoveShip || code == kMoveSub; }
bool IsLandClass(int32_t code) {
  return code == kMoveFoot || code == kMoveHorse || code == kMoveMot || code == kMoveMech;
}
bool BattlePhase() { return PhaseCode >= 51 && PhaseCode <= 53; }
bool MovementPhase() { return PhaseCode == 8 || PhaseCode == 54; }
bool Allied(int32_t a, int32_t b) { return a == b || NationRelation(a, b) == 1; }

// Whether a direct link of that type suits the movement class.
bool DirectLinkSuits(int32_t linkType, int32_t unitType) {
  // Serves the one-step move and the last step into a goal. It is wider than PathLinkSuits, which
  // the provinces in between must pass: land classes may use sea-land and sea-port links here, but
  // only land links there.
  const UnitTypeRecord& t = UnitTypeTable[unitType];
  const int32_t code = t.movementCode;
  if (IsShipClass(code)) {
    if (linkType == kPathSea || linkType == kPathSeaPort) return true;
    return linkType == kPathSeaLand && (PhaseCode <= 6 || PhaseCode == 51) && t.categoryCode == 6;
  }
  if (IsLandClass(code)) return linkType == kPathLand || linkType == kPathSeaLand || linkType == kPathSeaPort;
  return code == kMoveAir;
}

// A link's controlling province lets the nation pass: held by it or an allied
// major, or a sea zone without a major holder (as the path search has it).
bool ControlLets(const PathRecord& link, int32_t nation) {
  const int32_t c = link.controlProv;
  // A link that names no valid controlling province is open to every nation.
  if (c < 0 || c >= kProvinceCount) return true;
  const int32_t holder = ProvinceTable[c].control;
  if (IsMajor(holder)) return Allied(holder, nation);
  return IsSeaZone(c);
}

// A link of the rebuilt path suits the class.
bool PathLinkSuits(int32_t linkType, int32_t code) {
  if (IsShipClass(code)) return linkType == kPathSea || linkType == kPathSeaPort;
  if (IsLandClass(code)) return linkType == kPathLand;
  return code == kMoveAir;
}

// Reads only the link table of `from`. Links are stored per province, so swapping the arguments
// asks a different table.
bool HasSuitableLink(int32_t from, int32_t to, int32_t code) {
  for (const PathRecord& l : PathTable[from])
    if (l.distance > 0 && l.province == to && PathLinkSuits(l.type, code)) return true;
  return false;
}

// The link into an unreached goal, open to the mover.
bool LinkIntoGoalOpen(int32_t from, int32_t goal, int32_t unitType, int32_t nation) {
  if (from < 0 || from >= kProvinceCount) return false;
  for (const PathRecord& l : PathTable[from])
    if (l.distance > 0 && l.province == goal && DirectLinkSuits(l.type, unitType) && ControlLets(l, nation))
      return true;
  return false;
}

// Keeps the entries before `index`. Cutting at 3 leaves the start and the first two steps.
void ClearPathFrom(int32_t index) {
  for (int32_t i = std::max(index, 0); i < kMovePathLength; ++i) MovePath[i] = -1;
}

bool ValidPlace(int32_t p, int32_t s, int32_t k) {
  return p >= 0 && p < kProvinceCount && s >= 0 && s < kSideCount && k >= 0 && k < kSlotCount;
}

// The model and the second object are objects of their own, so they are set on the plate again
// after it has been refitted or lowered.
void ReseatModels(const StackObjects& o) {
  if (o.model > 0) svc::PlaceMarkerOnObject(o.plate, o.model, 1, 1);
  if (o.second > 0) svc::PlaceMarkerOnObject(o.plate, o.second, 1, 1);
}

}  // namespace

// Works in three passes: the search writes costs and step numbers into ProvinceTable, the route is
// rebuilt backwards from the goal by those step numbers, and a forward walk cuts it where the
// stack's range or a closed province ends it. An invalid goal is handed back as it came, so the
// caller still has to test the result.
int32_t GetNextPathStep(int32_t start, int32_t goal, int32_t unitType, int32_t side, int32_t slot) {
  ClearPathFrom(0);
  if (start == goal || start < 0 || start >= kProvinceCount || goal < 0 || goal >= kProvinceCount) return goal;
  if (!ValidType(unitType) || side < 0 || side >= kSideCount || slot < 0 || slot >= kSlotCount) return -1;
  const UnitTypeRecord& type = UnitTypeTable[unitType];
  const int32_t nation = UnitSlotTable[start][side][slot].nation;
  const int32_t code = type.movementCode;

  int32_t range = type.movementPoints;
  const int32_t startHolder = ProvinceTable[start].control;
  const int32_t goalHolder = ProvinceTable[goal].control;
  // Strike range replaces movement points only when the holders of both provinces are majors at
  // war with each other. The holders decide this, not the nation of the stack.
  if ((PhaseCode <= 7 || BattlePhase()) && IsMajor(startHolder) && IsMajor(goalHolder) &&
      NationRelation(startHolder, goalHolder) == 2)
    range = type.strikeRange;

  bool direct = false;
  for (const PathRecord& l : PathTable[start])
    if (l.distance > 0 && l.province == goal && DirectLinkSuits(l.type, unitType) && ControlLets(l, nation)) {
      direct = true;
      break;
    }

  int32_t result = 0, steps = 0;
  if (direct) {
    result = FindProvincePath(start, goal, 1, nation, type.movementTyp, 1, 1);
    steps = 1;
  } else {
    result = FindProvincePath(start, goal, 30, nation, type.movementTyp, 1, 1);
    steps = LastPathSteps;
  }
  MovePathSteps = steps;
  if (result <= -10) return -1;

  // The goal's index in MovePath: 4 steps put it at index 4 and leave 1 to 3 to be filled. A goal
  // without a usable direct link sits at 2 or higher, so at least one province in between must be
  // found.
  int32_t k = std::clamp(steps, 1, kMovePathLength - 1);
  if (!direct) k = std::max(k, 2);
  MovePath[0] = start;
  MovePath[k] = goal;
  MovePathIndex = 1;

  if (direct) {
    // A direct move is all or nothing, as there is no province before the goal to stop in.
    const int32_t c = ClassCost(goal, code);
    return c > -10 && c <= range ? goal : -1;
  }

  // The path backwards from the goal, one province a step.
  for (int32_t e = k - 1; e >= 1; --e) {
    int32_t found = -1;
    const int32_t next = MovePath[e + 1];
    // Takes the lowest-numbered province whose step number is e and which links to the one after
    // it. With the goal at index 3, index 2 needs step number 2 and a link to the goal, and index
    // 1 needs step number 1 and a link to the start.
    for (int32_t j = 0; j < kProvinceCount && next >= 0; ++j) {
      if (!OnMap(j) || j == start || j == goal) continue;
      const ProvinceRecord& r = ProvinceTable[j];
      if (r.searchSteps != e || ClassCost(j, code) <= -10) continue;
      if (!HasSuitableLink(j, next, code)) continue;
      // The first province must also link back to the start; this is looked up in j's own table.
      if (e == 1 && !HasSuitableLink(j, start, code)) continue;
      if (IsShipClass(code) && !IsSeaZone(j)) continue;
      if (IsLandClass(code) && IsSeaZone(j)) continue;
      // Ground in between must be unheld, the stack's own, allied, or held by a nation with the
      // same non-zero side membership. Aircraft skip this test and sea zones are exempt from it.
      if (code != kMoveAir && !IsSeaZone(j) && IsNation(r.control) && r.control != nation &&
          NationRelation(nation, r.control) != 1 &&
          !(IsNation(nation) && SideTable[nation].member != 0 && SideTable[r.control].member == SideTable[nation].member))
        continue;
      found = j;
      break;
    }
    if (found < 0) {
      // One gap empties the route. The entry at e is now -1, so the next lower step has no
      // province to link to, finds nothing and clears further, until only the start is left and
      // the result is -1.
      ClearPathFrom(e);
      continue;
    }
    MovePath[e] = found;
  }

  // Forward: the last province the stack reaches now.
  int32_t reached = -1;
  for (int32_t i = 1; i < kMovePathLength; ++i) {
    const int32_t p = MovePath[i];
    if (p < 0 || p >= kProvinceCount) break;
    const int32_t c = ClassCost(p, code);
    // Costs are totals from the start: with a range of 3 and costs 1, 2 and 4 the walk stops at
    // the third province, clears it and what follows, and returns the second.
    bool stop = c > range;
    // An unreached goal: only over an open link from the province before.
    if (!stop && c <= -10) stop = !(p == goal && LinkIntoGoalOpen(MovePath[i - 1], goal, unitType, nation));
    if (!stop && PhaseCode == 54 && code != kMoveAir && !IsSeaZone(p)) {
      const int32_t holder = ProvinceTable[p].control;
      stop = IsNation(holder) && !Allied(holder, nation);
    }
    if (stop) {
      ClearPathFrom(i);
      break;
    }
    reached = p;
  }

  // In the battle phases a part of the way is worth nothing: either the goal is reached or the
  // move is refused.
  if (BattlePhase() && reached != goal) return -1;
  // Aircraft may not end short of their goal over a sea zone.
  if (IsAircraftClass(unitType) && reached != goal && IsSeaZone(reached)) return -1;
  return reached;
}

int32_t GetPathStepBack(int32_t unitType, int32_t province, int32_t n) {
  if (!ValidType(unitType) || province < 0 || province >= kProvinceCount) return -1;
  // The province's cost serves as its index in the route: cost 4 and n 1 give MovePath[3]. Index
  // 0, the start, gives -1, so falling back to the start is a refusal. The 64-bit difference
  // cannot overflow.
  const int64_t index = static_cast<int64_t>(ClassCost(province, UnitTypeTable[unitType].movementCode)) - n;
  if (index <= 0 || index >= kMovePathLength) return -1;
  const int32_t p = MovePath[index];
  return OnMap(p) ? p : -1;
}

uint8_t MoveStackAlongPath(int32_t a, int32_t P, int32_t s, int32_t k, int32_t n, int32_t T, int32_t cs, int32_t ck,
                           uint8_t record, uint8_t keep) {
  // Peers replay moves with their own values: every place is checked first.
  if (!ValidPlace(P, s, k) || T < 0 || T >= kProvinceCount) return 0;
  if ((cs != -1 && (cs < 0 || cs >= kSideCount)) || (ck != -1 && (ck < 0 || ck >= kSlotCount))) return 0;
  if (record && !IsMajor(a)) return 0;
  UnitSlot& u = UnitSlotTable[P][s][k];
  const int32_t unitType = u.unitType;
  // The stack's own nation pays the oil and decides who is hostile; `a` only selects the order
  // table that receives the row.
  const int32_t m = u.nation;
  if (!ValidType(unitType) || !IsNation(m) || u.numbers <= 0) return 0;
  const UnitTypeRecord& type = UnitTypeTable[unitType];
  SelectionStateRecord& sel = SelectionState;

  // 1. Readiness.
  if (!u.active) return 0;
  // A stack not free for orders is held back in phases up to 7, and in the battle phases unless
  // one of the listed states applies. In other phases it may go on.
  if (!u.freeForOrders) {
    if (PhaseCode <= 7) return 0;
    if (BattlePhase() && !(OrderExecutionState.BattleSubState == 3 || OrderExecutionState.withdrawalPending ||
                           EventStep == 1 || EventStep == 2))
      return 0;
  }
  // 2. Units able to move, and the objects.
  n = std::min(n, u.freeNumbers);
  // A count above the free units is cut, not refused: 8 asked with 5 free moves 5, and oil,
  // objects and order row all use the 5.
  if (n <= 0) return 0;
  if (u.markerObject <= 0 || !ObjectExist(u.markerObject) || u.unitObject <= 0 || !ObjectExist(u.unitObject))
    return 0;

  // 3. Path.
  MoveLinkIndex = 0;
  MoveWaypointIndex = 0;
  // From here T is the province this move ends in, which may lie short of the target asked for.
  // All later tests are made on it.
  T = GetNextPathStep(P, T, unitType, s, k);
  if (!OnMap(T)) return 0;

  // 4. An aircraft on a carrier that is no CV moves one step only.
  const bool carried = u.carriedBy >= 0 && u.carriedBy < kSlotCount;
  if (carried && MovePathSteps > 1 && IsAircraftClass(unitType)) {
    const UnitSlot& carrier = UnitSlotTable[P][s][u.carriedBy];
    // The aircraft type needs its own carrier flag as well. If either condition fails the whole
    // move is refused; it is not shortened to one step.
    if (!(ValidType(carrier.unitType) && UnitTypeTable[carrier.unitType].unitClass == 50 && type.carrier)) return 0;
  }

  // 5. A move of the movement phases never ends in a hostile province.
  if (MovementPhase()) {
    for (int32_t l = 1;; ++l) {
      if (l > type.movementPoints) return 0;
      const int32_t holder = ProvinceTable[T].control;
      // Only a major's hold can be hostile. At sea it takes war, on land anything but an alliance,
      // so a neutral major's sea zone may be entered but not its land.
      const bool hostile = IsMajor(holder) && holder != m &&
                           (IsSeaZone(T) ? NationRelation(holder, m) == 2 : NationRelation(holder, m) != 1);
      if (!hostile) break;
      T = GetPathStepBack(unitType, T, l);
      if (T < 0) return 0;
    }
  }

  // 6. Harbour and city of a land target.
  const bool naval = IsNavalType(unitType);
  bool harbour = false;
  if (!IsSeaZone(T)) {
    bool badge = false;
    for (int32_t c : ProvinceCityTable[T]) {
      if (c < 0 || c >= kCityCount) continue;
      if (CityTable[c].badgeObject > 0) badge = true;
      const CityBuildingRecord& b = CityBuildingTable[c];
      if (b.kind == 4 && b.buildingObject > 0 && b.size > 0) {
        harbour = true;
        break;
      }
    }
    // Goes with the sea-land links that DirectLinkSuits opens to the same category in the same
    // phases. Without it the naval test below would turn such an attack away for want of a
    // harbour.
    if (type.categoryCode == 6 && (PhaseCode <= 6 || PhaseCode == 51) && AtWar(m, ProvinceTable[T].control))
      harbour = true;
    if (naval && !harbour) return 0;
    if (!badge) return 0;
  }

  // 7. Carrier.
  sel.stackProvince = sel.stackSide = sel.stackSlot = -1;
  const bool namedPlace = cs >= 0 && ck >= 0;
  bool needCarrier = false;
  if ((MovementPhase() || OrderExecutionState.BattleSubState == 3 || OrderExecutionState.BattleSubState == 4) &&
      !naval) {
    // Anything that is not naval, aircraft included, needs a carrier to end at sea. In a harbour
    // it boards only when the caller names a slot whose type has transport capacity and differs
    // from its own.
    if (IsSeaZone(T)) {
      needCarrier = true;
    } else if (harbour && namedPlace) {
      const int32_t ct = UnitSlotTable[T][cs][ck].unitType;
      needCarrier = ValidType(ct) && ct != unitType && UnitTypeTable[ct].tspCapacity > 0;
    }
  }
  if (needCarrier) {
    if (MovePathSteps > 1 && !harbour && namedPlace) {
      const int32_t ct = UnitSlotTable[T][cs][ck].unitType;
      if (!(type.carrier && ValidType(ct) && UnitTypeTable[ct].categoryCode == 5)) return 0;
    }
    if (!FindCarrierForStack(P, s, k, n, T, cs, ck)) return 0;
    // The place found is read before the limit check below, which returns its own results in the
    // same scratch words.
    if (cs < 0 || ck < 0) {
      cs = SharedScratch.words[1];
      ck = SharedScratch.words[2];
    }
    sel.stackProvince = T;
    sel.stackSide = cs;
    sel.stackSlot = ck;
  } else if (T == P && !(carried && !IsSeaZone(P))) {
    // Without boarding, a move that ends where it began passes only for cargo in a land province,
    // and step 8 then lets it through only when part of the stack goes.
    return 0;
  }

  // 8. Place.
  int32_t destSide = -1, destSlot = -1;
  float end[3] = {0.0f, 0.0f, 0.0f};
  bool limitOk = true;
  auto checkLimit = [&](int32_t target) {
    // Needs sel.stackSlot from step 7. The place found is also kept in the three dialog fields,
    // from which step 22 fills the destination of the order row.
    limitOk = CheckUnitLimit(P, s, k, n, target, sel.stackSlot) != 0;
    destSide = SharedScratch.words[0];
    destSlot = SharedScratch.words[1];
    sel.dialogProvince = target;
    sel.dialogCity = destSide;
    sel.dialogBuilding = destSlot;
    for (int i = 0; i < 3; ++i) end[i] = SharedScratch.position[i];
  };
  if (T != P) {
    checkLimit(T);
  } else if (n < u.numbers) {
    checkLimit(P);
  } else {
    sel.dialogProvince = P;
    sel.dialogCity = s;
    sel.dialogBuilding = k;
    end[0] = ObjectPositionX(u.markerObject);
    end[1] = ObjectPositionY(u.markerObject);
    end[2] = ObjectPositionZ(u.markerObject);
    // The whole stack staying in its province keeps its slot, so only boarding a carrier makes
    // this a move.
    limitOk = needCarrier;
  }
  if (T == P && needCarrier && ck >= 0) {
    const int32_t carrierPlate = UnitSlotTable[P][s][ck].markerObject;
    if (carrierPlate > 0 && ObjectExist(carrierPlate)) {
      end[0] = ObjectPositionX(carrierPlate);
      end[1] = ObjectPositionY(carrierPlate);
      end[2] = ObjectPositionZ(carrierPlate);
    }
  }
  // Where the limit check names no place, the carrier's place is used. Both values index the slot
  // table further down, so the range test has to follow.
  if (destSlot < 0) destSlot = ck;
  if (destSide < 0) destSide = cs;
  if (!limitOk || destSide < 0 || destSide >= kSideCount || destSlot < 0 || destSlot >= kSlotCount) return 0;

  // 9. A free move row.
  MoveOrder* row = nullptr;
  // Searched before the oil is paid because a full table refuses the move. The row counts as free
  // until step 22 gives it an order number.
  if (record) {
    for (MoveOrder& r : NationOrderTable[a].moves)
      if (r.orderNumber <= 0) {
        row = &r;
        break;
      }
    if (!row) return 0;
  }

  // 10. Oil, paid only after every test has passed.
  int64_t oilCost = 0;
  if (MovePathSteps > 0 && type.fuelusage > 0) {
    // The step count covers the whole route to the target, which can be longer than this move, so
    // it is capped: 6 steps with 4 movement points pay for 4. At fuel usage 2, 5 units then cost
    // 40. A stock of exactly that amount is enough, and no refusal follows the payment.
    MovePathSteps = std::min(MovePathSteps, type.movementPoints);
    oilCost = static_cast<int64_t>(type.fuelusage) * MovePathSteps * n;
    if (oilCost > StockTable[m].oil) {
      if (PhaseCode < 50) svc::ShowStatusBox(1);
      return 0;
    }
    StockTable[m].oil -= static_cast<int32_t>(oilCost);
    svc::BuildPhaseTitleText();
  }

  // 11. The last fleet leaving a sea zone gives it up.
  if (naval && s == 0 && IsSeaZone(P) && OnMap(P) && ProvinceTable[P].control == m) {
    bool others = false;
    for (int32_t j = 0; j < kSlotCount; ++j) {
      const UnitSlot& o = UnitSlotTable[P][0][j];
      if (j != k && IsNavalType(o.unitType) && o.markerObject > 0 && o.numbers > 0) others = true;
    }
    if (!others) {
      ProvinceTable[P].control = -1;
      if (ObjectExist(ProvinceTable[P].markerObject)) svc::TextureObject(ProvinceTable[P].markerObject, 49);
    }
  }

  // 12.
  sel.dialogAmount = n;
  sel.selectedNation = m;
  sel.animationState = 1;
  sel.airLanding = 0;
  sel.carrierLowered = 0;

  // 13. Moving objects.
  StackObjects moving;
  // A part that leaves gets new objects at the old plate's position. With 3 of 8 units moving, the
  // new plate is fitted for 3 and the old one for 5, while the record still says 8.
  if (n < u.numbers) {
    moving = svc::PlaceUnitObjects(T, destSide, destSlot, m, n, unitType, ObjectPositionX(u.markerObject),
                                   ObjectPositionY(u.markerObject), ObjectPositionZ(u.markerObject), 1.0f, 0, {});
    if (type.movementCode == kMoveAir) {
      svc::FitUnitObjectOnMap(m, n, moving.plate, unitType, moving.model, moving.second, T, destSide, u.carriedBy);
      ReseatModels(moving);
    }
    svc::FitUnitObjectOnMap(m, u.numbers - n, u.markerObject, unitType, u.unitObject, u.secondMarkerObject, P, s,
                            u.carriedBy);
    ReseatModels({u.markerObject, u.unitObject, u.secondMarkerObject});
    // Once the last free units leave in phase 8, the rest is dimmed and made inactive, which the
    // readiness test at the top turns into a refusal of further moves.
    if (PhaseCode == 8 && u.freeNumbers - n <= 0) {
      svc::DimUnitSlotObjects(P, s, k, 1);
      u.active = 0;
    }
  } else {
    moving = {u.markerObject, u.unitObject, u.secondMarkerObject};
    svc::FitUnitObjectOnMap(m, u.numbers, moving.plate, unitType, moving.model, moving.second, T, destSide,
                            u.carriedBy);
    ReseatModels(moving);
  }
  if (moving.plate <= 0 || !ObjectExist(moving.plate)) {
    // Without objects for the moving part the move cannot be shown; it ends at once on arrival.
    moving = {u.markerObject, u.unitObject, u.secondMarkerObject};
  }
  sel.moveMarkerObject = moving.plate;
  sel.moveValueA = moving.model;
  sel.moveValueB = moving.second;

  // 14. An aircraft attacking flies low.
  const int32_t targetHolder = ProvinceTable[T].control;
  if (IsAircraftClass(unitType) && AtWar(m, targetHolder)) {
    MoveObjectDown(moving.plate, 50.0f);
    ReseatModels(moving);
  }

  // 15.
  sel.dialogLoad = P;
  // The dialog fields carry the two ends of the move: dialogLoad, dialogExtra and dialogUnits hold
  // the old province, side and slot, while dialogProvince, dialogCity and dialogBuilding hold the
  // new ones from step 8.
  sel.dialogExtra = s;
  sel.dialogUnits = k;
  sel.dialogUnitType = unitType;
  sel.moveKeepsTarget = keep;

  // 16. End point.
  const UnitSlot& dest = UnitSlotTable[T][destSide][destSlot];
  // An occupied slot in another province keeps the end point of the limit check, unless the stack
  // boards a carrier. In the other cases the point is worked out by trying the plate there.
  if ((dest.markerObject <= 0 && dest.numbers <= 0) || T == P || needCarrier) {
    const float bx = ObjectPositionX(moving.plate), by = ObjectPositionY(moving.plate),
                bz = ObjectPositionZ(moving.plate);
    PositionObject(moving.plate, end[0], end[1], end[2]);
    PlaceUnitObject(moving.plate, end[0], end[1], end[2], T, unitType, n, m);
    // The plate goes back to where it stood, since the distance and the facing below are measured
    // from its position.
    PositionObject(moving.plate, bx, by, bz);
    for (int i = 0; i < 3; ++i) end[i] = SharedScratch.position[i];
  }
  for (int i = 0; i < 3; ++i) sel.moveEnd[i] = end[i];

  // 17. First way point.
  MoveWaypointIndex = 0;
  MoveLinkIndex = -1;
  float f = 1.0f;
  float w[3] = {end[0], end[1], end[2]};
  const int32_t first = MovePath[1];
  if (OnMap(first) && T != P) {
    if (type.movementCode != kMoveAir) {
      const int32_t link = FindLink(P, first);
      // 3 stands until a usable way point turns up. A way point with neither x nor z above 0
      // counts as unset and is skipped.
      MoveWaypointIndex = 3;
      if (link >= 0) {
        for (int32_t wp = 0; wp < 3; ++wp) {
          const WayPoint& p = PathTable[P][link].wayPoints[wp];
          if (p.x > 0.0f || p.z > 0.0f) {
            // The higher of ground and water level is taken, so that the point never lies below
            // the water.
            w[0] = p.x;
            w[1] = std::max(svc::GroundHeight(p.x, p.z), svc::MapWaterLevel());
            w[2] = p.z;
            MoveWaypointIndex = wp;
            MoveLinkIndex = link;
            break;
          }
        }
      }
    }
    // Still equal to the end point means no way point was taken, as with aircraft, which skip
    // them. When more provinces follow, the first leg then heads for the marker of the next
    // province.
    if (w[0] == end[0] && w[1] == end[1] && w[2] == end[2] && first != T) {
      const int32_t o = ProvinceTable[first].markerObject;
      if (ObjectExist(o)) {
        w[0] = ObjectPositionX(o);
        w[1] = ObjectPositionY(o);
        w[2] = ObjectPositionZ(o);
      }
    }
    if (type.movementCode == kMoveAir) {
      const bool intoEnemy = first == T && AtWar(m, targetHolder);
      // The higher flight is for a last leg that leaves land in a movement phase without
      // attacking. A first leg straight into an enemy province gets no added height at all.
      if (first == T && !AtWar(m, targetHolder) && !IsSeaZone(P) && MovementPhase()) f = 1.5f;
      if (!intoEnemy) w[1] += f * AirFlightHeight;
    }
  } else {
    MoveWaypointIndex = 3;
  }

  // 18. Distance to the first way point; the world map takes the short way past its seam.
  const float px = ObjectPositionX(moving.plate), py = ObjectPositionY(moving.plate),
              pz = ObjectPositionZ(moving.plate);
  float d = svc::GetDistance3D(px, py, pz, w[0], w[1], w[2]);
  // Lengthens short hops most: a distance of 10 becomes 20, one of 100 becomes 101. The test for
  // above 0 guards the division, and the floor of 1 below keeps the leg length from being 0.
  if (f != 1.0f && d > 0.0f) d += 100.0f / d;
  d = std::max(d, 1.0f);
  const float width = svc::MapTerrainWidth();
  if (WorldMap() && width > 0.0f && d > 0.4f * width) {
    const bool endAtWaypoint = sel.moveEnd[0] == w[0];
    // On a map 1000 wide, a plate at x 950 heading for x 50 is given x 1050, and the leg shrinks
    // from 900 to 100. An end point with the same x has to shift along, which is why the two are
    // compared before the change.
    w[0] += w[0] > width / 2.0f ? -width : width;
    if (endAtWaypoint) sel.moveEnd[0] = w[0];
    d = std::max(svc::GetDistance3D(px, py, pz, w[0], w[1], w[2]), 1.0f);
  }
  sel.dragX = w[0];
  sel.dragY = w[1];
  sel.dragZ = w[2];
  sel.animationValue = d;
  sel.moveLegLength = d;

  // 19. Facing.
  if (IsAircraftClass(unitType))
    PointObject(moving.plate, w[0], w[1], w[2]);
  else
    PointObject(moving.plate, w[0], py, w[2]);
  // The angles are read before a naval plate is turned by 90 degrees, so the model and the second
  // object keep the plain heading and only the plate is turned.
  const float ax = ObjectAngleX(moving.plate), ay = ObjectAngleY(moving.plate), az = ObjectAngleZ(moving.plate);
  if (moving.model > 0 && ObjectExist(moving.model)) RotateObject(moving.model, ax, ay, az);
  if (moving.second > 0 && ObjectExist(moving.second)) RotateObject(moving.second, ax, ay, az);
  if (naval) TurnObjectLeft(moving.plate, 90.0f);

  // 20. Sound and looks.
  int32_t sound = 0;
  if (type.model >= 0 && type.model < kModelCount) sound = ModelTable[type.model].soundMove;
  // The type's own movement sound is the fallback when its model names none or that sound is not
  // loaded.
  if (sound < 1 || !svc::SoundLoaded(sound)) sound = GetMovementSoundNumber(unitType);
  svc::PlayObjectSound(moving.model, sound, n, 1);
  if (moving.model > 0 && ObjectExist(moving.model)) ShowObject(moving.model);
  if (moving.second > 0 && ObjectExist(moving.second)) HideObject(moving.second);
  u.marked = 0;
  sel.subDiving = 1;

  // 21. Camera.
  if (PhaseCode < 50) svc::MapCameraView(SavedCameraView.position, SavedCameraView.angles);
  CameraFollowObject = moving.model;
  svc::ViewObjectForPhase(MapCameraId, moving.model);

  // 22. The move row.
  if (row) {
    // Rows of phases 1 to 7 are written as done at once and always name side 1 as the destination
    // side, whatever side the limit check found.
    const bool attackPhase = PhaseCode >= 1 && PhaseCode <= 7;
    row->fromProvince = P;
    row->fromSide = s;
    row->fromSlot = k;
    row->fromCarrierSlot = u.carriedBy;
    row->toProvince = sel.dialogProvince;
    row->toSide = attackPhase ? 1 : sel.dialogCity;
    row->toSlot = sel.dialogBuilding;
    row->toCarrierSlot = sel.stackSlot;
    row->count = n;
    row->costOil = static_cast<int32_t>(oilCost);
    row->moveDone = attackPhase ? 1 : 0;
    row->keepTarget = 0;
    // The number also marks the row as taken, because the search in step 9 treats 0 or less as
    // free.
    row->orderNumber = ++OrderCounter;
    row->phase = PhaseCode;
    if (attackPhase && carried) {
      UnitSlot& carrier = UnitSlotTable[P][s][u.carriedBy];
      // The carrier's load falls at the start of the move: a load of 10 less 3 units of weight 2
      // leaves 4, and never less than 0. carrierLowered, reset in step 12, records that this has
      // been done.
      const int64_t load = static_cast<int64_t>(carrier.loadUsed) - static_cast<int64_t>(n) * type.tspWeight;
      carrier.loadUsed = static_cast<int32_t>(std::max<int64_t>(load, 0));
      sel.carrierLowered = 1;
    }
  }

  // 23.
  if (PhaseCode == 8) PanelProvince = -1;
  return 1;
}

}  // namespace game::units
