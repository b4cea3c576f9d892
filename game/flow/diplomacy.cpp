/*
 * Prices and carries out the two political acts of a major nation, buying influence and declaring
 * war, and moves a nation to a side when its status reaches an end of the scale. The price comes
 * from both nations' strength; once paid, the act either shifts the target's status at once or is
 * stored as a politics order, and war declarations can do both. Status falls towards side 1 and
 * rises towards side 2. All of it works on the shared game tables, so the order of steps matters:
 * what a join overwrites must be read or remembered before it.
 */
#include "game/flow/diplomacy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/commands/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

// Scales the random status shifts. At 50 one drawn point is worth 50 * 0.1 / 100 = 0.05 status
// when influence is bought, and 0.005 when a war declaration stirs the neutrals.
float DiplomacyFactor = 50.0f;

namespace {

// Runs parallel to the politics orders: entry [a][i] belongs to record i of nation a. Buying
// influence writes nothing here, so an entry has meaning only beside a record of diplomacyKind 2.
WarOrderMemory warMemory[d::kMajorCount][d::kPoliticsOrderCount];

// Majors take the lowest nation numbers, so a major's number is also a valid nation number.
// RelationTable is indexed by majors alone, hence this test before the lookups below.
bool IsMajor(int32_t n) { return n >= 0 && n < d::kMajorCount; }
bool IsNation(int32_t n) { return n >= 0 && n < d::kNationCount; }
bool OnMap(int32_t p) { return d::ProvinceTable[p].markerObject > 0; }
bool IsLand(int32_t p) { return d::ProvinceTable[p].terrain > 0; }

// Sums and products are formed in 64 bits and pass through here, so a huge cost sticks at the
// int32 limit instead of wrapping to a negative, affordable one.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A record is free while its orderNumber is 0 or less; storing a number from ++OrderCounter is
// what claims it. Returns -1 when the list is full. The nation must already be checked.
int32_t FirstFreePoliticsRecord(int32_t nation) {
  for (int i = 0; i < d::kPoliticsOrderCount; ++i)
    if (d::NationOrderTable[nation].politics[i].orderNumber <= 0) return i;
  return -1;
}

// Leaves the caller's handle as it was; callers set it to 0 themselves, since a nonzero
// markerObject counts as already placed in JoinSide.
void DeleteIfExists(int32_t object) {
  if (object > 0 && d::CurrentMapScene().ObjectExists(object)) d::CurrentMapScene().DeleteObject(object);
}

void TextureIfExists(int32_t object, int32_t image) {
  d::MapScene& scene = d::CurrentMapScene();
  if (object > 0 && scene.ObjectExists(object) && scene.ImageExists(image)) scene.TextureObject(object, image);
}

// Accepts the -1 that JoinSide returns for a nation without a shown city, and then does nothing.
void LookAtCity(int32_t city) {
  if (city >= 0 && city < d::kCityCount) LookAtObjectFromAbove(d::CityTable[city].badgeObject);
}

bool HostsExecution() { return d::NetworkHost == 1 && d::PhaseCode >= 50; }

// The stack's objects made and placed on the map after a conversion.
void PlaceConvertedStack(int32_t p, int32_t k) {
  // The stack must already carry its new nation and a valid unitType, as both are read here. Slot
  // index 0 is the province's first side, the only one JoinSide converts.
  d::UnitSlot& s = d::UnitSlotTable[p][0][k];
  const d::UnitTypeRecord& type = d::UnitTypeTable[s.unitType];
  if (Units().placeUnitModel) Units().placeUnitModel(p, 0, k, type.category, s.numbers, s.carriedBy);
  // The hooks hand results back through SharedScratch, so the position is copied out before the
  // next hook can overwrite it. The same goes for the three object handles in words 3 to 5.
  const float x = d::SharedScratch.position[0], y = d::SharedScratch.position[1], z = d::SharedScratch.position[2];
  if (!Map().placeUnitObjects) return;
  Map().placeUnitObjects(p, 0, k, s.nation, s.numbers, s.unitType, x, y, z, 1.0f, 0);
  s.markerObject = d::SharedScratch.words[3];
  s.unitObject = d::SharedScratch.words[4];
  s.secondMarkerObject = d::SharedScratch.words[5];
  if (Units().placeUnitObject) Units().placeUnitObject(s.unitObject, x, y, z, p, s.unitType, s.numbers, s.nation);
  const int32_t shown = s.secondMarkerObject > 0 ? s.secondMarkerObject : s.unitObject;
  if (shown > 0 && Engine().showObject) Engine().showObject(shown);
}

// The major that absorbs a minor joining a side.
int32_t AbsorbingMajor(int32_t n, int32_t side, int32_t instigator) {
  // The choice narrows in steps: the nation's own preset major for that side, then major 1 or 3,
  // then the first member of the side still in the game. If none qualifies, 1 or 3 stands.
  const auto inGame = [](int32_t m) { return IsMajor(m) && d::NationTable[m].playerControl != -1; };
  int32_t e = side == 1 ? d::NationTable[n].playerAxis : d::NationTable[n].playerAllies;
  if (!inGame(e)) {
    e = side == 1 ? 1 : 3;
    // The usual majors of a side may be out of the game: the side's first major still in it.
    if (!inGame(e)) {
      for (int32_t m = 0; m < d::kMajorCount; ++m) {
        if (inGame(m) && d::SideTable[m].member == side) {
          e = m;
          break;
        }
      }
    }
  }
  // In a war the minor should land with someone who is fighting the instigator. The choice above
  // is replaced only if such a major is found; an instigator of -1 skips this.
  if (IsMajor(instigator) && (d::SideTable[e].member != side || d::RelationTable[e][instigator] != 2)) {
    for (int32_t m = 0; m < d::kMajorCount; ++m) {
      if (d::NationTable[m].playerControl >= 0 && d::SideTable[m].member == side &&
          d::RelationTable[m][instigator] == 2) {
        e = m;
        break;
      }
    }
  }
  return e;
}

// Provinces whose nationality is n go back to n, with their cities; every
// stack of both sides becomes n's, its objects deleted unless kept.
void GiveHomeProvincesBack(int32_t n, bool keepObjects) {
  // Goes by nationality, not by present control, so land is returned whoever holds it now.
  const int32_t flag = d::NationTable[n].flagImage;
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    if (!OnMap(p) || d::ProvinceTable[p].nationality != n) continue;
    d::ProvinceTable[p].control = n;
    if (IsLand(p)) {
      TextureIfExists(d::ProvinceTable[p].markerObject, flag);
      for (int c = 0; c < d::kCitiesPerProvince; ++c) {
        const int32_t city = d::ProvinceCityTable[p][c];
        if (city < 0 || city >= d::kCityCount) continue;
        d::CityTable[city].control = n;
        TextureIfExists(d::CityTable[city].badgeObject, flag);
      }
    }
    for (int side = 0; side < d::kSideCount; ++side) {
      for (int k = 0; k < d::kSlotCount; ++k) {
        d::UnitSlot& s = d::UnitSlotTable[p][side][k];
        if (s.numbers <= 0) continue;
        s.nation = n;
        if (keepObjects) continue;
        DeleteIfExists(s.markerObject);
        DeleteIfExists(s.unitObject);
        DeleteIfExists(s.secondMarkerObject);
        s.markerObject = s.unitObject = s.secondMarkerObject = 0;
      }
    }
  }
}

}  // namespace

