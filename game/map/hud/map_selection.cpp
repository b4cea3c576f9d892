// The HUD's choice of a stack, city or production entry: picking map
// objects, the class and scroll buttons, cycling, the minimap click and the
// highlights of sprites and map objects.
#include <cstring>

#include "engine/commands/camera.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/data/map_scene.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/camera/map_camera.h"
#include "game/map/hud/hud_internal.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/scene.h"

namespace game::map {

namespace gd = game::data;

namespace {

// Played by HighlightSprite for a new highlight and directly where a choice is made without one,
// as in the minimap click.
constexpr int32_t kSelectionClickSound = 10;
constexpr int32_t kRefusedSound = 11;
constexpr int32_t kProductionSprite = 33;
constexpr int32_t kSelectionFlagSprite = 47;
constexpr int32_t kClassSprite = 41;  // + class
// PanelClass runs 0 for no filter, 1 land, 2 air, 3 sea, 4 cities and 5 production. The same
// number indexes the boxes in HandleClassButtons and, added to 41, gives the button's sprite, so
// city units use sprite 45.
constexpr int32_t kCityClass = 4;

void Sound(int32_t sound) {
  if (SoundExists(sound)) PlaySound(sound);
}

bool Shown(int32_t object) { return object > 0 && ObjectExist(object) && ObjectVisible(object); }

void Tint(int32_t sprite, int32_t r, int32_t g, int32_t b) {
  if (SpriteExists(sprite)) SetSpriteDiffuse(sprite, r, g, b);
}

void DropPanelFlag() {
  if (SpriteExists(kSelectionFlagSprite)) DeleteSprite(kSelectionFlagSprite);
}

// The class switches to `target` (plain tint on the old button, chosen tint
// and highlight on the new one), or only the click sounds when it is kept.
void SwitchClass(bool keep, int32_t target) {
  if (keep) {
    Sound(kSelectionClickSound);
    return;
  }
  // This must run while PanelClass still holds the old class, because that number picks the button
  // to reset. It also sets PanelItem to -1, so callers store their new item after SwitchClass
  // returns.
  ResetUnitClassButton(gd::PanelClass);
  gd::PanelClass = target;
  Tint(kClassSprite + target, 125, 255, 125);
  HighlightSprite(kClassSprite + target);
}

bool InSelectionBox(const char* name, int32_t x, int32_t y) {
  const gd::ScreenBoxRecord& b = hud::Box(name);
  // An all-zero row counts as having no box. Without this test the inclusive comparison below
  // would accept a click at pixel 0,0.
  if (b.pXK1 == 0 && b.pYK1 == 0 && b.pXK2 == 0 && b.pYK2 == 0) return false;
  return b.pXK1 <= x && x <= b.pXK2 && b.pYK1 <= y && y <= b.pYK2;
}

// Class 0 accepts a stack before its type is even checked. For 1 to 3 the type's category must
// equal one of the listed names exactly, including case. Classes 4 and 5 match no stack.
bool InClass(int32_t unitType, int32_t unitClass) {
  if (unitClass == 0) return true;
  if (unitType < 0 || unitType >= gd::kUnitTypeCount) return false;
  static const char* const land[] = {"Infantry", "Artillery", "Tank", "Truck"};
  static const char* const air[] = {"Fighter", "Bomber"};
  static const char* const sea[] = {"CV", "BB", "CA", "DD", "Sub", "Transport"};
  const char* category = gd::UnitTypeTable[unitType].category;
  auto any = [category](const auto& names) {
    for (const char* n : names)
      if (std::strcmp(category, n) == 0) return true;
    return false;
  };
  switch (unitClass) {
    case 1: return any(land);
    case 2: return any(air);
    case 3: return any(sea);
    default: return false;
  }
}

// Jumps to the opposite end instead of taking a remainder, which is enough for steps of 1 and -1.
// With last 9, stepping up to 10 gives 0 and stepping down to -1 gives 9.
int32_t Wrap(int32_t value, int32_t step, int32_t last) {
  if (value > last || value < 0) return step > 0 ? 0 : last;
  return value;
}

void Look(int32_t object) {
  if (object > 0) ViewObjectForPhase(gd::MapCameraId, object);
}

// Walks the table like an odometer: the slot turns fastest, then the side, then the province.
// Going up from the last slot of side 0 leads to slot 0 of side 1, and from the last side to side
// 0 of the next province. The panel fields are written on a match and stay untouched when the
// circle ends without one.
bool CycleStacks(int32_t step) {
  int32_t p = gd::PanelProvince, s = gd::PanelSide, i = gd::PanelItem;
  constexpr int32_t kPlaces = gd::kProvinceCount * gd::kSideCount * gd::kSlotCount;
  // One full circle; the start itself is the last place looked at.
  for (int32_t n = 0; n < kPlaces; ++n) {
    // The step comes before the test, so a press moves off the current stack, and a lone matching
    // stack is found again at the end of the circle.
    i += step;
    if (i > gd::kSlotCount - 1 || i < 0) {
      i = step > 0 ? 0 : gd::kSlotCount - 1;
      s += step;
      if (s > gd::kSideCount - 1 || s < 0) {
        s = step > 0 ? 0 : gd::kSideCount - 1;
        p = Wrap(p + step, step, gd::kProvinceCount - 1);
      }
    }
    const gd::UnitSlot& u = gd::UnitSlotTable[p][s][i];
    // A slot counts when it has a map object, holds units and belongs to the player.
    if (u.unitObject <= 0 || u.numbers <= 0 || u.nation != gd::PlayerNation) continue;
    if (!InClass(u.unitType, gd::PanelClass)) continue;
    gd::PanelProvince = p;
    gd::PanelSide = s;
    gd::PanelItem = i;
    Look(u.markerObject);
    HighlightMapObject(u.unitObject, u.secondMarkerObject);
    return true;
  }
  return false;
}

// Moves through the player's cities that have a badge object. Only PanelItem changes; province and
// side keep their values, as the city number alone identifies the choice.
bool CycleCities(int32_t step) {
  int32_t c = gd::PanelItem;
  for (int32_t n = 0; n < gd::kCityCount; ++n) {
    c = Wrap(c + step, step, gd::kCityCount - 1);
    const gd::CityRecord& city = gd::CityTable[c];
    if (city.badgeObject <= 0 || city.control != gd::PlayerNation) continue;
    gd::PanelItem = c;
    Look(city.badgeObject);
    HighlightMapObject(gd::CityBuildingTable[c].buildingObject, 0);
    return true;
  }
  return false;
}

bool CycleProduction(int32_t step) {
  int32_t e = gd::PanelItem;
  for (int32_t n = 0; n < gd::kProductionQueueSize; ++n) {
    e = Wrap(e + step, step, gd::kProductionQueueSize - 1);
    const gd::ProductionEntry& entry = gd::ProductionQueue[e];
    if (entry.numbers <= 0 || entry.unitType < 0 || entry.unitType >= gd::kUnitTypeCount) continue;
    if (entry.nation != gd::PlayerNation) continue;
    gd::PanelItem = e;
    // An entry without a valid city is still chosen, but then the camera and the previous object
    // highlight stay as they were.
    if (entry.city >= 0 && entry.city < gd::kCityCount) {
      Look(gd::CityTable[entry.city].badgeObject);
      HighlightMapObject(gd::CityBuildingTable[entry.city].buildingObject, 0);
    }
    return true;
  }
  return false;
}

}  // namespace

void StoreMapSelection() {
  gd::MapSelection[0] = gd::PanelProvince;
  gd::MapSelection[1] = gd::PanelSide;
  gd::MapSelection[2] = gd::PanelItem;
  // The condition groups as (side below 0 or city class), then the choice. Side 0, class 0 and
  // item 3 store -1 here, while class 4 and item 12 store 12. Index 2 holds the item in both
  // cases.
  gd::MapSelection[3] = gd::PanelSide < 0 || gd::PanelClass == kCityClass ? gd::PanelItem : -1;
  gd::MapSelection[4] = gd::PanelClass;
}

// Keeps one sprite highlighted at a time: the previous one returns to full alpha before the new
// one is dimmed to 85. A number of 0 or less just clears the highlight, without a sound.
void HighlightSprite(int32_t sprite) {
  if (HighlightedSprite > 0 && SpriteExists(HighlightedSprite)) SetSpriteAlpha(HighlightedSprite, 255);
  HighlightedSprite = 0;
  if (sprite <= 0) return;
  if (SpriteExists(sprite)) SetSpriteAlpha(sprite, 85);
  HighlightedSprite = sprite;
  if (sprite != kProductionSprite) Sound(kSelectionClickSound);
}

void HighlightMapObject(int32_t object, int32_t secondObject) {
  // The old objects get the saved angle back before a new one is read below. Choosing the same
  // object twice therefore saves its restored angle, not one it was turned to in between.
  if (HighlightedObject > 0 && ObjectExist(HighlightedObject)) SetObjectAngleY(HighlightedObject, HighlightAngle);
  if (HighlightedObject2 > 0 && ObjectExist(HighlightedObject2))
    SetObjectAngleY(HighlightedObject2, HighlightAngle);
  if (object <= 0) {
    HighlightedObject = 0;
    HighlightedObject2 = 0;
    return;
  }
  HighlightedObject = object;
  HighlightedObject2 = secondObject > 0 ? secondObject : 0;
  // One angle serves both objects: it is read from the first, and the second is set to it as well
  // when the highlight ends.
  HighlightAngle = ObjectExist(object) ? ObjectAngleY(object) : 0.0f;
}

void ResetUnitClassButton(int32_t unitClass) {
  if (unitClass >= 0 && unitClass <= 5) Tint(kClassSprite + unitClass, 255, 125, 255);
  // The item number means a slot, a city or a queue entry depending on the class, so it cannot
  // outlive a class change. It is cleared even if unitClass is outside 0 to 5.
  gd::PanelItem = -1;
}

int32_t ChooseStackByObject(int32_t province, int32_t side, int32_t object) {
  // An object number of 0 is refused here, since it would match any slot whose object fields are
  // 0.
  if (province < 0 || province >= gd::kProvinceCount || side < 0 || side >= gd::kSideCount || object <= 0) return 0;
  for (int32_t slot = 0; slot < gd::kSlotCount; ++slot) {
    const gd::UnitSlot& u = gd::UnitSlotTable[province][side][slot];
    if (u.unitObject != object && u.markerObject != object && u.secondMarkerObject != object) continue;
    // Any stack class from 0 to 3 is kept, even if its filter does not include the picked unit;
    // coming from cities or production, the panel goes to class 0.
    SwitchClass(gd::PanelClass >= 0 && gd::PanelClass <= 3, 0);
    gd::PanelItem = slot;
    gd::PanelSide = side;
    gd::PanelProvince = province;
    HighlightMapObject(u.unitObject, u.secondMarkerObject);
    DropPanelFlag();
    StoreMapSelection();
    return 1;
  }
  return 0;
}

// Turns a pick into the panel's choice, going by the number range the object lies in. The object
// number is returned even when nothing could be chosen, so callers read the result from the panel
// fields. A pick that matches no branch falls through to the end, which clears the choice.
int32_t PickChoiceObject(int32_t x, int32_t y, int32_t first, int32_t last, int32_t buttons) {
  const MapInputServices& s = InputServices();
  const int32_t object = s.pickObject ? s.pickObject(x, y, first, last) : PickObject(x, y, first, last);
  const int32_t* r = gd::ObjectNumberRanges;
  if (object > 0 && object >= r[gd::kRangeScenery] && object < r[gd::kRangeMarkers]) {
    for (int32_t c = 0; c < gd::kCityCount; ++c) {
      const int32_t badge = gd::CityTable[c].badgeObject;
      if (!Shown(badge)) continue;
      const int32_t building = gd::CityBuildingTable[c].buildingObject;
      if (badge != object && building != object) continue;
      SwitchClass(gd::PanelClass == kCityClass, kCityClass);
      gd::PanelItem = c;
      // Side -1 records that the badge itself was picked, 0 that the building was. Either way the
      // building gets the highlight.
      gd::PanelSide = badge == object ? -1 : 0;
      gd::PanelProvince = gd::CityTable[c].province;
      HighlightMapObject(building, 0);
      DropPanelFlag();
      StoreMapSelection();
      return object;
    }
  } else if (object > 0 && object >= r[gd::kRangeUnits] && object < r[gd::kRangeScenery]) {
    for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
      if (!Shown(gd::ProvinceTable[p].markerObject)) continue;
      // ChooseStackByObject stores the whole choice itself on success, so the search ends at the
      // first side that knows the object.
      if (ChooseStackByObject(p, 0, object) || ChooseStackByObject(p, 1, object)) return object;
    }
    return object;  // a unit object of no visible stack: the choice stays
  } else if (object > 0 && buttons == 2 && object >= r[gd::kRangeMarkers] && object < r[gd::kRangeFree]) {
    for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
      if (gd::ProvinceTable[p].markerObject != object) continue;
      Sound(kSelectionClickSound);
      gd::PanelItem = -1;
      gd::PanelSide = -1;
      gd::PanelProvince = p;
      StoreMapSelection();
      return object;
    }
  }
  // The refusal sounds when there was an item to lose; clicking empty ground repeatedly stays
  // silent.
  if (gd::PanelItem >= 0) Sound(kRefusedSound);
  gd::PanelProvince = gd::PanelSide = gd::PanelItem = -1;
  HighlightMapObject(0, 0);
  StoreMapSelection();
  return object;
}

