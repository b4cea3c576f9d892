#pragma once
#include <cstdint>

// Unit models on the world map. Each ModelTable row is loaded once into
// hidden master objects (its main and low-detail model); a unit type with a
// weapon model gets a combined master built once by grafting the weapon's mesh
// onto a limb of the body. A stack on the map is three objects made from
// them: its plate, its model and an optional low-detail second model.
namespace game::map {

// SharedScratch.words that hand back a stack's objects and a model's master.
constexpr int kScratchPlate = 3;
constexpr int kScratchModel = 4;
constexpr int kScratchSecondModel = 5;
constexpr int kScratchMaster = 6;

// First image number of weapon textures.
constexpr int32_t kWeaponImageBase = 800;
// Temporary object and mesh of a combined master being built.
constexpr int32_t kWeaponObject = 19;
constexpr int32_t kWeaponMesh = 20;

// Loads the masters of a model row (0-199) that are not loaded yet: in the
// first-person battle a model with an idle file as the animated combatant
// (frame ranges idle, move, fire, hit, kill), otherwise the main model and,
// outside the battle, the low-detail one. A master number taken by another
// object moves to a free one below the unit objects. A row without file or
// number gets object 0. A model file that does not load is reported once.
void CreateUnitModel(int32_t row);

// The row's fixed pitch and roll, fixed into the pivot, its colour and no specular.
void ApplyModelOrientation(int32_t row, int32_t object);

// Makes a stack's plate, model and second model at x, y, z and leaves their
// numbers in SharedScratch.words (plate, model, second; 0 none). A plate and
// model above the first unit object number are remade under their numbers;
// otherwise new numbers are taken. A model that cannot be made leaves the
// plate alone. side and slot are not used.
void PlaceUnitObjects(int32_t province, int32_t side, int32_t slot, float angleX, float angleY, float angleZ,
                      int32_t nation, int32_t count, int32_t unitType, float x, float y, float z, float scale,
                      uint8_t cargo, int32_t plate, int32_t model, int32_t secondModel);

// The scale of a unit type's model on a plate by its category, a longer
// model shrunk by the root of its depth; the master it is copied from goes to
// SharedScratch.words[kScratchMaster].
float ComputeUnitModelScale(int32_t unitType, int32_t plate, float scale);

// A combined master of the body row with the weapon row's mesh on its limb;
// low 1 takes the low-detail body. Returns its number (0 when no number is
// free). Variant above 0 builds it as the first-person battle does.
int32_t BuildCombiUnitModel(int32_t bodyRow, int32_t weaponRow, uint8_t low, int32_t variant);

// The type's cached combined masters (0 = not built).
int32_t CombinedMaster(int32_t unitType);
int32_t CombinedLowMaster(int32_t unitType);

// Free object numbers: the unit range (870-8559) and the scenery range
// (8560-8870), each overflowing to the running counter below the world-map
// terrain; masters 670-869. 0 when none is left (reported).
int32_t FindFreeUnitObjectNumber();
int32_t FindFreeSceneryObjectNumber();
int32_t FindFreeMasterObjectNumber();

// The 1-based position of the named limb in the object's limb list; -1 when
// the object or the name is missing.
int32_t FindLimbByName(int32_t object, const char* name);

// The square root of the object's depth; 100 when it does not exist.
float GetModelDepthRoot(int32_t object);

// Forgets which models were reported as missing (the scene reset calls it).
void ResetModelReports();

}  // namespace game::map