int32_t ComputeNationStrength(int32_t n) {
  int64_t provincePart = 0;
  int64_t unitPart = 0;
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    const d::ProvinceRecord& prov = d::ProvinceTable[p];
    if (prov.control == n && IsLand(p)) {
      // Cities count only where the province has no value of its own, so nothing is counted twice.
      if (prov.value > 0) {
        provincePart += prov.value;
      } else {
        for (int c = 0; c < d::kCitiesPerProvince; ++c) {
          const int32_t city = d::ProvinceCityTable[p][c];
          if (city >= 0 && city < d::kCityCount) provincePart += d::CityTable[city].vp;
        }
      }
    }
    for (int side = 0; side < d::kSideCount; ++side) {
      for (int k = 0; k < d::kSlotCount; ++k) {
        const d::UnitSlot& s = d::UnitSlotTable[p][side][k];
        if (s.nation == n && s.numbers > 0 && s.unitType >= 0 && s.unitType < d::kUnitTypeCount)
          unitPart += static_cast<int64_t>(s.numbers) * d::UnitTypeTable[s.unitType].CostsPP;
      }
    }
  }
  // One province point weighs as much as 300 production points: value 5 and four units costing 150
  // give 1500 + 600 = 2100. The floor of 10 keeps the ratio in ComputeDiplomacyCost finite for a
  // nation with nothing.
  return std::max(10, Saturate(unitPart + 300 * provincePart));
}

