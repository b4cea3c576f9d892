/*
 * Plans the moves of a computer nation's stacks: marches toward standing targets, transports,
 * loading for targets across the sea, escorts, carrier aircraft and sea zones. Planners pick a
 * stack and a destination, write the order with AddPlannedMove and only then book the units in the
 * slot's freeNumbers, targetNumbers and targetProv, so that later planners leave them alone.
 * ContinueStandingTargets picks up targets that were booked earlier. FoundTransport,
 * EscortStrength, the active marks of the units and the sea search costs are shared results that
 * the next search overwrites, so they must be read or copied at once.
 */
#include "game/ai/moves.h"

#include <algorithm>
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/choices_common.h"
#include "game/ai/objectives.h"
#include "game/data/orders.h"
#include "game/units/path_search.h"
#include "game/units/stack_movement.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

using namespace game::data;
using namespace rules;

// Place of the stack found by the last FindTransportFor; the function itself returns only the
// room.
TransportFound FoundTransport;
// Strength of the ships ordered by the last SendShipsOfCategory, which resets it on entry. Add it
// up after each call, as SendEscorts does.
int32_t EscortStrength = 0;
int32_t LoadedStrengthNear = 0;

namespace {

// Link types; type 2 (air only) carries no land or sea move.
constexpr int32_t kLinkLand = 1, kLinkSeaLand = 3, kLinkSeaPort = 4, kLinkLandAlt = 5;

bool Coastal(const PathRecord& l) { return l.distance > 0 && (l.type == kLinkSeaLand || l.type == kLinkSeaPort); }
bool LandLink(const PathRecord& l) { return l.type == kLinkLand || l.type == kLinkLandAlt; }

// The nation and the computer majors allied with it, the nation first.
int32_t ComputerAllies(int32_t n, int32_t out[kMajorCount]) {
  // The list cannot overflow: n takes one place and is skipped in the loop, which leaves at most
  // kMajorCount entries.
  int32_t count = 0;
  out[count++] = n;
  for (int32_t m = 0; m < kMajorCount; ++m)
    if (m != n && IsComputer(m) && AlliedMajor(m, n)) out[count++] = m;
  return count;
}

// The next step of a stack toward a goal, or -1 when there is none (or it would stay).
int32_t NextStep(int32_t p, int32_t s, int32_t k, int32_t goal) {
  if (!ValidProvince(goal)) return -1;
  const int32_t next = game::units::GetNextPathStep(p, goal, UnitSlotTable[p][s][k].unitType, s, k);
  return ValidProvince(next) && next != p ? next : -1;
}

// Sea reach values of a ship flood from a province: the truncated cost, or -1 unreached.
void SeaReach(int32_t from, int32_t range, int32_t nation, int32_t reach[kProvinceCount]) {
  // Without a goal (-1) the search spreads over the whole range and leaves its costs in
  // ProvinceTable. They are copied out so that the caller keeps them when another flood refills
  // the table.
  game::units::FindProvincePath(from, -1, range, nation, "Ship", 0, 0);
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const float cost = ProvinceTable[p].searchCostSea;
    reach[p] = cost < -10.0f ? -1 : game::units::TruncateCost(cost);
  }
}

// A stack may be used when it has no target, is reserved for this very objective, or is already
// bound for the target. An objective of -1 matches no reservation.
bool TargetIsFree(const UnitSlot& u, int32_t objective, int32_t target) {
  return u.targetProv == -1 || (objective >= 0 && objective < kSupplyCenterCount &&
                                u.targetProv == kObjectiveReserve + objective) ||
         u.targetProv == target;
}

bool BaseWithTarget(int32_t n, int32_t p) {
  if (!ValidMajor(n)) return false;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k)
    if (ObjectiveBase(n, k) == p && ValidProvince(ObjectiveTarget(n, k))) return true;
  return false;
}

}  // namespace

// Fills the first unused entry of the nation's move table and returns false when the arguments are
// out of range or the table is full. It does not touch the stack: the caller lowers freeNumbers,
// and only after a true result, or units would be lost to planning without an order.
bool AddPlannedMove(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                    int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne) {
  if (!ValidMajor(nation) || !ValidProvince(from) || side < 0 || side >= kSideCount || slot < 0 ||
      slot >= kSlotCount)
    return false;
  for (MoveOrder& m : NationOrderTable[nation].moves) {
    // An orderNumber above 0 marks an entry as taken, which is why both values written below are
    // positive.
    if (m.orderNumber > 0) continue;
    m = MoveOrder{};
    m.fromProvince = from;
    m.fromSide = side;
    m.fromSlot = slot;
    m.fromCarrierSlot = carrierSlot;
    m.toProvince = target;
    m.toSide = attack == 1 ? 1 : 0;
    m.toSlot = -1;
    m.toCarrierSlot = boardSlot;
    m.count = count;
    // The two flags are stored under other names: attack in moveDone, march in keepTarget.
    m.moveDone = static_cast<uint8_t>(attack);
    m.keepTarget = static_cast<uint8_t>(march);
    m.orderNumber = seaborne ? 2 : 1;
    return true;
  }
  return false;
}

// ---- Marches toward standing targets ------------------------------------------

