#pragma once
#include <cstdint>
#include <functional>

// The shots of the first-person battle: every shot is a visible object that
// flies in unit steps and is tested for contact at each step. Rows 0-1199 are
// tracers, rows 1200-1279 bombs; each row's object is made once per battle
// and parked while the row is idle. Contacts queue damage on combatants (the
// hit step applies it), burst into impact effects, destroy destroyable world
// objects with their sub-objects and knock limbs off buildings. The player
// sees a hit mark (objects 40-47) on every soldier he hits.
namespace game::battle3d::shots {

constexpr int32_t kShotRows = 1280;
constexpr int32_t LastTracerIndex = 1199;
constexpr int32_t LastShotIndex = 1279;
constexpr int32_t kFirstHitMarkObject = 40;
constexpr int32_t kHitMarks = 8;
constexpr int32_t kHitMarkImage = 72;
constexpr const char* kHitMarkFile = "media\\images\\hit.png";

struct ShotRecord {
  uint8_t active = 0;
  int32_t shooter = -1;
  int32_t object = 0;  // fixed per row
  int32_t life = -1;   // frames of flight left; below 0 idle
  int32_t arcFrames = 0;
  int32_t stepsPerFrame = 0;
  int32_t explosive = 0;
  int32_t hardHit = 0, airHit = 0, softHit = 0;
  int32_t hitObject = 0;  // the first free-range object number: ended on terrain or scenery
};

extern ShotRecord ShotTable[kShotRows];
extern int32_t NextTracerIndex;
extern int32_t NextBombIndex;
extern int32_t AimErrorDegrees;
extern int32_t HitMarkFade[kHitMarks];
extern int32_t NextHitMark;

// What the shots ask of parts of the battle that live elsewhere. Empty
// members fall back to the combatants' battlefield hooks (a flat field).
struct ShotHooks {
  // Whether (x, z) lies in a battle module; empty: inside the combatants' battle area.
  std::function<bool(float x, float z)> insideModule;
  // The terrain height of the battle module at (x, z); empty: the combatants' ground height.
  std::function<float(float x, float z)> groundHeight;
  // The heading change (degrees, 0..180) the object needs to face (x, y, z)
  // with its pitch and roll level; empty: from the object's heading.
  std::function<float(int32_t object, float x, float y, float z)> turnObjectGetSwing;
  // A smoke emitter on the object (picture, strength, unit type); empty: none.
  std::function<void(int32_t object, int32_t image, int32_t strength, int32_t unitType)> makeObjectSmoke;
};
ShotHooks& Hooks();
// Installs hooks; {} restores the defaults.
void SetShotHooks(ShotHooks hooks);

// (100 - the computer strength level) / 20 + 2, truncated.
int32_t ComputeAimErrorDegrees(int32_t computerStrength);
// Clears the table (rows idle, life -1) and gives row k the object objects[k]
// (0 none); the indices and hit marks restart.
void ResetShotTable(const int32_t* objects = nullptr);

void ComputerFireStep(int32_t index);
void FireShot(int32_t shooter, uint8_t computerAim, uint8_t bomb);
void StepShots();
// A random integer 0..v + 1 for the shooter's hit value v against the target's kind.
int32_t HitDamage(int32_t target, int32_t shooter);
void ShowImpactEffect(int32_t shot, float height);
void DestroySubObject(int32_t model, int32_t object);
// Objects 40-47: 4 x 4 planes with the hit picture, hidden, alpha 0.
void MakeHitMarks();

// ---- The tracers' mesh -------------------------------------------------------
// The tracers are drawn together: one object whose mesh holds a quad for every
// tracer row, rewritten each frame in place from the shown tracer objects
// (their corners placed by each object's world matrix, in row order), so that
// a volley costs the renderer one draw instead of one per tracer. The tracer
// objects keep flying, colliding and showing as before; the renderer only
// leaves them out. Quads past the shown tracers collapse onto a point and draw
// nothing; with no tracer shown the mesh object is hidden.
constexpr int32_t kTracerMeshObject = 48;
constexpr int32_t kTracerScratchMesh = 48;  // and the next: table meshes of the build, freed after it
// Makes the mesh object as a `width` x `height` plane grown to one quad per
// tracer row and takes the tracer rows' objects out of the renderer's lists;
// `look` gives the object the tracers' appearance (texture, lighting, blending).
void MakeTracerMesh(float width, float height, const std::function<void(int32_t object)>& look);
// Places the shown tracers' quads; the battle frame calls it after the shots flew.
void UpdateTracerMesh();
// The quads the last update placed (the shown tracers).
int32_t TracerMeshQuads();
// The mesh object's vertices per quad (0 without a mesh).
int32_t TracerMeshCornerCount();
// Forgets the mesh (its object deleted by whoever clears the battle).
void ForgetTracerMesh();

// ---- Aircraft ----------------------------------------------------------------
// Combatants of classes 30-49 fly: goal kind 1 attacks ground combatants,
// 2 intercepts and 3 escorts (both take aircraft only), 0 takes anything.
constexpr int32_t AircraftAttackDistance = 100;
constexpr int32_t kAircraftFlightLimit = 2880;
constexpr int32_t kAircraftMargin = 750;
constexpr int32_t kAircraftSmokeImage = 68;
constexpr int32_t kWreckImage = 74;

void StepAircraft(int32_t index);
void AircraftStart(int32_t index);
void AircraftSearch(int32_t index);
void AircraftFly(int32_t index);
void AircraftAttack(int32_t index);
void AircraftHit(int32_t index);
void AircraftDown(int32_t index);
// 1 while the aircraft is within 750 of the battle area on every side.
uint8_t IsNearBattleArea(int32_t index);
// The terrain height of the battle module at (x, z).
float GroundHeightAt(float x, float z);

}  // namespace game::battle3d::shots
