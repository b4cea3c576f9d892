#pragma once
#include <cstdint>

// The brightness of a stack's objects on the strategic map, which shows
// whether it can act: 25 dimmed, 100 normal, 300 highlighted. Province,
// side or slot out of range: nothing happens.
namespace game::map {

constexpr int32_t kDimLevel = 25;
constexpr int32_t kNormalLevel = 100;
constexpr int32_t kHighlightLevel = 300;

// Plate, model and second model at 25; with flag 1 the stack is no longer active.
void DimUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t clearFlag);
// Plate, model and second model at 100; with flag 1 the stack is active.
void BrightenUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t setFlag);
// Plate and model at 300 (the second model keeps its level); the stack is active.
void HighlightUnitSlotObjects(int32_t province, int32_t side, int32_t slot);
// Every stack with a plate and units, in provinces whose map object exists,
// brightened and active.
void UndimAllUnitObjects();

}  // namespace game::map
