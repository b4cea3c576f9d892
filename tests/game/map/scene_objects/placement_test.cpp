// Plates and badges, convoys, model placement, facing and brightness.
#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/file.h"
#include "fixture.h"
#include "platform/fs.h"

#include <tuple>
#include "game/data/loaded_units.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"

namespace {

using namespace maptest;
namespace gm = game::map;

// Pairs of major nations are read from RelationTable in the order given: 1 against 2 is war
// because [1][2] is 2, while 2 against 1 is peace although the two sides differ. As soon as one of
// the pair is a minor, the side members decide, so 12 against 2 is war and 12 against 1 is not.
// Nation 14 has member 0, which counts as no side, and the numbers -1 and 40 answer false.
TEST(WarRule, MajorsByRelationMinorsBySideNoHolderWithNobody) {
  std::memset(&gd::RelationTable, 0, sizeof gd::RelationTable);
  std::memset(&gd::SideTable, 0, sizeof gd::SideTable);
  gd::RelationTable[1][2] = 2;
  gd::SideTable[1].member = 1;
  gd::SideTable[2].member = 2;
  gd::SideTable[12].member = 1;
  gd::SideTable[13].member = 2;
  struct Case {
    int32_t a, b;
    bool war;
  };
  const Case cases[] = {{1, 2, true},   {2, 1, false},  {1, 1, false},   {12, 13, true}, {12, 2, true},
                        {12, 1, false}, {14, 2, false}, {-1, 2, false}, {2, 40, false}};
  for (const Case& c : cases) EXPECT_EQ(gd::NationsAtWar(c.a, c.b), c.war) << c.a << " " << c.b;
}

class Plates : public EngineObjects {
 protected:
  // Image 700 (32 x 32) and the number picture of count 2 (8 x 8).
  static void MakeImageForTest() {
    // Images are grabbed from the current bitmap, so bitmap 2 must be current first. Drawing goes
    // back to bitmap 0 before bitmap 2 is deleted; the grabbed images outlive it.
    CreateBitmap(2, 32, 32);
    SetCurrentBitmap(2);
    GetImageNoFlag(700, 0, 0, 32, 32);
    GetImageNoFlag(54, 0, 0, 8, 8);
    SetCurrentBitmap(0);
    DeleteBitmap(2);
  }
};

// The match is on the whole name and its case: a longer name such as "SubX", a shorter one such as
// "Su" and a trailing blank are all refused.
TEST(ShipKinds, EveryShipNameAndNoNearMiss) {
  // Names that share a first letter or a prefix with a ship, and other cases.
  const struct {
    const char* kind;
    bool ship;
  } cases[] = {
      {"CV", true},         {"BB", true},        {"CA", true},        {"DD", true},
      {"Sub", true},        {"Transport", true}, {"MTB", true},       {"Mini-Sub", true},
      {"C", false},         {"CVL", false},      {"CAV", false},      {"cv", false},
      {"B", false},         {"Bomber", false},   {"D", false},        {"DDE", false},
      {"Su", false},        {"SubX", false},     {"sub", false},      {"Tank", false},
      {"Transpor", false},  {"M", false},        {"MTBX", false},     {"Mini", false},
      {"Mini-Sub ", false}, {"Fighter", false},  {"city", false},     {"", false},
  };
  // The quotes in the message make the trailing blank and the empty name visible when a case
  // fails.
  for (const auto& c : cases) EXPECT_EQ(gm::IsShipKind(c.kind), c.ship) << '"' << c.kind << '"';
  EXPECT_FALSE(gm::IsShipKind(nullptr));
}

// The expected sizes are products of a count factor, a map factor and a kind or cargo factor, with
// the height 1.5 times the base before any reduction. Ships stretch x by 2.5 and cut z to 0.75; a
// friendly port then halves the whole plate, so the battleship's x goes from 44 to 22.
TEST_F(Plates, ScaleForKindBySizeMapKindAndRelation) {
  Province(1, 0, 1, 0, 0);  // land of nation 0
  Province(2, 0, 0, 0, 0);  // sea zone
  Province(3, 15, 1, 0, 0);  // land of a minor nation on side 1
  // Nation 0 is at war with 4 by relation, but province 3 belongs to minor nation 15, so there the
  // side members below decide: cargo of nation 0 shrinks to 0.66 and cargo of nation 4 to 0.5.
  gd::RelationTable[0][4] = 2;
  gd::SideTable[15].member = 1;
  gd::SideTable[0].member = 1;
  gd::SideTable[4].member = 2;
  struct Case {
    const char* what;
    const char* kind;
    int32_t size, province;
    uint8_t cargo, carrier;
    int32_t nation, mapScale;
    float lift, x, y, z;
  };
  // The count enters as 10 / 15 + 0.8 = 1.4667; times 0.8 and 15 this gives 17.6. With a count
  // outside 1-10 the count factor is 1, which leaves 0.8 * 15 = 12.
  const float b10 = (10.0f / 15.0f + 0.8f) * 0.8f * 15.0f;  // 17.6
  const Case cases[] = {
      {"10 tanks on the world map", "Tank", 10, 1, 0, 0, 0, 2, 2, b10, b10 * 1.5f, b10},
      {"10 tanks elsewhere", "Tank", 10, 1, 0, 0, 0, 0, 2, (10.0f / 15.0f + 0.8f) * 0.8f * 1.33f * 15.0f,
       (10.0f / 15.0f + 0.8f) * 0.8f * 1.33f * 15.0f * 1.5f, (10.0f / 15.0f + 0.8f) * 0.8f * 1.33f * 15.0f},
      {"a battleship at sea", "BB", 10, 2, 0, 0, 0, 2, 2, b10 * 2.5f, b10 * 1.5f, b10 * 0.75f},
      {"a battleship in a friendly port", "BB", 10, 1, 0, 0, 0, 2, 3.5f, b10 * 2.5f * 0.5f, b10 * 1.5f * 0.5f,
       b10 * 0.75f * 0.5f},
      {"cargo at home", "Tank", 10, 1, 1, 0, 0, 2, 3, b10 * 0.66f, b10 * 1.5f * 0.66f, b10 * 0.66f},
      {"cargo at sea", "Tank", 10, 2, 1, 0, 0, 2, 3, b10 * 0.5f, b10 * 1.5f * 0.5f, b10 * 0.5f},
      {"a carrier's aircraft at sea", "Fighter", 10, 2, 1, 1, 0, 2, 2, b10, b10 * 1.5f, b10},
      {"cargo in a minor's land of the other side", "Tank", 10, 3, 1, 0, 4, 2, 3, b10 * 0.5f, b10 * 1.5f * 0.5f,
       b10 * 0.5f},
      {"cargo in a minor's land of its side", "Tank", 10, 3, 1, 0, 0, 2, 3, b10 * 0.66f, b10 * 1.5f * 0.66f,
       b10 * 0.66f},
      {"a city", "city", 10, 1, 0, 0, 0, 2, 2, 31.5f, 31.5f, 31.5f},
      {"a count outside 1-10", "Tank", 0, 1, 0, 0, 0, 2, 2, 12.0f, 18.0f, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scale is read from scenario row 0 rather than passed in, so it has to be set before the
    // call. Value 2 leaves out the factor 1.33 that applies with 0.
    gd::ScenarioTable[0].mapScale = c.mapScale;
    const gm::PlateSize p = gm::ScaleForKind(c.kind, c.size, c.province, c.cargo, c.carrier, c.nation);
    EXPECT_FLOAT_EQ(p.lift, c.lift);
    EXPECT_NEAR(p.x, c.x, 1e-4f);
    EXPECT_NEAR(p.y, c.y, 1e-4f);
    EXPECT_NEAR(p.z, c.z, 1e-4f);
    // The x size is also left in the shared scratch, a second output beside the returned struct.
    EXPECT_FLOAT_EQ(gd::SharedScratch.plate[1], p.x);
  }
  EXPECT_NEAR(b10, 17.6f, 1e-4f);
  // A province's own unit size in percent.
  gd::ScenarioTable[0].mapScale = 2;
  // 50 percent turns the 17.6 of ten tanks into 8.8.
  gd::ProvinceTable[1].provUnitSize = 50;
  EXPECT_NEAR(gm::ScaleForKind("Tank", 10, 1, 0, 0, 0).x, b10 * 0.5f, 1e-4f);
}

TEST_F(Plates, BadgeImagesOutsideOneToTenAreTheInput) {
  // Such counts hand back image 49 unchanged, so the caller still has a picture to show.
  for (int32_t count : {0, 11, -3}) EXPECT_EQ(gm::ComposeBadgeImage(49, 3, count), 49);
  // A picture with the number of the count pasted at its top right.
  MakeImageForTest();
  // The result is a new image number, not 700: the composed picture is stored apart from its
  // source, and it is 20 high where the source is 32.
  EXPECT_EQ(gm::ComposeBadgeImage(700, 3, 2), 523);
  EXPECT_EQ(ImageExists(523), 1);
  EXPECT_EQ(ImageWidth(523), 32);
  EXPECT_EQ(ImageHeight(523), 20);
  // Counts of a stack are taken into 1-10: never another nation's pictures.
  gd::NationTable[2].nationInsigniaImage = 300;
  // The picture is the nation's first image plus the count minus one: 300 + 3 - 1 = 302. Count 0
  // is raised to 1 and gives 300; 14 is lowered to 10 and gives 309.
  EXPECT_EQ(gm::UnitBadgeImage(2, 3), 302);
  EXPECT_EQ(gm::UnitBadgeImage(2, 0), 300);
  EXPECT_EQ(gm::UnitBadgeImage(2, 14), 309);
}

TEST_F(Plates, APlateNearTheEdgeMovesInAndOffOtherPlates) {
  Province(1, 0, 1, 100, 100);
  Area() = {0.0f, 1000.0f, 0.0f, 1000.0f};
  // x = 9 lies inside the 10-wide margin at the left edge, so the plate cannot stay where it is
  // asked to stand.
  gm::PlaceBadgePlate(870, 1, 9, 0, 500, 1, "Infantry", 3, 1, 0, 0, 0);
  EXPECT_GT(ObjectPositionX(870), 10.0f);
  EXPECT_EQ(gm::IsObjectPlaceBlocked(870, 1), 0);
  EXPECT_TRUE(Record(870)->visible);

  // A second plate on the first one's place is moved off it.
  Stack(1, 0, 0, 0, 0, 3).markerObject = 870;
  // The first plate's position is read back, since placing moved it from the requested 9. It is
  // also entered as the marker of a stack before the second plate is put on the same point.
  const float x = ObjectPositionX(870), z = ObjectPositionZ(870);
  gm::PlaceBadgePlate(871, 1, x, 0, z, 1, "Infantry", 3, 1, 0, 0, 0);
  EXPECT_EQ(gm::ObjectsOverlap(871, 870, 0), 0);
  EXPECT_EQ(gm::IsObjectPlaceBlocked(871, 1), 0);

  // A city stays where it is put.
  gm::PlaceBadgePlate(872, 1, 5, 0, 5, 1, "city", 0, 1, 0, 0, 0);
  // 5 is deeper in the margin than the 9 that moved the infantry plate, yet a city keeps it
  // exactly.
  EXPECT_FLOAT_EQ(ObjectPositionX(872), 5.0f);
}

TEST_F(Plates, ANarrowMapAreaEndsTheWalk) {
  // 20 across: no point lies 10 inside both edges.
  Area() = {100.0f, 120.0f, 100.0f, 120.0f};
  // The search for a free point has to stop even when none exists; it then settles on the area's
  // lower edge, 100.
  gm::MoveAsideRandomly(110, 110, 10, 10, 1);
  EXPECT_FLOAT_EQ(gd::SharedScratch.position[0], 100.0f);
  Province(1, 0, 1, 110, 110);
  gm::PlaceBadgePlate(870, 1, 105, 0, 105, 1, "Tank", 2, 1, 0, 0, 0);
  EXPECT_TRUE(Exists(870));
  EXPECT_FLOAT_EQ(ObjectPositionX(870), 100.0f);
  // The plate is still created and positioned although its place counts as blocked, so callers get
  // an object in any case here.
  EXPECT_EQ(gm::IsObjectPlaceBlocked(870, 1), 1);
  // A spread below 1: pulled in from the edge, then a step of -0.25.
  Area() = {0.0f, 1000.0f, 0.0f, 1000.0f};
  gm::MoveAsideRandomly(5, 5, 0.5f, 0.5f, 1);
  // The start at 5 is first pulled in to 20, and 20 - 0.25 = 19.75.
  EXPECT_FLOAT_EQ(gd::SharedScratch.position[0], 19.75f);
}

// The test compares the distance of the centres with the sum of the half sizes. The third argument
// selects whether the second object's turn is considered: 0 ignores it, while 1 and 2 use it in
// these cases.
TEST_F(Plates, TurnedGunsOverlapByTheirFootprint) {
  MakeObjectBox(9100, 2, 2, 2);   // at the origin
  MakeObjectBox(9101, 10, 2, 2);  // a gun 10 wide and 2 deep
  struct Case {
    float angle, z;
    int32_t kind;
    bool overlap;
  };
  const Case cases[] = {
      {0, 3, 2, false},   // 1 + 1 < 3
      {90, 3, 2, true},   // width and depth swapped: 1 + 5 > 3
      {45, 3, 2, true},   // square of its width
      {45, 7, 2, false},
      {90, 3, 0, false},  // a plate is not turned
      {270, 5.5f, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    PositionObject(9101, 0, 0, c.z);
    // The angles are cleared before the turn so that no case inherits the heading of the one
    // before.
    RotateObject(9101, 0, 0, 0);
    YRotateObject(9101, c.angle);
    // The answer is the number of the object that is hit, or 0, so it works as a condition and
    // also names the obstacle.
    EXPECT_EQ(gm::ObjectsOverlap(9100, 9101, c.kind), c.overlap ? 9101 : 0);
  }
  // An object is not its own obstacle; otherwise a plate could not find a free place once it
  // exists.
  EXPECT_EQ(gm::ObjectsOverlap(9100, 9100, 0), 0);
}

// With the ground at 0 and water at 10, a tank rests on the water level and a battleship sits 5
// lower. A city ignores the water: 0 - 0.8 + 3 = 2.2. On ground of 20 a tank plate of height 4
// sinks by 0.9 to 19.1.
TEST_F(Plates, BaseHeightStandsOnWaterByKind) {
  gd::WaterLevel = 10.0f;
  Ground() = [](float, float) { return 0.0f; };
  EXPECT_FLOAT_EQ(gm::GetUnitBaseHeight(1, 0, 0, "Tank", 4), 10.0f);
  EXPECT_FLOAT_EQ(gm::GetUnitBaseHeight(1, 0, 0, "BB", 4), 5.0f);
  EXPECT_FLOAT_EQ(gm::GetUnitBaseHeight(1, 0, 0, "city", 4), 0.0f - 4 * 0.2f + 3.0f);
  Ground() = [](float, float) { return 20.0f; };
  EXPECT_FLOAT_EQ(gm::GetUnitBaseHeight(1, 0, 0, "Tank", 4), 20.0f - 4 * 0.225f);
  // Object number 0 means no object, and the routine answers height 0 for it.
  EXPECT_FLOAT_EQ(gm::PlaceMarkerOnObject(0, 1, 1, 1), 0.0f);
}

// Sets up a fighter stack's plate, 870, and model, 871, over a friendly province, with a hostile
// province further along x. The tests fit the pair through FitUnitObjectOnMap and read back the
// plate's size and height.
class Aircraft : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    Province(1, 0, 1, 500, 500);  // friendly to nation 0
    Province(2, 4, 1, 800, 500);  // the enemy's
    // War is entered both ways because the war rule reads a pair in the order it is given.
    gd::RelationTable[0][4] = gd::RelationTable[4][0] = 2;
    BoxModel(10, 300, "unit", 1.0f);
    UnitType(5, "Fighter", 10);
    MakeObjectBox(870, 10, 10, 10);
    MakeObjectBox(871, 2, 2, 2);
    PositionObject(870, 500, 0, 500);
  }
  // Stands in for the hook that tells which plate is in flight.
  static bool Moving(int32_t object) { return object == 870; }
};

TEST_F(Aircraft, FlownInThinUntilLandingAndHoveringOverTheEnemy) {
  // Taken from ScaleForKind so that the expectations follow its formula; the plate is then checked
  // for this height or a third of it.
  const float fullY = gm::ScaleForKind("Fighter", 4, 1, 0, 0, 0).y;
  gm::SceneObjectHooks().isMovingPlate = &Aircraft::Moving;
  gm::FitUnitObjectOnMap(0, 4, 870, 5, 871, 0, 1, 0, -1);
  EXPECT_NEAR(gm::SceneObjectHooks().objectSize(870, 1, true), fullY / 3.0f, 1e-4f);

  // The plate is still reported as moving; the landing answer alone brings back the full height.
  gm::SceneObjectHooks().airLanding = [] { return true; };
  gm::FitUnitObjectOnMap(0, 4, 870, 5, 871, 0, 1, 0, -1);
  EXPECT_NEAR(gm::SceneObjectHooks().objectSize(870, 1, true), fullY, 1e-4f);
  const float base = gm::GetUnitBaseHeight(29041, 500, 500, "Fighter", fullY);
  // The 2 is the lift ScaleForKind gives an aircraft plate that is not cargo.
  EXPECT_NEAR(ObjectPositionY(870), base + 2.0f, 1e-4f);
  // The model sits on the plate's top.
  EXPECT_NEAR(ObjectPositionY(871), ObjectPositionY(870) + fullY / 2.0f, 1e-4f);

  // Over the enemy: thin and 50 higher.
  PositionObject(870, 800, 0, 500);
  const float enemyY = gm::ScaleForKind("Fighter", 4, 2, 0, 0, 0).y;
  // The landing hook still answers true here, so it is the hostile province that makes the plate
  // thin again.
  gm::FitUnitObjectOnMap(0, 4, 870, 5, 871, 0, 2, 0, -1);
  EXPECT_NEAR(gm::SceneObjectHooks().objectSize(870, 1, true), enemyY / 3.0f, 1e-4f);
  // The base height depends on the plate's height, so it has to be asked with the thin third, not
  // with the full size.
  const float enemyBase = gm::GetUnitBaseHeight(29041, 800, 500, "Fighter", enemyY / 3.0f);
  EXPECT_NEAR(ObjectPositionY(870), enemyBase + 2.0f + gm::kAirFlightHeight, 1e-4f);
}

TEST_F(Aircraft, AFlatPlateScalesByOneAndTheSlotFormReadsTheSlot) {
  DeleteObject(870);
  // A plane has no extent along one axis. Dividing the wanted size by that zero would give an
  // infinite scale, so such an axis takes factor 1.
  MakeObjectPlane(870, 10, 10);
  gm::FitUnitObjectOnMap(0, 4, 870, 5, 871, 0, 1, 0, -1);
  for (int axis = 0; axis < 3; ++axis) EXPECT_TRUE(std::isfinite(gm::SceneObjectHooks().objectSize(870, axis, true)));
  gd::UnitSlot& s = Stack(1, 0, 2, 0, 5, 4);
  s.markerObject = 872;
  s.unitObject = 873;
  MakeObjectBox(872, 10, 10, 10);
  MakeObjectBox(873, 2, 2, 2);
  PositionObject(872, 500, 0, 500);
  // Type, count, plate and model come from the slot filled above; the caller passes just province,
  // side and slot.
  gm::FitUnitSlotOnMap(1, 0, 2);
  EXPECT_NEAR(ObjectPositionY(873), ObjectPositionY(872) + gm::SceneObjectHooks().objectSize(872, 1, true) / 2, 1e-4f);
  // Province 160 and side 2 are past the tables' ends, and both calls must return without touching
  // a slot.
  gm::FitUnitSlotOnMap(160, 0, 0);
  gm::FitUnitSlotOnMap(1, 2, 0);
}

class Placement : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    BoxModel(0, 300, "unit", 1.0f, 2, 2, 4);
    UnitType(0, "Infantry", 0);
    gd::NationTable[0].nationInsigniaImage = 400;
    gd::NationTable[12].nationInsigniaImage = 500;
  }
};