// Returns 0 for invalid nations, which would read as free of charge; BuyInfluence and DeclareWar
// therefore test permission before asking for the price.
int32_t ComputeDiplomacyCost(int32_t a, int32_t b, int32_t war) {
  if (!IsMajor(a) || !IsNation(b)) return 0;
  const float sa = static_cast<float>(std::max(1, ComputeNationStrength(a)));
  const float sb = static_cast<float>(std::max(1, ComputeNationStrength(b)));
  const float ratio = sb / sa;
  int64_t world = 0;
  for (int32_t p = 0; p < d::kProvinceCount; ++p)
    if (OnMap(p) && IsLand(p) && IsMajor(d::ProvinceTable[p].control)) world += d::ProvinceTable[p].value;
  int32_t majors = 0;
  for (int32_t m = 0; m < d::kMajorCount; ++m)
    if (d::NationTable[m].playerControl >= 0) ++majors;
  const float quotient = static_cast<float>(world) / static_cast<float>(std::max(1, majors));
  // The average province value per major in play, damped by a root and never below 1, so prices
  // grow slowly with the size of the scenario.
  const float m = std::sqrt(std::max(1.0f, quotient));
  float u = 1.0f;
  if (d::SideTable[b].tendency != 0) u = d::SideTable[a].tendency == d::SideTable[b].tendency ? 0.75f : 1.25f;
  // Example: strengths 1000 for a and 500 for b give ratio 0.5; a world value of 400 among 4
  // majors gives m = 10. With the same leaning u is 0.75, so 3.75 is cut to 3 and the cost is 13.
  if (war == 0) return Saturate(static_cast<int64_t>(TruncSaturated(ratio * m * u)) + 10);
  float r = std::min(ratio, 2.0f);
  int32_t base = 100;
  if (d::SideTable[b].member == 0) r *= 1.5f;
  // An attacker outside both sides pays far more, and the most against a minor.
  if (d::SideTable[a].member == 0) {
    if (IsMajor(b)) {
      r *= 10.0f;
      base = 1000;
    } else {
      r *= 20.0f;
      base = 2000;
    }
  }
  // Here u divides, so a shared leaning makes war dearer while it makes influence cheaper. With
  // the numbers above, a neutral b, a on a side and WarDeclarationCosts 20: 0.5 * 1.5 * 10 * 20 /
  // 0.75 = 200, plus 100 is 300.
  return Saturate(static_cast<int64_t>(TruncSaturated(r * m * d::NationTable[a].WarDeclarationCosts / u)) + base);
}

// Only a nation on no side can be influenced. The playerControl of -1 is what JoinSide leaves on
// an absorbed minor.
bool InfluenceAllowed(int32_t a, int32_t b) {
  return IsMajor(a) && IsNation(b) && d::SideTable[b].member == 0 && d::NationTable[b].playerControl != -1;
}

// Relation 1 is an alliance and 2 a war; either rules out a new declaration between majors.
bool WarDeclarationAllowed(int32_t a, int32_t b) {
  if (!IsMajor(a) || !IsNation(b) || a == b) return false;
  if (IsMajor(b) && (d::RelationTable[a][b] == 2 || d::RelationTable[a][b] == 1 || d::RelationTable[b][a] == 1))
    return false;
  return d::NationTable[b].playerControl != -1;
}