namespace {

// The stack has arrived: its target is cleared and, if it was aboard, its weight is taken off the
// carrier. Three units of weight 2 give back 6; without this the carrier would go on looking
// partly full to FindTransportFor.
void UnloadAtTarget(int32_t p, int32_t s, UnitSlot& u) {
  u.targetNumbers = 0;
  u.targetProv = -1;
  if (u.carriedBy >= 0 && u.carriedBy < kSlotCount) {
    UnitSlot& carrier = UnitSlotTable[p][s][u.carriedBy];
    carrier.loadUsed -= u.numbers * TypeOf(u).tspWeight;
    u.carriedBy = -1;
  }
}

void DropTarget(UnitSlot& u) {
  u.targetProv = -1;
  u.targetNumbers = 0;
}

// The first stack the transport carries whose target is a land province that
// is not at war with n and lies within the transport's reach: the war comes first.
void WarForCarriedTarget(int32_t n, int32_t p, int32_t s, int32_t k) {
  const UnitTypeRecord& type = TypeOf(UnitSlotTable[p][s][k]);
  for (int32_t j = 0; j < kSlotCount; ++j) {
    const UnitSlot& c = UnitSlotTable[p][s][j];
    if (j == k || !Counts(c) || c.carriedBy != k) continue;
    const int32_t t = c.targetProv;
    if (!IsLand(t)) continue;
    const int32_t holder = Holder(t);
    if (ValidMajor(holder) && WarMajor(holder, n)) continue;
    // The search may run one step past the movement points, but only a path of 1 up to the
    // movement points itself counts as within reach.
    const int32_t length = game::units::FindProvincePath(p, t, type.movementPoints + 1, n, type.movementTyp, 0, 1);
    if (length >= 1 && length <= type.movementPoints) {
      svc::WarBeforeAttack(t, p, n);
      // One declaration is enough for a call; other stacks aboard are not looked at.
      return;
    }
  }
}

// Decides what a stack with a standing target does now. The tests run in a fixed order: arrival,
// landing codes, targets off the map, cargo waiting for its carrier, transports, enemy targets,
// and last the peaceful march. Later steps rely on the earlier ones, for instance on t being a
// real province on the map.
void ContinueStack(int32_t n, int32_t p, int32_t s, int32_t k) {
  UnitSlot& u = UnitSlotTable[p][s][k];
  if (u.targetProv == p) {
    UnloadAtTarget(p, s, u);
    return;
  }
  // Values above 159 are codes and not provinces, so they must be resolved before they index a
  // table. The resolved province can be the one the stack stands in, hence the second arrival
  // test.
  if (u.targetProv > 159) {
    if (svc::ScenarioPlanState() == 1) return;
    u.targetProv = ResolveLandingCode(u.targetProv, u.unitType);
    if (u.targetProv > 159) return;  // still a code: it waits
    if (u.targetProv == p) {
      UnloadAtTarget(p, s, u);
      return;
    }
  }
  const int32_t t = u.targetProv;
  if (!OnMap(t)) {
    DropTarget(u);
    return;
  }
  const UnitTypeRecord& type = TypeOf(u);
  const bool loaded = u.carriedBy >= 0 && u.carriedBy < kSlotCount;
  if (loaded) {
    const UnitSlot& carrier = UnitSlotTable[p][s][u.carriedBy];
    if (!ValidType(carrier.unitType)) return;
    const UnitTypeRecord& ct = UnitTypeTable[carrier.unitType];
    // Cargo acts only when its carrier is at most one step from the carrier's own target; no path
    // or a longer one leaves the cargo waiting with its target kept.
    const int32_t steps =
        game::units::FindProvincePath(p, carrier.targetProv, ct.movementPoints, n, ct.movementTyp, 0, 1);
    if (steps < 0 || steps > 1) return;  // the carrier is still on its way
  }
  const int32_t count = u.targetNumbers;
  // A transport goes one step at a time and keeps its final target. With no next step the order
  // names the target itself, and no escort is called. The war for its cargo is looked into only
  // once the move is in the table.
  if (type.categoryCode == kCategoryTransport) {
    const int32_t next = NextStep(p, s, k, t);
    if (!AddPlannedMove(n, p, s, k, count, next >= 0 ? next : t, 0, 1, u.carriedBy, -1, 0)) return;
    if (next >= 0) EscortMove(n, p, next, count, 0, -1);
    WarForCarriedTarget(n, p, s, k);
    u.freeNumbers -= count;
    return;
  }
  const int32_t holder = Holder(t);
  const bool allied = AlliedMajor(holder, n);
  // Nobody and a minor count as not at war.
  const bool atWar = ValidMajor(holder) && WarMajor(holder, n);
  if (atWar) {
    if (!AtScenarioStartDate()) {
      DropTarget(u);
      return;
    }
    // A stack attacking from aboard is marked seaborne and so gets order number 2 instead of 1.
    if (AddPlannedMove(n, p, s, k, count, t, 1, 0, u.carriedBy, -1, loaded ? 1 : 0)) u.freeNumbers -= count;
    return;
  }
  if (loaded && !allied) return;  // on board until the target is a friend's or an enemy's
  const int32_t cls = type.unitClass;
  // Aircraft, ships and stacks aboard need no path test here. A land stack must find a way of 1 to
  // 12, otherwise its target is dropped and it is free for other plans.
  bool marches = IsAircraftClass(cls) || IsShipClass(cls) || loaded;
  if (!marches) {
    const int32_t length = game::units::FindProvincePath(p, t, 12, n, type.movementTyp, 0, 1);
    marches = length >= 1 && length <= 12;
  }
  if (!marches) {
    DropTarget(u);
    return;
  }
  if (AddPlannedMove(n, p, s, k, count, t, 0, 1, u.carriedBy, -1, 0)) u.freeNumbers -= count;
}

}  // namespace

// Goes through both the stacks at home and those on the other side. A stack that MoveUnitsToTarget
// merely reserved has a targetProv but no targetNumbers, and is left out.
void ContinueStandingTargets(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[p][s][k];
        if (u.nation != n || !Counts(u) || u.targetProv < 0 || u.targetNumbers < 1) continue;
        ContinueStack(n, p, s, k);
      }
}

// ---- Ports and transports ---------------------------------------------------------