// BuildMapUnitObjects is run once over a mixed table. It creates objects for the major nation's
// stack on side 0, lists each province's cities, and fills in the city of the queued production.
TEST_F(Placement, MinorStacksGetNoObjectsAndProductionFindsTheFactoryCity) {
  Province(1, 0, 1, 500, 500);
  Stack(1, 0, 0, 0, 0, 4);
  Stack(1, 0, 1, 12, 0, 2);  // a minor nation's
  Stack(1, 1, 0, 0, 0, 2);   // side 1
  // Two cities in province 1; the second has a factory.
  for (int32_t c : {4, 7}) {
    gd::CityTable[c].province = 1;
    std::strcpy(gd::CityTable[c].nameEngl, "Town");
  }
  gd::CityBuildingTable[4] = {1, 0, 2};
  // City 7 has building type 3, the one whose prodType is set to 1 below. City 4 has type 2, so
  // taking the province's first city would give the wrong answer.
  gd::CityBuildingTable[7] = {2, 0, 3};
  gd::BuildingTypeTable[3].prodType = 1;
  gd::ProductionQueue[0] = {0, 0, 2, 1, 3};
  gd::ProductionQueue[1] = {0, 0, 2, 2, 3};  // a province without cities

  gm::BuildMapUnitObjects();
  EXPECT_EQ(gd::ProvinceCityTable[1][0], 4);
  EXPECT_EQ(gd::ProvinceCityTable[1][1], 7);
  // The city list runs in ascending city number and ends with -1, so readers can stop there.
  EXPECT_EQ(gd::ProvinceCityTable[1][2], -1);
  const gd::UnitSlot& major = gd::UnitSlotTable[1][0][0];
  EXPECT_GT(major.markerObject, 0);
  EXPECT_GT(major.unitObject, 0);
  EXPECT_TRUE(Record(major.markerObject)->visible);
  EXPECT_TRUE(Record(major.unitObject)->visible);
  EXPECT_EQ(gd::UnitSlotTable[1][0][1].markerObject, 0);
  EXPECT_EQ(gd::UnitSlotTable[1][1][0].markerObject, 0);
  EXPECT_EQ(gd::ProductionQueue[0].city, 7);
  // -1 marks a queue entry for which no city was found, since 0 is a valid city number.
  EXPECT_EQ(gd::ProductionQueue[1].city, -1);
}