// Returns 0 when refused, 1 when bought or stored, and 2 when the target joined a side. As an
// order it pays now but leaves the target's status alone.
int32_t BuyInfluence(int32_t a, int32_t b, int32_t asOrder, int32_t strength) {
  if (!InfluenceAllowed(a, b)) return 0;
  const int32_t cost = Saturate(static_cast<int64_t>(ComputeDiplomacyCost(a, b, 0)) * strength);
  if (d::StockTable[a].pp < cost || d::SelectionState.reportValueC < cost) return 0;
  d::StockTable[a].pp -= cost;
  d::SelectionState.reportValueC -= cost;
  RebuildTitleLine();
  if (asOrder == 1) {
    const int32_t i = FirstFreePoliticsRecord(a);
    if (i < 0) return 0;
    d::PoliticsOrder& o = d::NationOrderTable[a].politics[i];
    o.targetNation = b;
    o.diplomacyKind = 1;
    o.costPP = cost;
    o.strength = strength;
    o.orderNumber = ++d::OrderCounter;
    return 1;
  }
  // Example: a draw of 60 at strength 2 gives 60 * 0.05 * 2 = 6 points.
  const float change =
      static_cast<float>(RandomInteger(100)) * (DiplomacyFactor * 0.1f / 100.0f) * static_cast<float>(strength);
  d::SelectionStateRecord& sel = d::SelectionState;
  sel.selectedNation = a;
  sel.reportNation = b;
  sel.reportValueB = cost;
  sel.animationValue = change;
  sel.dialogCity = 0;
  d::SideRecord& target = d::SideTable[b];
  int32_t city = -1;
  int32_t result = 1;
  const auto ally = [&] {
    if (IsMajor(b)) d::RelationTable[a][b] = d::RelationTable[b][a] = 1;
  };
  if (d::SideTable[a].tendency == -100 || d::SideTable[a].member == 1) {
    target.status -= change;
    // A major fully leaning the other way can't be bought over. This must precede the joining
    // test: from -95 a change of 6 gives -101, which is put back to -90, so no join follows.
    if (IsMajor(b) && target.tendency == 100 && target.status < -99.0f) target.status = -90.0f;
    if (target.status <= -100.0f && target.member != 1) {
      ally();
      city = JoinSide(b, 1, -1);
      target.status = -100.0f;
      // dialogCity holds the side joined here, 1 or 2, and 0 when nobody joined.
      sel.dialogCity = 1;
      result = 2;
    }
  } else {
    target.status += change;
    if (IsMajor(b) && target.tendency == -100 && target.status > 99.0f) target.status = 90.0f;
    if (target.status >= 100.0f && target.member != 2) {
      ally();
      city = JoinSide(b, 2, -1);
      target.status = 100.0f;
      sel.dialogCity = 2;
      result = 2;
    }
  }
  if (city >= 0) {
    LookAtCity(city);
    if (HostsExecution())
      d::SendGameAction(0, 118, static_cast<float>(a), static_cast<float>(b), static_cast<float>(cost), change,
                        static_cast<float>(sel.dialogCity), static_cast<float>(d::PhaseCode), target.status, 0.0f);
  }
  return result;
}

