#pragma once
#include <cstdint>

// Plates of stacks and cities on the world map: their size by kind and count,
// their badge pictures, their place on the ground clear of the other plates
// of the province and its neighbours, and the seat of a model on top.
namespace game::map {

// Height at which flying aircraft hover above the ground.
constexpr float kAirFlightHeight = 50.0f;
// First image of composed badges (520 + slot).
constexpr int32_t kBadgeImageBase = 520;

// A plate's lift (height of its centre above the base height) and its sizes.
struct PlateSize {
  float lift, x, y, z;
};

// Whether a category names a ship ("CV", "BB", "CA", "DD", "Sub", "Transport",
// "MTB", "Mini-Sub").
bool IsShipKind(const char* kind);

// The plate of `size` units of a kind (a unit category or "city") in a
// province: larger for more units and on maps other than the world map, long
// and narrow for ships, halved for ships and cargo in a peaceful land
// province. Also written to SharedScratch.plate.
PlateSize ScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                       int32_t nation);
// ScaleForKind for a stack: cargo when carried (slot 0 or more), carrier
// when cargo and the type is a carrier type.
PlateSize ScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                           int32_t nation);

// Image 520 + slot: the image with the number picture (52 + count) at its top
// right; the image itself when the count is outside 1-10 or it does not exist.
int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count);

// Makes the object a plate for its kind textured with the image on the ground
// at x, z and, for a stack (not "city", province 0 or more), moves it aside at
// random until it overlaps no plate, bridge or gun of the province and its
// neighbours and keeps clear of the map edge (at most 64 moves). y is not used.
void PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, int32_t terrain, const char* kind,
                     int32_t size, int32_t province, uint8_t cargo, uint8_t carrier, int32_t nation);

// The base height of a plate of height h: the ground less a part of h, at
// least the water level (a ship 5, a city 10 below it).
float GetUnitBaseHeight(int32_t terrain, float x, float z, const char* kind, float height);

// Mode 1 puts the marker at the centre of the base's top; returns half the
// base's height, 0 when either object is missing.
float PlaceMarkerOnObject(int32_t base, int32_t marker, int32_t slot, int32_t mode);

// 1 when the object stands within 10 of the map edge, else the first plate,
// bridge or gun of the province and its neighbours that it overlaps, else 0.
int32_t IsObjectPlaceBlocked(int32_t object, int32_t province);

// `other` when the boxes of the two objects overlap, else 0. Kinds 1 and 2
// (bridge, gun) take the other's turn into account.
int32_t ObjectsOverlap(int32_t object, int32_t other, int32_t otherKind);

// A random step from x, z within the spreads, pulled back inside the map
// area, repeated until the point lies more than 10 inside every edge (at most
// 64 steps). The point and its ground go to SharedScratch.position.
void MoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain);

// Refits a stack's plate and models to its nation, count, type and province:
// badge, plate size, model scale, height (aircraft over the enemy hover) and
// the models' seat. side is not used.
void FitUnitObjectOnMap(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                        int32_t secondModel, int32_t province, int32_t side, int32_t carriedBy);
// The same for the stack in a slot; out-of-range arguments do nothing.
void FitUnitSlotOnMap(int32_t province, int32_t side, int32_t slot);

// The badge picture of a stack: the nation's insignia for the count, the
// count taken into 1-10.
int32_t UnitBadgeImage(int32_t nation, int32_t count);

// ---- Routines the game does not call ----
void RefreshBadges();
// `other` when the engine reports the two objects colliding, else 0.
int32_t ObjectsCollide(int32_t object, int32_t other);

}  // namespace game::map