int32_t ChooseEmbarkPort(int32_t n, int32_t p) {
  if (!ValidProvince(p)) return -1;
  // The province itself serves when a friend holds it, it has a sea-port link and one of its slots
  // on side 0 is empty. Otherwise a coastal neighbour is drawn.
  if (AlliedMajor(Holder(p), n)) {
    bool port = false;
    for (const PathRecord& l : PathTable[p])
      if (l.distance > 0 && l.type == kLinkSeaPort) port = true;
    bool emptySlot = false;
    for (const UnitSlot& u : UnitSlotTable[p][0])
      if (u.numbers <= 0) emptySlot = true;
    if (port && emptySlot) return p;
  }
  int32_t candidates[kLinkCount];
  int32_t weights[kLinkCount];
  int32_t count = 0;
  int64_t sum = 0;
  for (const PathRecord& l : PathTable[p]) {
    if (!Coastal(l) || !ValidProvince(l.province)) continue;
    const int32_t holder = Holder(l.province);
    if (ValidMajor(holder) && AtWarEither(holder, n)) continue;
    int32_t rank = 0;
    for (int32_t r = 0; r < kProvinceCount; ++r)
      if (svc::DefenceRank(r) == l.province) {
        rank = r;
        break;
      }
    candidates[count] = l.province;
    // The nearer a neighbour stands to the head of the defence list, the heavier it weighs: rank 0
    // gets kProvinceCount, rank 10 gets ten less.
    weights[count] = kProvinceCount - rank;
    sum += weights[count];
    ++count;
  }
  if (sum <= 0) return -1;
  // Weighted draw over running sums. With weights 3 and 2 the draw runs from 0 to 6: 0 to 3 take
  // the first, 4 and 5 the second, and 6 takes none. Callers must therefore expect -1 even where
  // ports exist, and asking again can give another answer.
  const int32_t r = RandomInteger(static_cast<int32_t>(sum + 1));
  int64_t running = 0;
  for (int32_t i = 0; i < count; ++i) {
    running += weights[i];
    if (running >= r) return candidates[i];
  }
  return -1;  // a draw past the total picks no port
}

// Looks in the province and its coastal neighbours for the friendly computer stack with the most
// room, and returns that room, or 0 when there is none. The place goes to FoundTransport, which is
// reset first so that a failed search does not leave an older find behind. On equal room the
// earlier place wins, and the province itself comes first.
int32_t FindTransportFor(int32_t n, int32_t p, int32_t load, int32_t target, int32_t weight, int32_t objective) {
  FoundTransport = TransportFound{};
  if (!ValidProvince(p)) return 0;
  int32_t places[1 + kLinkCount];
  int32_t count = 0;
  places[count++] = p;
  for (const PathRecord& l : PathTable[p])
    if (Coastal(l) && ValidProvince(l.province)) places[count++] = l.province;
  int64_t best = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t q = places[i];
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[q][s][k];
        if (!Counts(u) || !IsComputer(u.nation) || !AlliedMajor(u.nation, n)) continue;
        const UnitTypeRecord& t = TypeOf(u);
        // One unit must fit into one transport; room spread over several ships does not help a
        // unit too heavy for each. Carriers are left to FillCarriers.
        if (t.tspCapacity <= 0 || t.tspCapacity < weight || t.categoryCode == kCategoryCarrier) continue;
        if (!TargetIsFree(u, objective, target)) continue;
        // Three transports of capacity 10 with 12 in use have room for 18. A room equal to the
        // load ends the search, as nothing fits better.
        const int64_t room = static_cast<int64_t>(t.tspCapacity) * u.numbers - u.loadUsed;
        if (room > best) {
          best = room;
          FoundTransport = TransportFound{q, s, k};
          if (room == load) return static_cast<int32_t>(room);
        }
      }
  }
  return static_cast<int32_t>(std::min<int64_t>(best, INT32_MAX));
}

// Sends all free units of the stack one step toward a port for province e and returns 1 once the
// order stands. It returns 0 with the stack unchanged when no port is drawn, no step leads on
// (also when it is already there) or the table is full, so callers can try the next place.
uint8_t SendTransportTo(int32_t n, int32_t e, int32_t p, int32_t side, int32_t slot) {
  if (!ValidProvince(p) || side < 0 || side >= kSideCount || slot < 0 || slot >= kSlotCount) return 0;
  UnitSlot& u = UnitSlotTable[p][side][slot];
  if (!Counts(u)) return 0;
  const int32_t port = ChooseEmbarkPort(n, e);
  if (port < 0) return 0;
  const int32_t next = NextStep(p, side, slot, port);
  if (next < 0) return 0;
  const int32_t count = u.freeNumbers;
  if (!AddPlannedMove(u.nation, p, side, slot, count, next, 0, 1, u.carriedBy, -1, 0)) return 0;
  // The port, not the next step, is booked as target, so that ContinueStandingTargets can carry
  // the voyage on.
  u.targetNumbers = count;
  u.targetProv = port;
  u.freeNumbers = 0;
  EscortMove(n, p, next, count, 0, -1);
  return 1;
}

// Calls one empty transport stack to a sea province beside h, for a load that is waiting there. It
// tries the nation first, then its computer allies, and for each goes outward ring by ring so that
// the nearest suitable stack comes. One order at most is written for the load.
void SendEmptyTransport(int32_t n, int32_t h, int32_t load, int32_t weight) {
  if (!ValidMajor(n) || !ValidProvince(h)) return;
  int32_t allies[kMajorCount];
  const int32_t allyCount = ComputerAllies(n, allies);
  for (const PathRecord& l : PathTable[h]) {
    if (!Coastal(l) || !ValidProvince(l.province)) continue;
    const int32_t holder = Holder(l.province);
    if (ValidMajor(holder) && AtWarEither(holder, n)) continue;
    // Over a sea-port link there is no embarkation point at sea: no next
    // step leads there, so no transport is sent.
    if (l.type != kLinkSeaLand) continue;
    const int32_t point = l.province;
    for (int32_t a = 0; a < allyCount; ++a) {
      const int32_t m = allies[a];
      // Two searches are needed: this one marks the units able to get there (active), the flood
      // below gives the distance that orders the rings.
      game::units::MarkUnitsInReach(point, m, 12, 0, 1, 1);
      int32_t reach[kProvinceCount];
      SeaReach(point, 12, m, reach);
      for (int32_t ring = 1; ring <= 12; ++ring)
        for (int32_t p = 0; p < kProvinceCount; ++p) {
          if (reach[p] != ring || !OnMap(p) || !AlliedMajor(Holder(p), m)) continue;
          if (IsLand(p) && IsWorthHolding(p, n)) continue;
          if (BaseWithTarget(n, p)) continue;
          for (int32_t k = 0; k < kSlotCount; ++k) {
            UnitSlot& u = UnitSlotTable[p][0][k];
            if (!Counts(u) || u.nation != m || u.active != 1 || u.freeNumbers <= 0) continue;
            const UnitTypeRecord& t = TypeOf(u);
            if (t.categoryCode != kCategoryTransport || t.tspCapacity <= 0 || t.tspCapacity < weight) continue;
            // A single stack must hold the whole load and be empty; loads are not shared out
            // between stacks.
            if (static_cast<int64_t>(u.freeNumbers) * t.tspCapacity < load || u.loadUsed > 0) continue;
            if (u.targetProv != -1 && u.targetProv != h) continue;
            const int32_t next = NextStep(p, 0, k, point);
            if (next < 0) continue;
            // As many transports as the load needs, at least one.
            const int32_t needed = std::max<int32_t>(1, (std::max(load, 0) + t.tspCapacity - 1) / t.tspCapacity);
            const int32_t count = std::min(u.freeNumbers, needed);
            if (!AddPlannedMove(m, p, 0, k, count, next, 0, 1, u.carriedBy, -1, 0)) return;
            u.targetNumbers = count;
            u.targetProv = point;
            u.freeNumbers -= count;
            EscortMove(n, p, next, count, 0, -1);
            return;
          }
        }
    }
  }
}