// Mode 2 only stores an order and leaves the cost unpaid; mode 1 acts at once and stores the order
// with what is needed to undo it; any other mode acts without a record.
int32_t DeclareWar(int32_t a, int32_t b, int32_t mode) {
  if (!WarDeclarationAllowed(a, b)) return 0;
  // Other modes skip this test, so a stored order does not block its own execution.
  if (mode == 1 || mode == 2) {
    for (const d::PoliticsOrder& o : d::NationOrderTable[a].politics)
      if (o.orderNumber > 0 && o.diplomacyKind == 2 && o.targetNation == b && o.costPP > 0) return 0;
  }
  const int32_t cost = ComputeDiplomacyCost(a, b, 1);
  if (d::StockTable[a].pp < cost) return 0;
  // Taken before anything changes, because JoinSide overwrites the member and, for a minor,
  // playerControl.
  WarOrderMemory memory;
  memory.sideBefore = d::SideTable[b].member;
  memory.controlBefore = d::NationTable[b].playerControl;
  memory.statusBefore = d::SideTable[b].status;
  int32_t city = -1;
  if (mode != 2) {
    d::StockTable[a].pp -= cost;
    RebuildTitleLine();
    const bool axis = d::SideTable[a].member == 1;
    d::SideTable[b].status = axis ? 100.0f : -100.0f;
    if (IsMajor(b)) d::RelationTable[a][b] = d::RelationTable[b][a] = 2;
    const int32_t joining = axis ? 2 : 1;
    const int32_t staysOut = axis ? 1 : 2;
    // A target already on the attacker's side keeps its membership; any other is pushed to the
    // opposite one.
    if (d::SideTable[b].member != staysOut) {
      memory.joined = memory.sideBefore != joining;
      city = JoinSide(b, joining, a);
    }
    d::SelectionState.dialogCity = joining;
    for (int32_t i = 0; i < d::kNationCount; ++i) {
      if (i == a || i == b || d::NationTable[i].playerControl < 0 || d::SideTable[i].member != 0) continue;
      const int32_t tendency = d::SideTable[i].tendency;
      if (tendency != -100 && tendency != 100) continue;  // no bound for any other leaning
      const bool slow = axis ? tendency == -100 : tendency == 100;
      // Neutrals drift away from the attacker's side, those leaning towards it more slowly. At
      // cost 400 the bounds are 101 and 401; a draw of 200 moves the status by 1 point. The + 1
      // keeps the bound above zero.
      const int32_t bound = slow ? cost / 4 + 1 : Saturate(static_cast<int64_t>(cost) + 1);
      const float step = static_cast<float>(RandomInteger(bound)) * (DiplomacyFactor * 0.01f / 100.0f);
      d::SideTable[i].status += axis ? step : -step;
    }
    if (HostsExecution())
      d::SendGameAction(0, 119, static_cast<float>(a), static_cast<float>(b), static_cast<float>(cost),
                        static_cast<float>(d::SelectionState.dialogCity), static_cast<float>(d::PhaseCode), 0.0f,
                        0.0f, 0.0f);
  }
  if (mode == 1 || mode == 2) {
    const int32_t i = FirstFreePoliticsRecord(a);
    if (i < 0) return 0;
    d::PoliticsOrder& o = d::NationOrderTable[a].politics[i];
    o.targetNation = b;
    o.diplomacyKind = 2;
    o.costPP = cost;
    o.orderNumber = ++d::OrderCounter;
    warMemory[a][i] = memory;
  } else if (city >= 0 && city < d::kCityCount) {
    LookAtCity(city);
  }
  return 1;
}

