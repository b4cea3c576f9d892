#pragma once
#include <cstdint>
#include <string>

// The objects of a new map's units, the convoy markers of provinces with
// convoy losses, the model objects of units and buildings with their scale,
// and the facing of unit models towards their enemies.
namespace game::map {

// Once per world-map build: the cities of every province, the objects of
// every side-0 stack of a major nation (other stacks get none; a stack whose
// objects cannot be made keeps its units), and each production entry's
// province turned into the province's first factory city (-1 none).
void BuildMapUnitObjects();

// A convoy: a cube with the nation's flag and the count (badge image
// 1190 + convoy) and a "Transport" model above it, in slots 0 and 1 of the
// province's object slots, each on the next free number of the free range.
void PlaceConvoyObjects(int32_t province, int32_t nation, int32_t count, float x, float z, int32_t convoy);

// Makes a model object from a master: buildings ("bu", "city", "fortress",
// "c-b"; row a BuildingTypeTable row) take their model's master and scale,
// units ("un", "unit", "weapon"; row a unit type) the triple of
// ComputeModelScaleTriple, and a "unit" on the strategic map turns to its
// default heading. Returns the world map's ground height at x, z.
float PlaceModelObject(int32_t object, float scale, float angleX, float angleY, float angleZ, int32_t slot, float x,
                       float y, float z, int32_t master, const char* kind, int32_t row);

// The model scale triple (percent) of a unit type into SharedScratch.scale:
// the model row's scale, and on the strategic map the shape factors of
// infantry and weapons, ships, tanks and aircraft.
void ComputeModelScaleTriple(const char* kind, int32_t unitType, float a, float b, float c);

// Ships 90; nations 3 and 5 225; others 135.
void TurnModelToDefaultHeading(const char* category, int32_t object, int32_t nation);

// Turns a stack's models to its default heading, then towards the strongest
// hostile side of its own province (first) or of a neighbour of its kind
// (sea zones for ships, land otherwise); a ship ends at 90 or 270.
void FaceUnitTowardsEnemy(int32_t province, int32_t side, int32_t slot);

// ---- Routines the game does not call ----
// 0 in the map area, 1 in the battlefield area, 2 in neither.
int32_t MapAreaOfPoint(float x, float z);
// Tile index of a coordinate in area 0 or 1: offset from its minimum / 15.
int32_t MapTileX(int32_t area, float x);
int32_t MapTileZ(int32_t area, float z);
// The largest distance of a side-0 stack's plate from its province's map
// object; changes nothing.
float MeasureStackDistances();
// A 4-byte length and that many bytes of an open engine file, kept up to 127
// characters; bytes that do not read end the text.
std::string ReadCountedText(int32_t file);

}  // namespace game::map