// A land province counts when one of its cities has a standing building of a type with prodType 1,
// or when it is the base of an active objective that has a target. Transports are not drawn away
// from such provinces.
uint8_t IsWorthHolding(int32_t p, int32_t n) {
  if (!OnMap(p) || IsSea(p)) return 0;
  for (int32_t c : ProvinceCityTable[p]) {
    if (!ValidCity(c)) continue;
    const CityBuildingRecord& b = CityBuildingTable[c];
    if (b.size > 0 && b.kind >= 0 && b.kind < kBuildingTypeCount && BuildingTypeTable[b.kind].prodType == 1) return 1;
  }
  if (ValidMajor(n))
    for (int32_t k = 0; k < kSupplyCenterCount; ++k)
      if (ObjectiveActive(n, k) && ObjectiveBase(n, k) == p && ValidProvince(ObjectiveTarget(n, k))) return 1;
  return 0;
}

namespace {

bool CarriesStacks(int32_t p, int32_t s, int32_t k) {
  for (int32_t j = 0; j < kSlotCount; ++j)
    if (j != k && Counts(UnitSlotTable[p][s][j]) && UnitSlotTable[p][s][j].carriedBy == k) return true;
  return false;
}

bool ObjectiveTargetOf(int32_t n, int32_t p) {
  for (int32_t k = 0; k < kSupplyCenterCount; ++k)
    if (ObjectiveTarget(n, k) == p) return true;
  return false;
}

// An idle transport stays at an objective's target or in a province worth holding. Elsewhere it
// makes for the first objective base that accepts it, and failing that for a friendly land
// province within reach, in the order of the defence list.
void MoveEmptyTransport(int32_t n, int32_t p, int32_t s, int32_t k, int32_t d, const int32_t reach[]) {
  if (ObjectiveTargetOf(n, p) || IsWorthHolding(p, n)) return;
  for (int32_t o = 0; o < kSupplyCenterCount; ++o) {
    const int32_t base = ObjectiveBase(n, o);
    if (!ValidProvince(base) || !ValidProvince(ObjectiveTarget(n, o))) continue;
    if (SendTransportTo(n, base, p, s, k)) return;
  }
  for (int32_t r = 0; r < kProvinceCount; ++r) {
    const int32_t q = svc::DefenceRank(r);
    if (!IsLand(q) || !OnMap(q) || q == p || reach[q] < 1 || reach[q] > d) continue;
    if (!AlliedMajor(Holder(q), n)) continue;
    if (SendTransportTo(n, q, p, s, k)) return;
  }
}

// The cargo decides the goal: the first stack aboard whose target yields a port. If none does, the
// transport heads for the first friendly land province within reach on the defence list that has a
// coastal link.
void MoveLoadedTransport(int32_t n, int32_t p, int32_t s, int32_t k, int32_t d, const int32_t reach[]) {
  int32_t destination = -1;
  for (int32_t j = 0; j < kSlotCount && destination < 0; ++j) {
    const UnitSlot& c = UnitSlotTable[p][s][j];
    if (j == k || !Counts(c) || c.carriedBy != k || !ValidProvince(c.targetProv)) continue;
    destination = ChooseEmbarkPort(n, c.targetProv);
  }
  for (int32_t r = 0; r < kProvinceCount && destination < 0; ++r) {
    const int32_t q = svc::DefenceRank(r);
    if (!IsLand(q) || !OnMap(q) || reach[q] < 1 || reach[q] > d || !AlliedMajor(Holder(q), n)) continue;
    for (const PathRecord& l : PathTable[q]) {
      if (!Coastal(l) || !ValidProvince(l.province)) continue;
      // Over a sea-port link the ship enters the province itself; over a sea-land link it stops in
      // the neighbouring province.
      destination = l.type == kLinkSeaPort ? q : l.province;
      break;
    }
  }
  if (destination < 0) return;
  UnitSlot& u = UnitSlotTable[p][s][k];
  const int32_t next = NextStep(p, s, k, destination);
  if (next < 0) return;
  const int32_t count = u.freeNumbers;
  if (!AddPlannedMove(n, p, s, k, count, next, 0, 1, u.carriedBy, -1, 0)) return;
  u.targetNumbers = count;
  u.targetProv = destination;
  u.freeNumbers = 0;
  EscortMove(n, p, next, count, 0, -1);
}

}  // namespace

void PlanTransportMoves(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (int32_t s = 0; s < kSideCount; ++s) {
      bool flooded = false;
      int32_t d = 0;
      int32_t reach[kProvinceCount];
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[p][s][k];
        if (u.nation != n || !Counts(u) || CategoryOf(u) != kCategoryTransport || u.freeNumbers <= 0) continue;
        // These already have a voyage, which ContinueStandingTargets continues; planning them
        // again would order the same ships twice.
        if (u.targetNumbers > 0 && ValidProvince(u.targetProv)) continue;
        // The flood is made only when a side has a transport to plan, and then serves all its
        // slots.
        if (!flooded) {
          // The draw gives 6 to 16 and is cut to 12, so 12 comes up in 5 cases of 11 and the
          // shorter ranges in one each.
          d = std::min(12, RandomInteger(10) + 6);
          SeaReach(p, d, n, reach);
          flooded = true;
        }
        // Either sign of cargo is enough, the booked load or a stack that names this slot as its
        // carrier.
        if (u.loadUsed > 0 || CarriesStacks(p, s, k))
          MoveLoadedTransport(n, p, s, k, d, reach);
        else
          MoveEmptyTransport(n, p, s, k, d, reach);
      }
    }
  }
}

