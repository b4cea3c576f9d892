/*
 * Hands unit stacks and whole provinces to another nation and turns map clicks into such orders.
 * HandleTransferOrderInput keeps the chosen stack and amount in SelectionState between clicks,
 * then calls TransferUnits or TransferProvince with asOrder set. Both change the unit, province
 * and city tables at once in either mode. With asOrder they then write a politics order into the
 * giver's row; without it they fill the report fields and turn the camera to the result. The order
 * record is looked up before anything changes, so a full row leaves the map as it was.
 */
#include "game/flow/transfers.h"

#include <algorithm>

#include "game/data/calendar.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

namespace {

bool TransferIsNation(int32_t n) { return n >= 0 && n < d::kNationCount; }

// An orderNumber of 0 or less marks a record as free. Nations from kMajorCount up have no row, so
// they get -1, the same answer as a full row.
int32_t FirstFreeTransferRecord(int32_t nation) {
  if (nation < 0 || nation >= d::kMajorCount) return -1;
  for (int i = 0; i < d::kPoliticsOrderCount; ++i)
    if (d::NationOrderTable[nation].politics[i].orderNumber <= 0) return i;
  return -1;
}

// The count is passed apart from the slot because a split calls this before it lowers the slot's
// own numbers.
void FitOnMap(int32_t p, int32_t s, int32_t k, int32_t count) {
  const d::UnitSlot& u = d::UnitSlotTable[p][s][k];
  if (Map().fitUnitObjectOnMap)
    Map().fitUnitObjectOnMap(u.nation, count, u.markerObject, u.unitType, u.unitObject, u.secondMarkerObject, p, s,
                             u.carriedBy);
}

// Reads the object numbers from the slot, so the slot must already hold its final ones. A slot
// without a living marker is left alone.
void SeatModels(int32_t p, int32_t s, int32_t k) {
  const d::UnitSlot& u = d::UnitSlotTable[p][s][k];
  d::MapScene& scene = d::CurrentMapScene();
  if (u.markerObject <= 0 || !scene.ObjectExists(u.markerObject)) return;
  if (u.unitObject > 0) scene.PlaceMarkerOnObject(u.markerObject, u.unitObject, k, 1);
  if (u.secondMarkerObject > 0) scene.PlaceMarkerOnObject(u.markerObject, u.secondMarkerObject, k, 1);
}

bool TransferInRange(int32_t p, int32_t s, int32_t k) {
  return p >= 0 && p < d::kProvinceCount && s >= 0 && s < d::kSideCount && k >= 0 && k < d::kSlotCount;
}

// The upper bound is exclusive: the number at kRangeScenery already counts as scenery, so no
// object passes both range tests.
bool InUnitRange(int32_t object) {
  return object >= d::ObjectNumberRanges[d::kRangeUnits] && object < d::ObjectNumberRanges[d::kRangeScenery];
}

bool InSceneryRange(int32_t object) {
  return object >= d::ObjectNumberRanges[d::kRangeScenery] && object <= d::ObjectNumberRanges[d::kRangeMarkers];
}

}  // namespace