// A failed model load is reported under "Models" but does not abort the build: the stack keeps its
// 5 units and its plate, and unitObject stays 0 to say there is no model.
TEST_F(Placement, AStackWhoseModelDoesNotLoadKeepsItsUnitsAndPlate) {
  Province(1, 0, 1, 500, 500);
  gd::ModelTable[1].object = 301;
  std::strcpy(gd::ModelTable[1].fileName, "missing.x");
  UnitType(1, "Tank", 1);
  Stack(1, 0, 0, 0, 1, 5);
  gm::BuildMapUnitObjects();
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].numbers, 5);
  EXPECT_GT(gd::UnitSlotTable[1][0][0].markerObject, 0);
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].unitObject, 0);
  EXPECT_TRUE(Reported("Models"));
}

TEST_F(Placement, CarriedStacksGetCargoPlates) {
  Province(1, 0, 0, 500, 500);  // a sea zone
  BoxModel(20, 320, "unit", 1.0f);
  UnitType(9, "Transport", 20);
  Stack(1, 0, 0, 0, 9, 2);
  // carriedBy holds the slot number of the carrier, so 0 points at the transport in slot 0.
  Stack(1, 0, 1, 0, 0, 4).carriedBy = 0;
  gm::BuildMapUnitObjects();
  const float full = gm::ScaleForKind("Infantry", 4, 1, 0, 0, 0).x;
  // The full size is computed with the cargo flag off. The carried stack's plate must be half of
  // it, the cargo factor at sea.
  EXPECT_NEAR(gm::SceneObjectHooks().objectSize(gd::UnitSlotTable[1][0][1].markerObject, 0, true), full * 0.5f, 1e-4f);
}