// ---- Loading land units for a target across the sea ------------------------------

namespace {

// Tries the target's own port first, then ports of friendly land neighbours. In a round each
// neighbour is asked with a chance of 1 in 3, so the first link is not favoured every time; a
// landing gets 10 rounds, other moves 4.
int32_t FindStagingPort(int32_t n, int32_t t, int32_t landing) {
  int32_t s = ChooseEmbarkPort(n, t);
  if (s >= 0) return s;
  const int32_t tries = landing ? 10 : 4;
  for (int32_t attempt = 0; attempt < tries; ++attempt) {
    bool any = false;
    for (const PathRecord& l : PathTable[t]) {
      if (l.distance <= 0 || l.type != kLinkLand || !IsLand(l.province)) continue;
      if (!AlliedMajor(Holder(l.province), n)) continue;
      any = true;
      if (RandomInteger(2) != 0) continue;
      s = ChooseEmbarkPort(n, l.province);
      if (s >= 0) return s;
    }
    // Without a friendly land neighbour further rounds could not find one either.
    if (!any) break;
  }
  return -1;
}

}  // namespace

// Ships units toward province t until the strength c, raised by each stack that is loaded or
// waiting for a transport, reaches d; returns the strength reached. s is the staging province and
// is looked up when not valid, k the objective or -1. Units are chosen by repeated random passes
// over the provinces, and each success books the stack, the transport and its escort together.
int32_t MoveUnitsToTarget(int32_t n, int32_t t, int32_t s, int32_t c, float d, int32_t landing, int32_t k) {
  if (!ValidMajor(n) || !ValidProvince(t)) return c;
  int64_t g = svc::LandPresentStrength(t);
  if (!ValidProvince(s)) {
    s = FindStagingPort(n, t, landing);
    if (s < 0) return c;
  }
  // A landing wants threefold strength: for a need of 100 loading goes on until 300 is present.
  if (landing) d = 3.0f * d;
  const int32_t R = landing ? 8 : 12;
  const bool forObjective = k >= 0 && k < kSupplyCenterCount;

  int32_t loading[1 + kProvinceCount];
  int32_t count = 0;
  // The objective's own base supplies units first. After it the defence list is read from its end,
  // so the provinces that matter least for defence are emptied before the others.
  if (forObjective) loading[count++] = ObjectiveBase(n, k);
  for (int32_t r = kProvinceCount - 1; r >= 0; --r) loading[count++] = svc::DefenceRank(r);

  int64_t present = c;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = loading[i];
    if (p < 1 || p >= kProvinceCount || !OnMap(p) || !IsLand(p) || Holder(p) != n) continue;
    const int32_t h = ChooseEmbarkPort(n, p);
    if (h < 0) continue;
    const int32_t l = game::units::FindProvincePath(h, s, R, n, "Ship", 0, 1);
    // Units that can walk should not wait for ships. With a sea way of 3 a foot way of 5 is below
    // 2 * 3 and the province is skipped; a foot way of 6 is not.
    if (!landing && l >= 1) {
      const int32_t foot = game::units::FindProvincePath(h, s, 6, n, "Foot", 0, 1);
      if (foot >= 1 && foot < 2 * l) continue;
    }
    if (l < 1 || l > R) continue;

    // A pass takes a stack only by chance, so the slots are offered again and again; a landing
    // insists far longer. A pass that finds no candidate at all ends the province early.
    const int32_t passes = landing ? 96 : 8;
    for (int32_t pass = 0; pass < passes; ++pass) {
      bool considered = false;
      bool passEnded = false;
      for (int32_t slot = 0; slot < kSlotCount && !passEnded; ++slot) {
        UnitSlot& u = UnitSlotTable[p][0][slot];
        if (!Counts(u) || u.freeNumbers <= 0 || !IsComputer(u.nation) || !AlliedMajor(u.nation, n)) continue;
        const UnitTypeRecord& type = TypeOf(u);
        const int32_t cls = type.unitClass;
        if (IsShipClass(cls) || u.targetNumbers > 0) continue;
        const bool reserved = forObjective && u.targetProv == kObjectiveReserve + k;
        // The stack must be unbound, carry a code from 1000 to 9999, already be meant for t, or be
        // reserved for this objective.
        if (!(u.targetProv == -1 || (u.targetProv >= 1000 && u.targetProv <= 9999) || u.targetProv == t ||
              reserved))
          continue;
        if (IsAircraftClass(cls)) {
          // Aircraft go by ship only outside landings, for nation number 3, when they cannot cover
          // the distance themselves, and then on a coin toss.
          if (landing || n != 3 || type.movementPoints >= l || RandomInteger(1) != 1) continue;
        }
        considered = true;
        // Classes 0 to 9 are taken more readily while the strength at the target does not make the
        // risk acceptable: outside landings 2 draws of 9 succeed with w = 8 and 2 of 17 with w =
        // 16. In a landing the 8 gives 5 of 9, or 7 of 9 for a reserved stack.
        const int32_t w = cls >= 0 && cls <= 9 &&
                                  !svc::AcceptRisk(static_cast<int32_t>(g), static_cast<int32_t>(present),
                                                   RiskValue(n))
                              ? 8
                              : 16;
        const int32_t A = landing ? (reserved ? 7 : 5) : 2;
        if (RandomInteger(w) >= A) continue;

        const int32_t free = u.freeNumbers;
        // A landing is valued by rating 0 in the target province, any other move by rating 1 where
        // the stack stands.
        int64_t E = landing ? svc::AdjustCombatValue(SaturateToInt(double(Rating(n, u.unitType, 0)) * free), t,
                                                     u.unitType, 1, 1)
                            : svc::AdjustCombatValue(SaturateToInt(double(Rating(n, u.unitType, 1)) * free), p,
                                                     u.unitType, 0, 0);
        const int32_t D = SaturateToInt(double(free) * type.tspWeight);
        const int32_t G = FindTransportFor(n, p, D, t, type.tspWeight, k);
        if (G > 0) {
          // Copied, because the next search overwrites the global.
          const TransportFound T = FoundTransport;
          UnitSlot& tr = UnitSlotTable[T.province][T.side][T.slot];
          int32_t M, L;
          // If the room is short, only what fits goes and all free transports sail: 5 units of
          // weight 4 need 20, and with room for 14 the count is 14 / 4 = 3. If it is ample, only
          // the share of the transports that the load needs is used, at least one.
          if (G < D) {
            M = type.tspWeight > 0 ? G / type.tspWeight : free;
            L = tr.freeNumbers;
          } else {
            M = free;
            L = std::max(1, SaturateToInt(double(tr.freeNumbers) * D / G + 0.999));
          }
          if (M > 0) {
            // If the boarding order finds no place in the table nothing has been booked yet, and
            // the next slot can be tried.
            if (!AddPlannedMove(u.nation, p, 0, slot, M, T.province, 0, 1, u.carriedBy, T.slot, landing)) continue;
            // Only the share that boards counts: a value of 100 with 3 of 5 units aboard becomes
            // 60.
            E = E * M / free;
            // Raised at once, so that the next FindTransportFor sees the smaller room and does not
            // fill the same ship twice.
            tr.loadUsed += M * type.tspWeight;
            u.freeNumbers -= M;
            u.targetProv = t;
            u.targetNumbers = M;
            tr.freeNumbers -= L;
            const int32_t next = NextStep(T.province, T.side, T.slot, s);
            if (next >= 0 &&
                AddPlannedMove(tr.nation, T.province, T.side, T.slot, L, next, 0, 1, tr.carriedBy, -1, landing)) {
              tr.targetNumbers += L;
              tr.targetProv = s;
              EscortMove(n, T.province, next, tr.freeNumbers, landing, k);
            }
            present += E;
            if (cls >= 0 && cls <= 9) g += E;
            if (present >= d) return SaturateToInt(double(present));
          } else if (forObjective) {
            // There is room, but not for a single unit. The reservation keeps the stack for this
            // objective and gives it the better odds when it is drawn again.
            u.targetProv = kObjectiveReserve + k;
          }
        } else if (!landing) {
          if (RandomInteger(1) == 0) {
            SendEmptyTransport(n, h, D, type.tspWeight);
            // The waiting load is counted in advance, so that later stacks do not call for more
            // transports than the need justifies. The pass ends after one such call.
            present += E;
            if (present >= d) return SaturateToInt(double(present));
            passEnded = true;
          }
        }
      }
      if (!considered) break;
    }
  }
  return SaturateToInt(double(present));
}

