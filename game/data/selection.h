#pragma once
#include <cstdint>

// What the player has selected on the strategic map, the values of the open
// order window, the move and attack animations and the last execution
// report. -1 means "none". Several fields serve different screens; the
// comments give their uses.
namespace game::data {

struct SelectionStateRecord {
  int32_t selectedNation;    // acting nation of an order rule; chosen nation of the diplomacy dialog
  int32_t selectedProvince;  // target of an offensive or attack; research class in the research dialog
  int32_t dialogProvince;
  int32_t dialogCity;        // also the side of a stack chosen for a transfer, the side joined in a politics report
  int32_t dialogBuilding;    // also the slot of a stack chosen for a transfer
  int32_t dialogLoad;        // factory capacity in use
  int32_t dialogExtra;
  int32_t dialogUnits;       // units under construction at the factory
  int32_t stackProvince;
  int32_t stackSide;
  int32_t stackSlot;
  int32_t dialogAmount;      // units or research level chosen
  float dragX, dragY, dragZ;
  int32_t moveMarkerObject;
  int32_t moveValueA;
  int32_t moveValueB;
  int32_t animationState;    // 0 idle
  float animationValue;      // also the open factory's price factor, a politics report's change of leaning
  int32_t dialogUnitType;
  int32_t dialogListStart;
  int32_t dialogFlagA, dialogFlagB, dialogFlagC;  // list scroll positions; 1 when a factory is chosen
  int32_t reportValueA;
  int32_t reportValueB;      // PP paid, in a politics report
  int32_t reportValueC;      // influence budget of the turn
  int32_t reportValueD;
  int32_t reportKind;
  int32_t reportNation;
  uint8_t unitLimitFlag;
  uint8_t replayBusy;  // 1 while an attack animation replays on the map; not saved
};

extern SelectionStateRecord SelectionState;

// The stack or item the unit information panel shows (PanelSide and PanelItem
// the side and slot of a stack); the selection and the dialogs write them.
extern int32_t PanelClass;
extern int32_t PanelProvince;
extern int32_t PanelSide;
extern int32_t PanelItem;

}  // namespace game::data