// Object numbers are handed out from the free range in order, two per convoy, with the cube in the
// province's object 0 and the ship in object 1.
TEST_F(Placement, TwoConvoysTakeCubeShipCubeShip) {
  BoxModel(20, 320, "unit", 1.0f);
  UnitType(9, "Transport", 20);
  Province(1, 0, 0, 100, 100);
  Province(2, 0, 0, 300, 100);
  gd::WaterLevel = 0.0f;
  gm::PlaceConvoyObjects(1, 0, 3, 100, 100, 0);
  gm::PlaceConvoyObjects(2, 0, 2, 300, 100, 1);
  EXPECT_EQ(gd::ProvinceObjectTable[1].object[0], 9041);
  EXPECT_EQ(gd::ProvinceObjectTable[1].object[1], 9042);
  EXPECT_EQ(gd::ProvinceObjectTable[2].object[0], 9043);
  EXPECT_EQ(gd::ProvinceObjectTable[2].object[1], 9044);
  // After four objects the free start is the next number to hand out and the counter is the last
  // one used; the two must move together.
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeFree], 9045);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeCounter], 9044);
  // The cube 10 below the water at most, the ship above it, turned.
  EXPECT_FLOAT_EQ(ObjectPositionY(9041), -5.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(9042), -5.0f + 2.5f);
  EXPECT_FLOAT_EQ(ObjectAngleY(9042), 90.0f);
  EXPECT_NEAR(Scale(9042).x, 0.2f, 1e-6f);
  // Scenery sitting after the free-range start is not taken over.
  MakeObjectCube(9046, 1);
  // 9045 is free and goes to the cube. 9046 is taken, so the ship skips to 9047; a convoy's two
  // numbers therefore need not be adjacent.
  gm::PlaceConvoyObjects(3, 0, 1, 500, 100, 2);
  EXPECT_EQ(gd::ProvinceObjectTable[3].object[0], 9045);
  EXPECT_EQ(gd::ProvinceObjectTable[3].object[1], 9047);
}