// ---- Escorts --------------------------------------------------------------------

void EscortMove(int32_t n, int32_t from, int32_t to, int32_t c, int32_t landing, int32_t k) {
  // Covers a transport move of c units with warships. For 12 transports a normal voyage asks for 6
  // destroyers, 3 battleships and 2 carriers, a landing for 12, 6 and 4. The numbers sent are not
  // checked, so the move goes ahead with whatever escort is found.
  if (landing) {
    // Before a landing the destination itself is reinforced by sea to twice its estimated need.
    const int32_t needed = svc::EstimateNeededDefence(n, to, 0, -1);
    const int32_t present = svc::EstimateStrengthAtProvince(n, to, 2, 1);
    if (present < 2 * needed) svc::MoveToProvince(n, to, present, 2 * needed, 2, 1);
  }
  const int32_t g = landing ? c : std::max(1, (c + 1) / 2);
  SendShipsOfCategory(n, kCategoryDestroyer, g, from, to, 0, k);
  const int32_t h = landing ? c / 2 : c / 4;
  if (h > 0) SendShipsOfCategory(n, kCategoryBattleship, h, from, to, 0, k);
  if (!landing && c < 6) return;
  const int32_t l = landing ? c / 3 : c / 6;
  // Matters for small landings: 2 transports give 2 / 3 = 0, and one carrier is still asked for.
  // Other voyages below 6 have already left.
  const int32_t m = l == 0 && c >= 2 ? 1 : l;
  if (m > 0) SendShipsOfCategory(n, kCategoryCarrier, m, from, to, 0, k);
}

// Returns the summed strength of the ships sent beside a ship of class 50 or 51; other classes get
// none. The strength has to be read after each call, since the next one starts it at zero.
int32_t SendEscorts(int32_t n, int32_t from, int32_t to, int32_t u, int32_t unitClass, int32_t attack) {
  int32_t sum = 0;
  if (unitClass == 50) {
    SendShipsOfCategory(n, kCategoryDestroyer, u, from, to, attack, -1);
    sum += EscortStrength;
    SendShipsOfCategory(n, kCategoryBattleship, u, from, to, attack, -1);
    sum += EscortStrength;
  } else if (unitClass == 51) {
    SendShipsOfCategory(n, kCategoryDestroyer, u, from, to, attack, -1);
    sum += EscortStrength;
    SendShipsOfCategory(n, kCategoryCarrier, u / 2, from, to, attack, -1);
    sum += EscortStrength;
  }
  return sum;
}