// Returns the nation's most valuable shown city, or -1. A major only changes membership; a minor
// is absorbed by a major, with its land.
int32_t JoinSide(int32_t n, int32_t side, int32_t instigator) {
  if (!IsNation(n)) return -1;
  int32_t best = -1;
  // Has to run before the handover below, after which no city is controlled by n. On equal vp the
  // lowest number wins.
  for (int32_t c = 0; c < d::kCityCount; ++c) {
    const d::CityRecord& city = d::CityTable[c];
    if (city.badgeObject > 0 && city.control == n && (best < 0 || city.vp > d::CityTable[best].vp)) best = c;
  }
  d::SideTable[n].member = side;
  if (IsMajor(n)) return best;
  const int32_t e = AbsorbingMajor(n, side, instigator);
  const int32_t flag = d::NationTable[e].flagImage;
  d::MapScene& scene = d::CurrentMapScene();
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    if (!OnMap(p) || d::ProvinceTable[p].control != n) continue;
    d::ProvinceTable[p].control = e;
    if (IsLand(p)) {
      TextureIfExists(d::ProvinceTable[p].markerObject, flag);
      for (int i = 0; i < d::kCitiesPerProvince; ++i) {
        const int32_t city = d::ProvinceCityTable[p][i];
        if (city < 0 || city >= d::kCityCount || d::CityTable[city].badgeObject <= 0) continue;
        d::CityTable[city].control = e;
        if (scene.ObjectExists(d::CityTable[city].badgeObject))
          scene.TextureObject(d::CityTable[city].badgeObject, scene.ComposeBadgeImage(flag, city, d::CityTable[city].vp));
      }
    }
    for (int32_t k = 0; k < d::kSlotCount; ++k) {
      d::UnitSlot& s = d::UnitSlotTable[p][0][k];
      // Only stacks not yet placed on the map are carried over; the other slots of this side are
      // emptied.
      const bool convertible = s.nation == n && s.numbers >= 1 && s.numbers <= 10 && s.unitType >= 0 &&
                               s.unitType < d::kUnitTypeCount && d::UnitTypeTable[s.unitType].CostsPP > 0 &&
                               s.markerObject == 0;
      if (convertible) {
        const int32_t type = d::FindUnitTypeForNation(e, d::UnitTypeTable[s.unitType].combatType, 0, 1);
        s.nation = e;
        // Without a buyable counterpart in the new nation's types the stack is dissolved.
        if (type < 0 || type >= d::kUnitTypeCount || d::UnitTypeTable[type].CostsPP <= 0) {
          s.numbers = 0;
          s.unitType = -1;
        } else {
          s.unitType = type;
          PlaceConvertedStack(p, k);
        }
        continue;
      }
      s.numbers = 0;
      DeleteIfExists(s.markerObject);
      DeleteIfExists(s.unitObject);
      DeleteIfExists(s.secondMarkerObject);
      s.markerObject = s.unitObject = s.secondMarkerObject = 0;
    }
  }
  // Written after the loop, since placing stacks uses the same scratch.
  d::SharedScratch.words[0] = e;
  d::NationTable[n].playerControl = -1;
  return best;
}

void RevertSideJoin(int32_t n) {
  if (!IsNation(n)) return;
  GiveHomeProvincesBack(n, false);
  d::SideTable[n].member = 0;
}

void RevertWarJoin(int32_t n, const WarOrderMemory& memory) {
  if (!IsNation(n)) return;
  // A major lost no land or control on joining, so its membership and status are all there is to
  // restore.
  if (!IsMajor(n)) {
    GiveHomeProvincesBack(n, true);
    d::NationTable[n].playerControl = memory.controlBefore;
  }
  d::SideTable[n].member = memory.sideBefore;
  d::SideTable[n].status = memory.statusBefore;
}

WarOrderMemory& WarOrderMemoryOf(int32_t nation, int32_t record) {
  // A stand-by entry for bad indices, reset on each such call so that writes to it don't carry
  // over.
  static WarOrderMemory none;
  if (!IsMajor(nation) || record < 0 || record >= d::kPoliticsOrderCount) {
    none = WarOrderMemory{};
    return none;
  }
  return warMemory[nation][record];
}

void ClearWarOrderMemory() {
  for (auto& row : warMemory)
    for (auto& m : row) m = WarOrderMemory{};
}

int32_t ComputeRelation(int32_t x, int32_t y) {
  if (!IsMajor(x) || !IsMajor(y)) return 0;
  if (x == y) return 1;
  const d::SideRecord& sx = d::SideTable[x];
  const d::SideRecord& sy = d::SideTable[y];
  // Has a side effect: a war noted from x to y is also entered from y to x. Equal leanings cancel
  // the war in the result only, not in the table.
  if (d::RelationTable[x][y] == 2) {
    if (sx.tendency == sy.tendency) return 0;
    d::RelationTable[y][x] = 2;
    return 2;
  }
  if (sx.member == 0 || sx.member != sy.member || sx.tendency != sy.tendency) return 0;
  // Allies must share their wars: if a major of the other side fights x but not y, the two are not
  // allied.
  for (int32_t i = 0; i < d::kMajorCount; ++i) {
    if (i == x || i == y) continue;
    const int32_t mi = d::SideTable[i].member;
    if (mi == 0 || mi == sx.member) continue;
    const bool warX = d::RelationTable[i][x] == 2 || d::RelationTable[x][i] == 2;
    const bool warY = d::RelationTable[i][y] == 2 || d::RelationTable[y][i] == 2;
    if (warX != warY) return 0;
  }
  return 1;
}

}  // namespace game::flow