void TransferUnits(int32_t p, int32_t s, int32_t k, int32_t giver, int32_t c, int32_t asOrder) {
  if (c <= 0 || !TransferInRange(p, s, k)) return;
  d::UnitSlot& src = d::UnitSlotTable[p][s][k];
  if (src.markerObject <= 0 || src.numbers <= 0 || src.nation != giver || !TransferIsNation(giver)) return;
  // Asking for more than the stack holds gives the whole stack: 8 asked of 5 becomes 5 and takes
  // the branch without a split.
  c = std::min(c, src.numbers);
  const int32_t r = d::ProvinceTable[p].control;
  // A sea zone may have no holder: nobody to receive the units.
  if (!TransferIsNation(r) || d::SideTable[giver].member != d::SideTable[r].member) return;
  int32_t record = -1;
  if (asOrder) {
    record = FirstFreeTransferRecord(giver);
    if (record < 0) return;
  }
  int32_t newSlot = k;
  // A whole stack stays in its slot and keeps its objects; only the nation changes, and the map
  // objects are fitted anew for it.
  if (c == src.numbers) {
    src.nation = r;
    FitOnMap(p, s, k, src.numbers);
    SeatModels(p, s, k);
  } else {
    int32_t j = -1;
    for (int32_t i = 0; i < d::kSlotCount; ++i) {
      const d::UnitSlot& u = d::UnitSlotTable[p][s][i];
      // Both tests are needed: a slot with no units but a marker still owns an object on the map.
      if (u.numbers <= 0 && u.markerObject <= 0) {
        j = i;
        break;
      }
    }
    // Nothing has been changed yet, so a side with no free slot simply refuses the split.
    if (j < 0) return;
    newSlot = j;
    const int32_t type = src.unitType;
    const char* category = type >= 0 && type < d::kUnitTypeCount ? d::UnitTypeTable[type].category : "";
    if (Units().placeUnitModel) Units().placeUnitModel(p, s, j, category, c, src.carriedBy);
    // Copied out of the shared scratch record before the next call, which may use the same record.
    const float x = d::SharedScratch.position[0], y = d::SharedScratch.position[1], z = d::SharedScratch.position[2];
    int32_t objects[3] = {0, 0, 0};
    if (Map().placeUnitObjects) {
      Map().placeUnitObjects(p, s, j, r, c, type, x, y, z, 1.0f, 0);
      // The new stack's object numbers come back in words 3 to 5, so they must be read before
      // another call overwrites them.
      objects[0] = d::SharedScratch.words[3];
      objects[1] = d::SharedScratch.words[4];
      objects[2] = d::SharedScratch.words[5];
    }
    if (Units().copyUnitSlot) {
      Units().copyUnitSlot(p, s, k, p, s, j, 0, 0);
    } else {
      d::UnitSlotTable[p][s][j] = src;
    }
    d::UnitSlot& dst = d::UnitSlotTable[p][s][j];
    // The copy carried over the source's objects, count and nation. They are replaced here, or two
    // slots would own the same map objects.
    dst.markerObject = objects[0];
    dst.unitObject = objects[1];
    dst.secondMarkerObject = objects[2];
    dst.numbers = c;
    dst.nation = r;
    // The source still holds its old count here, hence the subtraction: 2 out of 5 fits the old
    // stack for 3, and the count itself drops two lines below.
    FitOnMap(p, s, k, src.numbers - c);
    SeatModels(p, s, k);
    src.numbers -= c;
  }
  if (asOrder) {
    d::PoliticsOrder& o = d::NationOrderTable[giver].politics[record];
    o.unitProvince = p;
    o.unitSide = s;
    // For a whole stack the new slot equals unitSlot; for a split it is the slot that received the
    // units.
    o.unitNewSlot = newSlot;
    o.unitCount = c;
    o.unitSlot = k;
    o.orderNumber = ++d::OrderCounter;
    return;
  }
  d::SelectionStateRecord& sel = d::SelectionState;
  sel.dialogProvince = p;
  sel.dialogCity = s;
  sel.dialogBuilding = newSlot;
  sel.dialogAmount = c;
  sel.selectedNation = giver;
  sel.reportNation = r;
  sel.reportKind = 0;
  LookAtObjectFromAbove(d::UnitSlotTable[p][s][newSlot].markerObject);
}