// Gathers up to the wanted number of ships of one category, from near to far: the departure
// province, ships already at the destination, the surroundings of the destination, and last allied
// ships around the departure. Returns how many were ordered to move; their strength is left in
// EscortStrength.
int32_t SendShipsOfCategory(int32_t n, int32_t cat, int32_t wanted, int32_t from, int32_t to, int32_t attack,
                            int32_t k) {
  EscortStrength = 0;
  if (!ValidMajor(n) || !ValidProvince(from) || !ValidProvince(to)) return 0;
  int32_t sent = 0, reached = 0;
  int64_t strength = 0;
  auto eligible = [&](const UnitSlot& u, bool marked) {
    if (!Counts(u) || CategoryOf(u) != cat || u.freeNumbers <= u.targetNumbers) return false;
    if (u.nation != n && !(IsComputer(u.nation) && AlliedMajor(u.nation, n))) return false;
    // The active mark is valid only after MarkUnitsInReach, so it is tested for ships from the
    // surroundings and not for those at either end.
    if (marked && u.active != 1) return false;
    return TargetIsFree(u, k, to);
  };
  auto take = [&](int32_t p, int32_t s, int32_t slot, int32_t dest, int32_t flag) {
    UnitSlot& u = UnitSlotTable[p][s][slot];
    // The last stack gives only what is still missing, so the wanted number is not exceeded.
    const int32_t m = std::min(u.freeNumbers, wanted - reached);
    if (m <= 0 || !AddPlannedMove(u.nation, p, s, slot, m, dest, flag, 0, u.carriedBy, -1, 0)) return;
    u.freeNumbers -= m;
    sent += m;
    reached += m;
    strength += svc::AdjustCombatValue(SaturateToInt(double(Rating(n, u.unitType, 5)) * m), to, u.unitType, 0, 1);
  };
  auto done = [&] { return reached >= wanted; };

  for (int32_t s = 0; s < kSideCount && !done(); ++s)
    for (int32_t slot = 0; slot < kSlotCount && !done(); ++slot)
      if (eligible(UnitSlotTable[from][s][slot], false)) take(from, s, slot, to, attack);
  for (int32_t s = 0; s < kSideCount && !done(); ++s)
    for (int32_t slot = 0; slot < kSlotCount && !done(); ++slot) {
      const UnitSlot& u = UnitSlotTable[to][s][slot];
      // Ships already there lower the need but get no order, and add nothing to sent or to the
      // strength.
      if (from != to && eligible(u, false)) reached += std::min(u.freeNumbers, wanted - reached);
    }

  int32_t allies[kMajorCount];
  const int32_t allyCount = ComputerAllies(n, allies);
  auto fromReach = [&](int32_t m, int32_t centre, int32_t dest, int32_t flag) {
    game::units::MarkUnitsInReach(centre, m, 1, 0, 1, 1);
    // Read from the end of the defence list, so ships leave the least important provinces first.
    // Marks are made for one nation at a time, hence the test for nation m below.
    for (int32_t r = kProvinceCount - 1; r >= 0 && !done(); --r) {
      const int32_t q = svc::DefenceRank(r);
      if (!OnMap(q) || !AlliedMajor(Holder(q), m) || q == dest) continue;
      for (int32_t s = 0; s < kSideCount && !done(); ++s)
        for (int32_t slot = 0; slot < kSlotCount && !done(); ++slot) {
          const UnitSlot& u = UnitSlotTable[q][s][slot];
          if (u.nation == m && eligible(u, true)) take(q, s, slot, dest, flag);
        }
    }
  };
  for (int32_t a = 0; a < allyCount && !done(); ++a) fromReach(allies[a], to, to, attack);
  // Starts at 1 to leave out the nation itself, which is always entry 0. These allies gather at
  // the departure province, so they move without the attack flag.
  for (int32_t a = 1; a < allyCount && !done(); ++a) fromReach(allies[a], from, from, 0);

  EscortStrength = SaturateToInt(double(strength));
  return sent;
}

// ---- Carriers ------------------------------------------------------------------------

void FillCarriers(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& u = UnitSlotTable[p][0][k];
      if (u.nation != n || !Counts(u) || CategoryOf(u) != kCategoryCarrier) continue;
      if (u.loadUsed < static_cast<int64_t>(TypeOf(u).tspCapacity) * u.numbers) FillCarrier(n, p, k);
    }
  }
}

// Calls aircraft onto the carrier one at a time, keeping classes 32 and 43 in balance, until the
// room is used up, the move table is full or four scans in a row find nothing.
void FillCarrier(int32_t n, int32_t p, int32_t slot) {
  if (!ValidMajor(n) || !ValidProvince(p) || slot < 0 || slot >= kSlotCount) return;
  const UnitSlot& carrier = UnitSlotTable[p][0][slot];
  if (!Counts(carrier)) return;
  int32_t fighters = 0, bombers = 0;  // stacks of class 32 and 43 aboard
  for (int32_t j = 0; j < kSlotCount; ++j) {
    const UnitSlot& a = UnitSlotTable[p][0][j];
    if (j == slot || !Counts(a) || a.carriedBy != slot) continue;
    if (ClassOf(a) == 32) ++fighters;
    if (ClassOf(a) == 43) ++bombers;
  }
  int64_t room = static_cast<int64_t>(TypeOf(carrier).tspCapacity) * carrier.numbers - carrier.loadUsed;
  // The class with fewer stacks aboard is wanted next; on a tie it is 32.
  int32_t wanted = bombers < fighters ? 43 : 32;
  int32_t emptyScans = 0;
  while (room > 0) {
    game::units::MarkUnitsInReach(p, n, 1, 0, 1, 1);
    bool boarded = false;
    for (int32_t q = 0; q < kProvinceCount && !boarded; ++q) {
      if (!OnMap(q) || !IsLand(q) || !AlliedMajor(Holder(q), n)) continue;
      for (int32_t k = 0; k < kSlotCount && !boarded; ++k) {
        UnitSlot& a = UnitSlotTable[q][0][k];
        if (a.nation != n || !Counts(a) || a.freeNumbers <= 0 || a.active != 1 || a.carriedBy >= 0) continue;
        const UnitTypeRecord& t = TypeOf(a);
        if (t.unitClass != wanted || t.carrier != 1 || t.tspCapacity > room) continue;
        if (!AddPlannedMove(n, q, 0, k, 1, p, 0, 0, a.carriedBy, slot, 0)) return;
        a.freeNumbers -= 1;
        if (wanted == 32) ++fighters;
        if (wanted == 43) ++bombers;
        // At least 1 is taken off, so that a type of weight 0 cannot keep the loop running for its
        // own sake.
        room -= std::max(1, t.tspWeight);
        boarded = true;
      }
    }
    if (boarded) {
      emptyScans = 0;
      wanted = bombers < fighters ? 43 : 32;
      continue;
    }
    // Each empty scan tries another class. Starting from 43 the order is 32, 40, 30, and starting
    // from 32 it is 43, 30, 40; a boarding starts the sequence anew.
    switch (++emptyScans) {
      case 1: wanted = wanted == 43 ? 32 : 43; break;
      case 2: wanted = wanted == 43 ? 30 : 40; break;
      case 3: wanted = wanted == 30 ? 40 : 30; break;
      default: return;
    }
  }
}