// State 1 applies the factors by category and kind, while state 3 leaves the model's own scale. A
// tank as "weapon" collects two sets: x is 20 * 1.5 * 1.1 = 33 and y is 20 * 0.8 * 1.2 = 19.2.
TEST_F(Placement, ModelScaleTripleByKindOnTheMapOnly) {
  struct Case {
    const char* category;
    const char* kind;
    int32_t state;
    float x, y, z;
  };
  const Case cases[] = {
      {"Infantry", "unit", 1, 1.5f, 0.8f, 2.0f}, {"Infantry", "unit", 3, 1, 1, 1},
      {"Artillery", "weapon", 1, 1.5f, 0.8f, 2.0f}, {"BB", "unit", 1, 1.5f, 1.5f, 1},
      {"Tank", "weapon", 1, 1.5f * 1.1f, 0.8f * 1.2f, 2.0f},
      {"Tank", "unit", 1, 1.1f, 1.2f, 1},        {"Bomber", "unit", 1, 1, 1.33f, 1},
      {"Tank", "bu", 1, 1, 1, 1},
  };
  // Scale 2 times the argument 10 gives the 20 that the expected values build on.
  gd::ModelTable[0].scale = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.kind);
    UnitType(0, c.category, 0);
    gd::GameState = c.state;
    gm::ComputeModelScaleTriple(c.kind, 0, 10, 10, 10);
    EXPECT_NEAR(gd::SharedScratch.scale[0], 20 * c.x, 1e-4f);
    EXPECT_NEAR(gd::SharedScratch.scale[1], 20 * c.y, 1e-4f);
    EXPECT_NEAR(gd::SharedScratch.scale[2], 20 * c.z, 1e-4f);
  }
  // A model without scale counts 100 percent from then on.
  gd::ModelTable[0].scale = 0.0f;
  gd::GameState = 3;
  gm::ComputeModelScaleTriple("unit", 0, 1, 1, 1);
  // The 100 is written back into the model row, so later calls see it as well.
  EXPECT_FLOAT_EQ(gd::ModelTable[0].scale, 100.0f);
}