int32_t HandleMapObjectClick(int32_t x, int32_t y, int32_t buttons) {
  const int32_t* r = gd::ObjectNumberRanges;
  // The range table holds starting numbers, so the last pickable object is one below the start of
  // the free range.
  int32_t first = r[gd::kRangeUnits], last = r[gd::kRangeFree] - 1;
  if (gd::GameState == 1 && buttons == 2) {
    const bool markerHidden = !(ObjectExist(23) && ObjectVisible(23));
    // In these phases button 2 leaves unit objects out of the pick, so a click on a stack can
    // reach the city or province marker behind it.
    if (gd::PhaseCode >= 1 && gd::PhaseCode <= 6 && markerHidden) {
      first = r[gd::kRangeScenery];
    } else if (gd::PhaseCode == 12) {
      first = r[gd::kRangeScenery];
      last = r[gd::kRangeMarkers] - 1;
    }
  }
  const int32_t object = PickChoiceObject(x, y, first, last, buttons);
  if (object >= first && object <= last && object > 0) {
    // A repeated click on one object is passed on as -1, which HandleStackOrderClick counts as up
    // to two units. With 5 free units, left clicks on a stack give 1, then 3, then 5.
    const int32_t b = object == LastClickTarget ? -1 : buttons;
    LastClickTarget = object;
    // The panel fields are those PickChoiceObject has just set, so the pick has to come first.
    HandleOrderObjectClick(object, gd::PanelProvince, gd::PanelSide, gd::PanelItem, b);
  }
  return object;
}