// ---- Sea zones ------------------------------------------------------------------------

namespace {

// Brings the ships of a sea zone up to the need. Stored figures are used when at least 1,
// otherwise they are estimated afresh. The need is never below half of a random draw: a sum of 400
// gives a floor of 0 to 200, so a zone of high weight may get ships without a known threat.
void NavalPresence(int32_t n, int32_t q, int32_t sum, int32_t offensive) {
  const int32_t r = RandomInteger(sum) / 2;
  int32_t needed = svc::AttackStrength(q);
  if (needed < 1) needed = svc::EstimateNeededDefence(n, q, 0, -1);
  needed = std::max(needed, r);
  int32_t present = svc::PresentStrength(q);
  if (present < 1) present = svc::EstimateStrengthAtProvince(n, q, 2, 1);
  if (present < needed) svc::MoveToProvince(n, q, present, needed, 2, offensive);
}

// A harbour for the ships of a sea zone: the first land province of the
// defence list, ring by ring, held by n or an ally whose first link (sea-port
// links toward enemies skipped) is no land link toward an enemy major.
int32_t FindHarbour(int32_t n, const int32_t reach[]) {
  for (int32_t ring = 1; ring <= 8; ++ring)
    for (int32_t r = 0; r < kProvinceCount; ++r) {
      const int32_t q = svc::DefenceRank(r);
      if (!IsLand(q) || !OnMap(q) || reach[q] != ring || !AlliedMajor(Holder(q), n)) continue;
      for (const PathRecord& l : PathTable[q]) {
        if (l.distance <= 0 || !ValidProvince(l.province)) continue;
        const int32_t holder = Holder(l.province);
        const bool enemy = ValidMajor(holder) && WarMajor(holder, n);
        if (l.type == kLinkSeaPort && enemy) continue;
        if (!(LandLink(l) && enemy)) return q;
        // The first link that is not passed over settles the matter; later links of the province
        // are not looked at.
        break;
      }
    }
  return -1;
}

}  // namespace

// Works in three steps: zones from the defence list, zones from the attack list, and then a
// harbour for ships still idle at sea. The harbour step must come last, since it takes all free
// ships that the first two have left.
void PlanSeaZoneMoves(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t r = 0; r < kProvinceCount; ++r) {
    const int32_t q = svc::DefenceRank(r);
    if (!IsSea(q) || !OnMap(q) || !WarMajor(Holder(q), n)) continue;
    const int32_t sum = AIProvinceWeightTable[n][q][1] + ProvinceTable[q].AIweight;
    // The weights act as a chance in a thousand: a sum of 400 succeeds for draws 0 to 399 of 0 to
    // 1000. The attack list below uses half of that.
    if (RandomInteger(1000) < sum) NavalPresence(n, q, sum, 0);
  }
  for (int32_t r = 0; r < kProvinceCount; ++r) {
    const int32_t q = svc::AttackRank(r);
    if (!IsSea(q) || !OnMap(q)) continue;
    const int32_t holder = Holder(q);
    if (ValidMajor(holder) && !WarMajor(holder, n)) continue;
    const int32_t sum = AIProvinceWeightTable[n][q][1] + ProvinceTable[q].AIweight;
    if (RandomInteger(1000) < sum / 2) NavalPresence(n, q, sum, 1);
  }
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!IsSea(p) || !OnMap(p) || !ValidMajor(Holder(p))) continue;
    bool marked = false;
    int32_t harbour = -1;
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& u = UnitSlotTable[p][s][k];
        if (u.nation != n || !Counts(u) || !IsShipCategory(CategoryOf(u)) || u.freeNumbers <= 0 ||
            u.targetNumbers > 0)
          continue;
        // Searched once for a province, at the first idle ship. marked is set even when no harbour
        // is found, so the costly search is not repeated for each slot.
        if (!marked) {
          game::units::MarkUnitsInReach(p, n, 8, 0, 0, 1);
          int32_t reach[kProvinceCount];
          SeaReach(p, 8, n, reach);
          harbour = FindHarbour(n, reach);
          marked = true;
        }
        if (harbour < 0) continue;
        const int32_t count = u.freeNumbers;
        if (!AddPlannedMove(n, p, s, k, count, harbour, 0, 1, u.carriedBy, -1, 0)) continue;
        u.targetNumbers = count;
        u.targetProv = harbour;
        u.freeNumbers = 0;
      }
  }
}

// ---- Routines nothing calls ----------------------------------------------------------

int32_t SumLoadedStrengthNear(int32_t n, int32_t p, int32_t needed, int32_t offensive, int32_t portFlag) {
  (void)needed;
  (void)portFlag;
  LoadedStrengthNear = 0;
  if (!ValidMajor(n) || !ValidProvince(p)) return 0;
  int64_t sum = 0;
  for (const PathRecord& l : PathTable[p]) {
    if (!Coastal(l) || !OnMap(l.province)) continue;
    game::units::MarkUnitsInReach(l.province, n, 1, 0, 1, 1);
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[l.province][s][k];
        if (!Counts(u) || u.carriedBy < 0 || ClassOf(u) >= 30 || ClassOf(u) < 0) continue;
        sum += static_cast<int64_t>(Rating(n, u.unitType, offensive ? 0 : 1)) * u.numbers;
      }
  }
  LoadedStrengthNear = SaturateToInt(double(sum));
  return 0;
}

int32_t CountDefenceListLand() {
  int32_t count = 0;
  for (int32_t r = 0; r < kProvinceCount; ++r) {
    const int32_t q = svc::DefenceRank(r);
    if (!ValidProvince(q) || IsSea(q)) break;
    ++count;
  }
  return count;
}

}  // namespace game::ai