TEST_F(Placement, BuildingsTakeTheirRowsMasterAndScale) {
  BoxModel(21, 303, "building", 1.5f);
  // For "bu" the last argument is a building type, which leads to its model row; for "unit" it is
  // a unit type.
  gd::BuildingTypeTable[2].model = 21;
  const float ground = gm::PlaceModelObject(9100, 10.0f, 0, 0, 0, 0, 5, 0, 5, 0, "bu", 2);
  ASSERT_TRUE(Exists(9100));
  EXPECT_TRUE(IsInstance(9100));
  // The size 10 is in percent and the row's scale is 1.5, so 15 percent is 0.15.
  EXPECT_NEAR(Scale(9100).x, 0.15f, 1e-6f);
  EXPECT_FLOAT_EQ(ground, 0.0f);
  // A unit turns to its default heading on the strategic map.
  UnitType(0, "Infantry", 0, 3);
  gm::PlaceModelObject(9101, 10.0f, 0, 0, 0, 0, 5, 0, 5, 300, "unit", 0);
  EXPECT_FLOAT_EQ(ObjectAngleY(9101), 225.0f);
}

// Puts an own tank stack at (500, 500) with a weak enemy to the north, a strong one to the west
// and a sea zone to the east. The different directions let the resulting heading show which
// neighbour was chosen.
class Facing : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    BoxModel(0, 300, "unit", 1.0f);
    UnitType(0, "Tank", 0);
    UnitType(1, "BB", 0);
    gd::UnitTypeTable[1].CostsPP = 50;
    gd::RelationTable[0][4] = gd::RelationTable[4][0] = 2;
    Province(1, 0, 1, 500, 500);
    Province(2, 4, 1, 500, 800);  // north: weak enemy
    Province(3, 4, 1, 200, 500);  // west: strong enemy
    Province(4, 4, 0, 800, 500);  // a sea zone to the east
    Link(1, 2);
    Link(1, 3);
    Link(1, 4);
    // One unit in the north against five in the west: the weak neighbour is linked first, so
    // picking by link order would give another heading.
    Stack(2, 0, 0, 4, 0, 1);
    Stack(3, 0, 0, 4, 0, 5);
    gd::UnitSlot& own = Stack(1, 0, 0, 0, 0, 2);
    own.unitObject = 871;
    MakeObjectBox(871, 2, 2, 2);
    PositionObject(871, 500, 0, 500);
  }
};