int32_t HandleScrollButtons(int32_t x, int32_t y) {
  static const struct {
    const char* box;
    int32_t sprite, step;
  } buttons[] = {{"UnitsAndInfoFields-ScrollButtonUpLeft", 37, 1},
                 {"UnitsAndInfoFields-ScrollButtonUpRight", 38, 1},
                 {"UnitsAndInfoFields-ScrollButtonDownLeft", 39, -1},
                 {"UnitsAndInfoFields-ScrollButtonDownRight", 40, -1}};
  for (const auto& b : buttons) {
    if (!InSelectionBox(b.box, x, y)) continue;
    HighlightSprite(b.sprite);
    CycleChoice(b.step);
    // Forgetting the last target makes the next click on the map count as a first click, even on
    // the same object.
    LastClickTarget = 0;
    return 1;
  }
  return 0;
}

int32_t HandleClassButtons(int32_t x, int32_t y) {
  static const char* const boxes[] = {"UnitsAndInfoFields-AllunitsSelectionButton",
                                      "UnitsAndInfoFields-LandunitsSelectionButton",
                                      "UnitsAndInfoFields-AirunitsSelectionButton",
                                      "UnitsAndInfoFields-SeaunitsSelectionButton",
                                      "UnitsAndInfoFields-CityunitsSelectionButton",
                                      "UnitsAndInfoFields-ProductionunitsSelectionButton"};
  for (int32_t c = 0; c < 6; ++c) {
    if (!InSelectionBox(boxes[c], x, y)) continue;
    // Pressing the class already shown also runs through here and so drops the chosen item.
    ResetUnitClassButton(gd::PanelClass);
    gd::PanelClass = c;
    Tint(kClassSprite + c, 125, 255, 125);
    HighlightSprite(kClassSprite + c);
    LastClickTarget = 0;
    StoreMapSelection();
    return 1;
  }
  return 0;
}

