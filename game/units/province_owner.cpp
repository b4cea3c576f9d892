/*
 * Changes who controls a province and carries the consequences through the shared tables and the
 * map scene. Control and flag are set first. A land province then gets city buildings that match
 * the new holder's research, its cities follow the holder, and orders aimed at it by the old side
 * are withdrawn before the event scripts run. The research lookup measures a major's class records
 * against the building types and feeds the building step.
 */
#include "game/units/province_owner.h"

#include <cstring>

#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

namespace {
bool IsMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
}  // namespace

int32_t ReachedBuildingType(int32_t nation) {
  if (!IsMajor(nation)) return -1;
  int32_t chosen = -1;
  for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
    const BuildingTypeRecord& type = BuildingTypeTable[t];
    if (type.prodType != 1) continue;
    const ResearchClassRecord* cls = nullptr;
    for (const ResearchClassRecord& r : ResearchClassTable[nation])
      if (!std::strcmp(r.Class, type.researchClass)) {
        cls = &r;
        break;
      }
    if (!cls) return -1;
    // Months of research beyond what the type requires, one level being worth twelve. Level 5 with
    // progress 3 and modification 0, against level 4 and month 6, gives 3 - 6 + 12 = 9, so the
    // type counts as reached.
    const int64_t reached = static_cast<int64_t>(cls->progress) - type.researchMonth +
                            (static_cast<int64_t>(cls->level) - type.researchLevel) * 12 - cls->modification;
    if (reached < 0) continue;
    // The strict comparison keeps the lower index when two reached types share a research level.
    if (chosen < 0 || type.researchLevel > BuildingTypeTable[chosen].researchLevel) chosen = t;
  }
  return chosen;
}

void ChangeProvinceOwner(int32_t p, int32_t holder, uint8_t events) {
  if (p < 0 || p >= kProvinceCount || holder < 0 || holder >= kNationCount) return;
  ProvinceRecord& province = ProvinceTable[p];
  // Read before control is overwritten, because the order cancelling and the event scripts below
  // need the previous holder.
  const int32_t old = province.control;
  const int32_t home = province.nationality;
  if (IsMajor(home) && IsMajor(holder) && NationRelation(home, holder) == 1) holder = home;
  province.control = holder;
  province.controlMonths = 0;
  MapScene& scene = CurrentMapScene();
  const int32_t flag = NationTable[holder].flagImage;
  const bool flagLoaded = flag > 0 && scene.ImageExists(flag);
  if (flagLoaded && province.markerObject > 0) scene.TextureObject(province.markerObject, flag);
  if (province.terrain == 0) return;

  // A minor holder has no research classes: its cities keep their buildings.
  const int32_t building = ReachedBuildingType(holder);
  if (building >= 0) svc::UpdateProvinceCityObjects(p, building);

  for (int32_t city : ProvinceCityTable[p]) {
    if (city < 0 || city >= kCityCount) continue;
    CityTable[city].control = holder;
    if (flagLoaded && CityTable[city].badgeObject > 0)
      scene.TextureObject(CityTable[city].badgeObject, svc::ComposeBadgeImage(flag, city, CityTable[city].vp));
  }

  if (old >= 0) {
    for (int32_t q = 0; q < kProvinceCount; ++q) {
      if (ProvinceTable[q].markerObject <= 0) continue;
      for (auto& side : UnitSlotTable[q])
        for (UnitSlot& s : side) {
          if (s.markerObject <= 0 || s.numbers <= 0 || s.targetProv != p) continue;
          const bool ours = s.nation == old || (IsMajor(old) && IsMajor(s.nation) && NationRelation(old, s.nation) == 1);
          if (!ours) continue;
          s.targetProv = -1;
          s.targetNumbers = 0;
          // carriedBy is a slot number within the same side, so the carrier of a cancelled cargo
          // stack is found there and loses its order too.
          if (s.carriedBy >= 0 && s.carriedBy < kSlotCount) {
            UnitSlot& carrier = side[s.carriedBy];
            carrier.targetProv = -1;
            carrier.targetNumbers = 0;
          }
        }
    }
  }
  if (events == 1) svc::RunProvinceEvents(p, old, holder);
}

}  // namespace game::units