TEST_F(Facing, ATankFacesTheStrongerHostileNeighbour) {
  gm::FaceUnitTowardsEnemy(1, 0, 0);
  // West of it: the heading points along -x.
  EXPECT_NEAR(ObjectAngleY(871), 270.0f, 0.5f);
  // The unit turns about the vertical axis alone and stays upright.
  EXPECT_FLOAT_EQ(ObjectAngleX(871), 0.0f);
  EXPECT_FLOAT_EQ(ObjectAngleZ(871), 0.0f);
}

TEST_F(Facing, AHostileSideInItsOwnProvinceComesFirst) {
  // The attacker's position in the province is straight north of the model, which gives heading 0.
  // A single unit there outranks the five in the neighbouring province.
  gd::ProvinceTable[1].AttackerPosX = 500;
  gd::ProvinceTable[1].AttackerPosZ = 900;
  Stack(1, 1, 0, 4, 0, 1);
  gm::FaceUnitTowardsEnemy(1, 0, 0);
  // Adding 360 and taking the remainder makes 0 and 360 the same heading.
  EXPECT_NEAR(std::fmod(ObjectAngleY(871) + 360.0f, 360.0f), 0.0f, 0.5f);
}

TEST_F(Facing, NoEnemyLeavesTheDefaultHeadingAndAShipEndsAt90Or270) {
  gd::RelationTable[0][4] = gd::RelationTable[4][0] = 0;
  gm::FaceUnitTowardsEnemy(1, 0, 0);
  // 135 is the heading a unit gets when there is nothing hostile to look at.
  EXPECT_FLOAT_EQ(ObjectAngleY(871), 135.0f);

  gd::RelationTable[0][4] = gd::RelationTable[4][0] = 2;
  gd::UnitSlotTable[1][0][0].unitType = 1;
  Stack(4, 0, 0, 4, 1, 1);
  // Ships look at sea zones only: the enemy fleet east of it.
  gm::FaceUnitTowardsEnemy(1, 0, 0);
  EXPECT_FLOAT_EQ(ObjectAngleY(871), 90.0f);
  // The direction is taken from where the zone's marker object stands, not from the province's
  // coordinates. From (500, 500) to (200, 520) the true heading is about 274, and the ship is
  // snapped to 270.
  PositionObject(gd::ProvinceTable[4].markerObject, 200, 0, 520);
  gm::FaceUnitTowardsEnemy(1, 0, 0);
  EXPECT_FLOAT_EQ(ObjectAngleY(871), 270.0f);
  // Slot 16 and province -1 are out of range, and the calls must simply return.
  gm::FaceUnitTowardsEnemy(1, 0, 16);
  gm::FaceUnitTowardsEnemy(-1, 0, 0);
}

// Gives slot 0 a plate and a model and marks it active. Object 872 exists but belongs to no stack
// until a test assigns it.
class Brightness : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    Province(1, 0, 1, 500, 500);
    gd::UnitSlot& s = Stack(1, 0, 0, 0, 0, 2);
    s.markerObject = 870;
    s.unitObject = 871;
    s.active = 1;
    for (int32_t o : {870, 871, 872}) MakeObjectBox(o, 2, 2, 2);
  }
};