void CycleChoice(int32_t step) {
  // Negative values mean no choice; they are raised to 0 because the cycling functions step from
  // these numbers as table indexes.
  if (gd::PanelProvince < 0) gd::PanelProvince = 0;
  if (gd::PanelSide < 0) gd::PanelSide = 0;
  if (gd::PanelItem < 0) gd::PanelItem = 0;
  const int32_t p = gd::PanelProvince, s = gd::PanelSide, i = gd::PanelItem;
  bool found = false;
  if (gd::PanelClass >= 0 && gd::PanelClass <= 3)
    found = CycleStacks(step);
  else if (gd::PanelClass == kCityClass)
    found = CycleCities(step);
  else if (gd::PanelClass == 5)
    found = CycleProduction(step);
  if (!found) {
    gd::PanelProvince = p;
    gd::PanelSide = s;
    gd::PanelItem = i;
  }
  StoreMapSelection();
}

void HandleMinimapClick(int32_t x, int32_t y) {
  const gd::ScreenBoxRecord& mini = hud::Box("Minimap");
  const gd::ScreenBoxRecord& image = hud::Box("Minimap-Image");
  const bool world = OnWorldMap();
  // On maps other than the world map the picture is drawn 3 pixels to the left (see
  // MinimapPictureOffset), and this adds them back.
  const float c = world ? 0.0f : 3.0f;
  // The image box is relative to the minimap box, so both corners are subtracted. With corners at
  // 10 and 5, x 60 and a factor of 10, a non-world map gives (45 + 3) * 10 / 2 = 240.
  float mapX = (static_cast<float>(x - mini.pXK1 - image.pXK1) + c) * gd::HudPosition[0];
  if (!world) mapX /= 2.0f;
  // Screen y grows downwards while map z grows upwards, so the top row of the picture is MapDepth.
  const float mapZ = static_cast<float>(gd::MapDepth) -
                     static_cast<float>(y - mini.pYK1 - image.pYK1) * gd::HudPosition[1] / 2.0f;
  const MapAreaRecord& a = MapAreaBounds[0];
  if (mapX < a.cameraXMin || mapX > a.cameraXMax || mapZ < a.cameraZMin || mapZ > a.cameraZMax) return;
  const int32_t camera = gd::MapCameraId;
  // The camera keeps its height and moves only across the map. Points outside area 0 have already
  // returned, without a sound.
  SetMapCameraPosition(camera, mapX, CameraExist(camera) ? CameraPositionY(camera) : 0.0f, mapZ);
  Sound(kSelectionClickSound);
}

}  // namespace game::map