int32_t TransferProvince(int32_t city, int32_t asOrder) {
  // A cityless province comes as city -1: nothing to hand over.
  if (city < 0 || city >= d::kCityCount) return 0;
  const int32_t giver = d::CityTable[city].control;
  int32_t record = -1;
  if (asOrder) {
    // The order belongs to the row of the city's holder, not to the nation that receives the
    // province.
    record = FirstFreeTransferRecord(giver);  // a minor has no order row
    if (record < 0) return 0;
  }
  const int32_t p = d::CityTable[city].province;
  if (p < 0 || p >= d::kProvinceCount) return 0;
  d::ProvinceRecord& prov = d::ProvinceTable[p];
  // Only a province held by a nation other than its own nationality can be handed over.
  if (prov.markerObject <= 0 || prov.terrain < 1 || prov.terrain > 7 || prov.control == prov.nationality) return 0;
  int32_t f = -1;
  // Looks for the single foreign nation with units of category codes 0 to 2 on side 0. Stacks of
  // nation 5 in two slots give 5; one of nation 5 and one of nation 6 end the call with nothing
  // changed.
  for (int32_t k = 0; k < d::kSlotCount; ++k) {
    const d::UnitSlot& u = d::UnitSlotTable[p][0][k];
    if (u.markerObject <= 0 || u.numbers <= 0 || u.nation == prov.control) continue;
    if (u.unitType < 0 || u.unitType >= d::kUnitTypeCount) continue;
    const int32_t code = d::UnitTypeTable[u.unitType].categoryCode;
    if (code < 0 || code > 2) continue;
    if (f >= 0 && f != u.nation) return 0;
    f = u.nation;
  }
  if (f < 0 || f >= d::kMajorCount) {
    if (asOrder) PlayOrderSound(kSoundRefused);
    return 0;
  }
  // Kept for the report, since the next line overwrites the holder.
  const int32_t oldHolder = prov.control;
  prov.control = f;
  const int32_t flag = d::NationTable[f].flagImage;
  d::MapScene& scene = d::CurrentMapScene();
  if (scene.ObjectExists(prov.markerObject)) scene.TextureObject(prov.markerObject, flag);
  int32_t lastCity = -1;
  for (int i = 0; i < d::kCitiesPerProvince; ++i) {
    const int32_t c = d::ProvinceCityTable[p][i];
    // Entries of the province's city row that name no valid city are skipped.
    if (c < 0 || c >= d::kCityCount) continue;
    d::CityTable[c].control = f;
    if (d::CityTable[c].badgeObject > 0 && scene.ObjectExists(d::CityTable[c].badgeObject))
      scene.TextureObject(d::CityTable[c].badgeObject, flag);
    lastCity = c;
  }
  if (asOrder) {
    d::PoliticsOrder& o = d::NationOrderTable[giver].politics[record];
    o.transferProvince = p;
    o.transferNation = f;
    o.orderNumber = ++d::OrderCounter;
    return 1;
  }
  d::SelectionState.selectedProvince = p;
  d::SelectionState.selectedNation = oldHolder;
  d::SelectionState.reportNation = f;
  d::SelectionState.reportKind = 0;
  if (lastCity >= 0) LookAtObjectFromAbove(d::CityTable[lastCity].badgeObject);
  return 1;
}

// With a stack of 5, two clicks of kind 1 choose 2 units, and a click of kind 2 then orders them
// away, leaving 3. A click of kind 2 with no amount chosen selects all 5 instead. A click on a
// unit object returns 1 even when it changes nothing.
int32_t HandleTransferOrderInput(int32_t kind, int32_t object, int32_t p, int32_t s, int32_t k) {
  d::SelectionStateRecord& sel = d::SelectionState;
  const auto ownStack = [&]() {
    return TransferInRange(p, s, k) && d::UnitSlotTable[p][s][k].nation == d::PlayerNation &&
           d::UnitSlotTable[p][s][k].numbers > 0;
  };
  const bool isSelected = p == sel.dialogProvince && s == sel.dialogCity && k == sel.dialogBuilding;
  if (InUnitRange(object) && (kind == 1 || kind == 2)) {
    if (kind == 1) {
      if (isSelected) {
        if (ownStack() && sel.dialogAmount < d::UnitSlotTable[p][s][k].numbers) ++sel.dialogAmount;
      } else if (ownStack()) {
        sel.dialogProvince = p;
        sel.dialogCity = s;
        sel.dialogBuilding = k;
        sel.dialogAmount = 1;
      }
      return 1;
    }
    if (sel.dialogAmount > 0) {
      TransferUnits(p, s, k, d::PlayerNation, sel.dialogAmount, 1);
      // The selection is cleared whether or not the transfer went through, so the next click
      // starts a new choice.
      sel.dialogProvince = sel.dialogCity = sel.dialogBuilding = -1;
      sel.dialogAmount = 0;
    } else if (!isSelected && ownStack()) {
      sel.dialogProvince = p;
      sel.dialogCity = s;
      sel.dialogBuilding = k;
      sel.dialogAmount = d::UnitSlotTable[p][s][k].numbers;
    }
    return 1;
  }
  if (kind == 2 && InSceneryRange(object)) {
    // The city comes from the map selection rather than from the slot argument.
    const int32_t city = d::MapSelection[2];
    if (city < 0 || city >= d::kCityCount) return 0;
    if (d::CityTable[city].control == d::PlayerNation) {
      const int32_t result = TransferProvince(city, 1);
      d::MapSelection[2] = -1;
      return result;
    }
    sel.dialogFlagA = 0;
    OpenDiplomacyDialog(d::PlayerNation, p, s, city);
    DrawDiplomacyDialog(d::PlayerNation);
    return 0;
  }
  return 0;
}

}  // namespace game::flow