TEST_F(Brightness, DimBrightenAndHighlightLevelsAndFlags) {
  // The last argument decides whether the slot's active flag follows the light: with 0 the objects
  // dim to 25 but the stack stays active.
  gm::DimUnitSlotObjects(1, 0, 0, 0);
  EXPECT_EQ(Level(870), 25);
  EXPECT_EQ(Level(871), 25);
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].active, 1);
  gm::DimUnitSlotObjects(1, 0, 0, 1);
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].active, 0);
  gm::BrightenUnitSlotObjects(1, 0, 0, 1);
  EXPECT_EQ(Level(870), 100);
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].active, 1);

  gd::UnitSlotTable[1][0][0].secondMarkerObject = 872;
  gm::DimUnitSlotObjects(1, 0, 0, 1);
  gm::HighlightUnitSlotObjects(1, 0, 0);
  EXPECT_EQ(Level(870), 300);
  EXPECT_EQ(Level(871), 300);
  // Highlighting lifts plate and model to 300 but leaves the second marker at its dimmed level. It
  // also makes the stack active again without a flag argument.
  EXPECT_EQ(Level(872), 25);
  EXPECT_EQ(gd::UnitSlotTable[1][0][0].active, 1);
  // Out of range: nothing.
  for (int32_t p : {-1, 160}) gm::DimUnitSlotObjects(p, 0, 0, 1);
  gm::BrightenUnitSlotObjects(1, 2, 0, 1);
  gm::HighlightUnitSlotObjects(1, 0, 16);
}

TEST_F(Brightness, UndimAllLightsEveryShownStackOfBothSides) {
  gd::UnitSlot& enemy = Stack(1, 1, 3, 4, 0, 1);
  enemy.markerObject = 872;
  Province(2, 0, 1, 800, 800);
  gd::UnitSlot& hidden = Stack(2, 0, 0, 0, 0, 1);
  hidden.markerObject = 873;
  MakeObjectBox(873, 2, 2, 2);
  // Without its province's marker object a stack counts as not shown, so UndimAllUnitObjects
  // passes over it and its level stays 25.
  DeleteObject(gd::ProvinceTable[2].markerObject);
  // The stacks start dimmed and inactive, so any change afterwards comes from UndimAllUnitObjects.
  for (auto [p, side, slot] : {std::tuple{1, 0, 0}, std::tuple{1, 1, 3}, std::tuple{2, 0, 0}})
    gm::DimUnitSlotObjects(p, side, slot, 1);
  gm::UndimAllUnitObjects();
  EXPECT_EQ(Level(870), 100);
  EXPECT_EQ(Level(872), 100);
  EXPECT_EQ(gd::UnitSlotTable[1][1][3].active, 1);
  EXPECT_EQ(Level(873), 25);
  EXPECT_EQ(gd::UnitSlotTable[2][0][0].active, 0);
}

TEST_F(Plates, UncalledRoutines) {
  Area() = {0.0f, 300.0f, 0.0f, 300.0f};
  // The battle area comes from a hook and lies beside the map area with a gap between them. A
  // point answers 0 on the map, 1 in the battle area and 2 in neither.
  gm::SceneObjectHooks().battleArea = [] { return gm::MapArea{1000.0f, 1300.0f, 0.0f, 300.0f}; };
  EXPECT_EQ(gm::MapAreaOfPoint(10, 10), 0);
  EXPECT_EQ(gm::MapAreaOfPoint(1100, 10), 1);
  EXPECT_EQ(gm::MapAreaOfPoint(500, 10), 2);
  // Tiles are counted from the edge of the chosen area: in area 1, x = 1031 is 31 past its left
  // edge and falls in tile 2.
  EXPECT_EQ(gm::MapTileX(1, 1031), 2);
  EXPECT_EQ(gm::MapTileZ(0, 44), 2);
  MakeObjectBox(9100, 2, 2, 2);
  MakeObjectBox(9101, 2, 2, 2);
  PositionObject(9101, 5, 0, 0);
  // The first object takes over the second one's position, and the second is deleted.
  gm::SwapObjectInPlace(9100, 9101);
  EXPECT_FALSE(Exists(9101));
  EXPECT_FLOAT_EQ(ObjectPositionX(9100), 5.0f);
  EXPECT_EQ(gm::ObjectsCollide(9100, 9100), 0);
  // These two calls have no result to compare; they must just run through.
  gm::LayBorderStrip(9100, 1, 2);
  gm::RefreshBadges();

  // A counted text: 4-byte length, then the bytes, cut at 127.
  std::vector<uint8_t> bytes = {200, 0, 0, 0};
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<uint8_t>('a' + i % 26));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("counted.bin", bytes));
  OpenToRead(3, "counted.bin");
  const std::string text = gm::ReadCountedText(3);
  CloseFile(3);
  EXPECT_EQ(text.size(), 127u);
  EXPECT_EQ(text.substr(0, 3), "abc");
  // Channel 4 has not been opened here, and reading from it gives an empty text.
  EXPECT_EQ(gm::ReadCountedText(4), "");
  // A length far past the file's end reads what is there; a negative one reads nothing.
  for (auto [length, want] : {std::pair<std::vector<uint8_t>, std::string>{{0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y'}, "xy"},
                              {{0xFE, 0xFF, 0xFF, 0xFF, 'x'}, ""}}) {
    // The first length is 2147483647 with just two bytes behind it, so reading has to stop at the
    // file's end. The second is -2 as a signed number.
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("counted.bin", length));
    OpenToRead(3, "counted.bin");
    EXPECT_EQ(gm::ReadCountedText(3), want);
    // The file and channel 3 are used again by the next case, so the channel must be closed first.
    CloseFile(3);
  }
}

}  // namespace
