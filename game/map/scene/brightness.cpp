/*
 * Sets the diffuse level of a stack's plate and models and, where asked, its active flag, so that
 * brightness and flag can change together. Slot checks the indices for the three single-stack
 * functions, and UndimAllUnitObjects runs BrightenUnitSlotObjects over the map.
 */
#include "game/map/scene/brightness.h"

#include "engine/commands/object3d.h"
#include "engine/object3d/appearance.h"
#include "game/data/tables.h"

namespace game::map {
namespace {

namespace gd = game::data;

// Null stands for an index out of range, and callers must test for it before touching the stack.
gd::UnitSlot* Slot(int32_t province, int32_t side, int32_t slot) {
  if (province < 0 || province >= gd::kProvinceCount || side < 0 || side >= gd::kSideCount || slot < 0 ||
      slot >= gd::kSlotCount)
    return nullptr;
  return &gd::UnitSlotTable[province][side][slot];
}

// Every stack of a nation is dimmed at each reach search: one lookup each.
void SetLevel(int32_t object, int32_t level) { engine::object3d::SetObjectDiffuseLevelIfExists(object, level); }

}  // namespace

void DimUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t clearFlag) {
  gd::UnitSlot* s = Slot(province, side, slot);
  if (!s) return;
  // With another flag value just the brightness changes and active keeps its state.
  if (clearFlag == 1) s->active = 0;
  SetLevel(s->markerObject, kDimLevel);
  SetLevel(s->unitObject, kDimLevel);
  SetLevel(s->secondMarkerObject, kDimLevel);
}

void BrightenUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t setFlag) {
  gd::UnitSlot* s = Slot(province, side, slot);
  if (!s) return;
  if (setFlag == 1) s->active = 1;
  SetLevel(s->markerObject, kNormalLevel);
  SetLevel(s->unitObject, kNormalLevel);
  SetLevel(s->secondMarkerObject, kNormalLevel);
}

void HighlightUnitSlotObjects(int32_t province, int32_t side, int32_t slot) {
  gd::UnitSlot* s = Slot(province, side, slot);
  if (!s) return;
  // Unlike dimming and brightening, highlighting takes no flag and activates the stack itself.
  s->active = 1;
  SetLevel(s->markerObject, kHighlightLevel);
  SetLevel(s->unitObject, kHighlightLevel);
}

void UndimAllUnitObjects() {
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const int32_t marker = gd::ProvinceTable[p].markerObject;
    // A province without an existing map object is skipped whole, so its stacks keep their level
    // and flag.
    if (marker <= 0 || ObjectExist(marker) != 1) continue;
    for (int32_t side = 0; side < gd::kSideCount; ++side) {
      for (int32_t slot = 0; slot < gd::kSlotCount; ++slot) {
        const gd::UnitSlot& s = gd::UnitSlotTable[p][side][slot];
        if (s.markerObject > 0 && s.numbers > 0) BrightenUnitSlotObjects(p, side, slot, 1);
      }
    }
  }
}

}  // namespace game::map
