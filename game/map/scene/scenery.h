#pragma once
#include <cstdint>

// Scene objects of the world map and of the first-person battlefield: every
// object other than terrain, water and sky is a copy of a hidden master of a
// ModelTable row. This file makes such copies and places the scenery of the
// world map (trees, animals and houses by terrain, bridges, coastal guns) and
// a few marker shapes. Scenery, bridges and guns take the province's free
// ProvinceObjectTable slots and object numbers from the free range.
namespace game::map {

// Makes `object` as a copy of `master` (nothing when they are equal or the
// master does not exist; an object already under the number is deleted): a
// full copy in the first-person battle and for "combi-unit" and "bridge", a
// shared instance otherwise. Scales (percent) apply unless one is -1 or all
// are 100; an x angle other than 0 and -1 and a y angle of 1-360 turn it and
// are fixed into the pivot; a colour above 0 tints it. Animated masters run
// at speed 113 on the map; in the battle they turn by 180 and run at 76, and
// the object joins the collision library and is set on free ground (a "part"
// is positioned as given) and shown. On the map the caller places and shows
// it. The spare values are not used.
void CreateSceneObject(int32_t row, int32_t object, int32_t master, int32_t slot, float x, float y, float z,
                       float spare1, float spare2, float spare3, float angleX, float angleY, int32_t red,
                       int32_t green, int32_t blue, int32_t spare4, int32_t spare5, float scaleX, float scaleY,
                       float scaleZ, const char* kind);

// First-person battle: puts the object on the ground (or at y when that lies
// more than 25 above it) and moves it around x, z at random until it touches
// no combatant, at most 64 moves. The place goes to SharedScratch.position.
void PlaceObjectOnBattleGround(int32_t object, int32_t slot, float x, float y, float z);

// The scenery of a province by its terrain row: 2 four "tree-forrest", 4 and
// 8 four "animal-dromedar", 5 four "tree-jungle", 7 three "house".
void PlaceProvinceScenery(int32_t province);

// Up to `count` objects of the first model of that typ, scattered around x, z
// over the spread of a stack of ten infantry, each in a free slot of the
// province; a draw in the water is drawn again (50 times at most), an object
// that finds no dry place is deleted. y is not used.
void PlaceSceneryObjects(int32_t province, float x, float y, float z, const char* kind, int32_t count);

// One "bridge" or "coastalgun" at x, z turned by `angle`, in the province's
// first free object slot, at least at the water level. y and the factor are
// not used.
void PlaceBridgeOrCoastalGun(int32_t province, float x, float y, float z, float angle, float factor,
                             const char* kind);

// Remakes the object as a cube of edge size / 2 with the image at x, y, z;
// returns 1 when it is visible.
int32_t MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z);
// Remakes the object as a hidden sphere of diameter 75 with the image, fog off.
void MakeHiddenMarkerSphere(int32_t object, int32_t image, int32_t spare);

// The first ModelTable row of that typ (with withObject 1: whose object is
// above 0); -1 when none.
int32_t PickModelByName(const char* kind, int32_t withObject);
// The lowest number from the free-range start up that holds no object; the
// running counter is raised to it.
int32_t NextFreeRangeObject();

// ---- Routines the game does not call ----
// A cube of edge 10 with image 15 ("media\images\BorderMarkerTexture.bmp"
// under the working folder, loaded when missing) standing on the ground.
void PlaceBorderMarker(int32_t object, int32_t terrain, float x, float z);
// A cube of edge 10 with the image, hidden at (-10000, -10000, -10000), fog off.
void MakeHiddenMarkerCube(int32_t object, int32_t image);
// Would stretch a flat object between two map cells; finds no cells and does nothing.
void LayBorderStrip(int32_t object, int32_t fromCell, int32_t toCell);
// A "combi-unit" copy of the unit type's model in the place and turn of
// `other`, which is hidden.
void MakeCombiUnitObject(int32_t object, int32_t unitType, int32_t other);
// Shows `shown` in the place and turn of `other` and deletes `other`.
void SwapObjectInPlace(int32_t shown, int32_t other);
// The object's scaled bounding box as a static collision box.
void AddStaticBoxForObject(int32_t object);
// A collision box of the object's own size.
void MakeOwnCollisionBox(int32_t object);
// The top of the object below x, z by a ray from y 100 down to -100; not
// below `minimum` nor the water level.
float ProbeObjectHeight(int32_t object, float x, float minimum, float z);

}  // namespace game::map
