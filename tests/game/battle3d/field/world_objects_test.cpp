// Furnishing the battlefield: capture-point objects and the headquarters'
// parts, houses and trees by the terrain's items, buildings on slopes, the
// object number rules and what a client takes from the host.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/data/running_game.h"
#include "tests/game/battle3d/field/field_fixture.h"

namespace {

using namespace fieldtest;
using game::data::ObjectNumberRanges;

constexpr int kProvince = 7;
// Rows of the model table. Single tests also register rows 20 and 22 (kPart + 10), so a further
// constant must keep clear of those two.
constexpr int kRespawn = 10, kHQ = 11, kPart = 12, kHouse = 13, kForest = 14, kJungle = 15;

// Starts each test with fresh field tables, six models and an empty item list. The calls under
// test run against `world`, whose `objects` map records what was placed under which number; the
// tests read their results there and in the battle tables.
class WorldObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ResetBattleField();
    SetModules();
    SetRanges();
    ClearModels();
    SetModel(kRespawn, "RespawnPoint", 2, 2.0f);
    SetModel(kHQ, "HQ", 2, 3.0f);
    SetModel(kPart, "HQ-flag", 1, 1.0f);
    // mainObj ties the part to the headquarters' row, and the two offsets are measured from
    // wherever the headquarters ends up: a headquarters at (600, 150) puts the flag at (604, 148).
    game::data::ModelTable[kPart].mainObj = kHQ;
    game::data::ModelTable[kPart].posX = 4.0f;
    game::data::ModelTable[kPart].posZ = -2.0f;
    SetModel(kHouse, "house", 2);
    SetModel(kForest, "tree-forrest", 1);
    SetModel(kJungle, "tree-jungle", 1);
    // The sizes matter to the slope test: 6 wide puts the corners 3 from the centre, and 4 high
    // gives a slope tolerance of 0.2, 5 % of the height.
    world.sizes["house"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 6.0f, 4.0f, 6.0f};
    world.sizes["HQ"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 8.0f, 5.0f, 8.0f};
    // Two different nations, so that a capture point given to the wrong side shows up in the owner
    // checks.
    game::data::OrderExecutionState.attackerNation = 3;
    game::data::OrderExecutionState.defenderNation = 4;
    // An empty list still has work to do: it clears the terrain's old items and ties the province
    // to terrain 2. Without it a test would scatter whatever the table held before.
    SetItems({});
    SetUpBattleGrid();
    ClearPathStore();
  }
  // Replaces the terrain's whole item list, so entries of an earlier call do not linger behind a
  // shorter one. Names are cut to 15 characters, and the list must fit the terrain's item array
  // because the loop does not check it.
  void SetItems(std::vector<std::pair<const char*, int32_t>> items) {
    auto& terrain = game::data::TerrainTypeTable[2];
    std::memset(terrain.items, 0, sizeof(terrain.items));
    for (size_t i = 0; i < items.size(); ++i) {
      std::strncpy(terrain.items[i].item, items[i].first, 15);
      terrain.items[i].weight = items[i].second;
    }
    game::data::ProvinceTable[kProvince].terrain = 2;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& [number, placed] : world.objects) n += placed.name == name;
    return n;
  }
  World world;
};

TEST_F(WorldObjectsTest, ATerrainWithoutItemsGetsCapturePointsOnly) {
  // A second part registered where its limb "pole" stands.
  SetModel(kPart + 10, "HQ-bunker", 2, 1.0f);
  game::data::ModelTable[kPart + 10].mainObj = kHQ;
  std::strcpy(game::data::ModelTable[kPart + 10].desLimb, "pole");
  // Stands in for the model's limb lookup: "pole" is found at (11, 13), while another limb name
  // reports failure. The coordinates are written in both cases, so the returned bool decides
  // whether they count.
  Services().limbPosition = [](int32_t, const char* limb, float& x, float& z) {
    x = 11.0f;
    z = 13.0f;
    return std::string(limb) == "pole";
  };
  platform::SeedRandom(1);
  PlaceBattleWorldObjects(kProvince);
  EXPECT_EQ(Count("RespawnPoint"), 2);
  EXPECT_EQ(Count("HQ"), 1);
  EXPECT_EQ(Count("HQ-flag"), 1);
  EXPECT_EQ(Count("HQ-bunker"), 1);
  // Two respawn points, one headquarters and its two parts make five; anything more would mean
  // that scenery was scattered from an empty list.
  EXPECT_EQ(world.objects.size(), 5u);
  // Owners, countdowns and places inside their spreads.
  for (int k = 0; k < 3; ++k) {
    const CapturePoint& point = CapturePointTable[k];
    const BattleModuleRow& module = BattleModuleTable[k];
    // The first point starts with the attacker (nation 3), the other two with the defender (nation
    // 4).
    EXPECT_EQ(point.owner, k == 0 ? 3 : 4) << k;
    EXPECT_EQ(point.countdown, 30);
    ASSERT_GT(point.object, 0);
    // Module slots count from 1 while the table index k counts from 0.
    EXPECT_EQ(world.objects[point.object].slot, k + 1);
    // The first module's point starts 64 into the module, the others 128. The random spread adds
    // up to 25 in x and, from 128 on, up to 64 in z, so point 0 lies between xMin + 64 and xMin +
    // 89.
    const float baseX = k == 0 ? module.xMin + 64.0f : module.xMin + 128.0f;
    EXPECT_GE(point.x, baseX);
    EXPECT_LE(point.x, baseX + 25.0f);
    EXPECT_GE(point.z, 128.0f);
    EXPECT_LE(point.z, 128.0f + 64.0f);
    // Points are turned by quarter turns, hence no remainder after dividing by 90.
    EXPECT_EQ(std::fmod(world.objects[point.object].angleY, 90.0f), 0.0f);
  }
  EXPECT_EQ(world.objects[CapturePointTable[2].object].name, "HQ");
  // The headquarters part stands at its offset and is listed.
  ASSERT_EQ(HQPartObjectCount(), 2);
  const Placed& part = world.objects[HQPartObjects[0]];
  EXPECT_EQ(part.name, "HQ-flag");
  EXPECT_FLOAT_EQ(part.x, CapturePointTable[2].x + 4.0f);
  EXPECT_FLOAT_EQ(part.z, CapturePointTable[2].z - 2.0f);
  EXPECT_FLOAT_EQ(part.scale, 100.0f);
  EXPECT_EQ(part.slot, 3);
  // A cell holds several ground slots and the object may sit in any of them, so the search does
  // not rely on the order of registration.
  auto inCell = [](CellIndex cell, int32_t object) {
    for (const CellSlot& slot : BattleCellGrid[cell.x][cell.z].ground)
      if (slot.object == object) return true;
    return false;
  };
  EXPECT_TRUE(inCell(WorldToBattleCell(part.x, part.z), HQPartObjects[0]));
  // Cells are 2 units wide: 11 / 2 and 13 / 2 round down to cell (5, 6).
  EXPECT_TRUE(inCell(CellIndex{5, 6}, HQPartObjects[1])) << "the bunker stands in the grid at its limb (11, 13)";
}

// Either missing model stops the whole placement: without a headquarters the respawn points are
// not placed either, and the other way round.
TEST_F(WorldObjectsTest, MissingModelsGiveNoCapturePoints) {
  for (int row : {kRespawn, kHQ}) {
    ResetBattleField();
    world.objects.clear();
    const int32_t object = game::data::ModelTable[row].object;
    game::data::ModelTable[row].object = 0;
    PlaceCapturePointObjects();
    EXPECT_TRUE(world.objects.empty()) << row;
    EXPECT_EQ(CapturePointTable[0].object, 0);
    // Given back before the next round, so that each round runs with exactly one of the two models
    // missing.
    game::data::ModelTable[row].object = object;
  }
}

TEST_F(WorldObjectsTest, APointTheGridCannotTakeGivesUp) {
  // Module 2 lies beyond the grid's 768 units: its headquarters never registers.
  BattleModuleTable[2] = BattleModuleRow{63, 2000.0f, 2256.0f, 0.0f, 256.0f, 0.0f};
  // One point's failure must not undo the others: points 0 and 1 keep their objects while point 2
  // ends with object 0.
  PlaceCapturePointObjects();
  EXPECT_GT(CapturePointTable[0].object, 0);
  EXPECT_GT(CapturePointTable[1].object, 0);
  EXPECT_EQ(CapturePointTable[2].object, 0);
  EXPECT_EQ(Count("HQ"), 0) << "every try deleted again";
  EXPECT_GE(world.deletes, kCapturePointTries);
}

TEST_F(WorldObjectsTest, ScatteredObjectsKeepClearOfCapturePoints) {
  // "rock" has a weight but no model in this fixture, and "tree-jungle" has a model but weight 0,
  // so the list covers both ways an item can yield nothing.
  SetItems({{"house", 10000}, {"tree-forrest", 10000}, {"rock", 10000}, {"tree-jungle", 0}});
  platform::SeedRandom(11);
  PlaceBattleWorldObjects(kProvince);
  const int houses = Count("house"), trees = Count("tree-forrest");
  EXPECT_GT(houses, 100);
  EXPECT_GT(trees, 100);
  EXPECT_EQ(Count("tree-jungle"), 0) << "weight 0";
  for (const auto& [number, placed] : world.objects) {
    if (placed.name != "house" && placed.name != "tree-forrest") continue;
    for (const CapturePoint& point : CapturePointTable) {
      // Distance in the ground plane, centre to centre, against all three points. Houses need more
      // room (12.5) than trees (5).
      const float d = std::hypot(point.x - placed.x, point.z - placed.z);
      EXPECT_GE(d, placed.name == "house" ? 12.5f : 5.0f) << placed.name << " " << number;
    }
  }
}

TEST_F(WorldObjectsTest, WeightTenThousandPlacesAboutOneCellInAHundredAndOne) {
  platform::SeedRandom(21);
  ScatterSceneryKind("tree-jungle", 10000);
  // 383 columns by 128 rows give 49024 cells, so weight 10000 should place about 485 trees; the
  // tolerance of 0.002 allows some 98 either way. Weight 5000 halves that to about 243.
  const double cells = 383.0 * 128.0;
  const double share = Count("tree-jungle") / cells;
  EXPECT_NEAR(share, 1.0 / 101.0, 0.002);
  // Without this the second count would include the trees of the first pass.
  world.objects.clear();
  ScatterSceneryKind("tree-jungle", 5000);
  EXPECT_NEAR(Count("tree-jungle") / cells, 0.5 / 101.0, 0.0015);
  // Column 383 is left out.
  for (const auto& [number, placed] : world.objects) EXPECT_LT(placed.x, 766.0f);
}

TEST_F(WorldObjectsTest, HousesOnSlopesAreRefused) {
  // Ground rising 1 in x: a house 6 wide and 4 high (tolerance 0.2) sees 3 at its corners.
  struct Case {
    const char* what;
    std::function<float(float, float)> ground;
    int placed;
    float sinkTo;
  } cases[] = {
      {"flat", [](float, float) { return 1.0f; }, 1, 1.0f},
      {"steep", [](float x, float) { return x; }, 0, 0.0f},
      {"at 5 %", [](float x, float) { return x > 100.0f ? 0.2f : 0.0f; }, 0, 0.0f},
      {"just below 5 %: sinks to the lowest corner",
       [](float x, float z) { return (x < 100.0f && z < 100.0f) ? 0.0f : 0.19f; }, 1, 0.0f},
  };
  // A house takes a building number (the first scenery one, 5000); the
  // running counter is left alone, placed or refused.
  for (const Case& c : cases) {
    world.objects.clear();
    world.ground = c.ground;
    ObjectNumberRanges[game::data::kRangeCounter] = 10000;
    // With the centre at (100, 100) the corners lie at 97 and 103. In the third case two corners
    // differ by exactly 0.2 and the house is refused, so the limit itself counts as too steep. In
    // the last case three corners stand at 0.19 and one at 0, which is accepted with the house at
    // 0. The flat case ends at height 1 although the call passes 0: the ground decides.
    EXPECT_EQ(PlaceSceneryObject("house", 100.0f, 0.0f, 100.0f), c.placed) << c.what;
    EXPECT_EQ(ObjectNumberRanges[game::data::kRangeCounter], 10000) << c.what;
    if (c.placed) {
      ASSERT_EQ(world.objects.count(5000), 1u) << c.what;
      EXPECT_NEAR(world.objects[5000].y, c.sinkTo, 1e-5) << c.what;
    } else {
      EXPECT_TRUE(world.objects.empty()) << c.what << ": the next building takes its number";
    }
  }
  world.ground = [](float, float) { return 0.0f; };
  EXPECT_EQ(PlaceSceneryObject("tree-forrest", 100.0f, 0.0f, 100.0f), 1) << "trees stand on any slope";
  EXPECT_EQ(PlaceSceneryObject("bush", 100.0f, 0.0f, 100.0f), 0) << "no model";
}

TEST_F(WorldObjectsTest, ObjectNumberRules) {
  // Ranges: scenery 5000, free range 10000, counter 10000.
  struct Case {
    const char* what;
    const char* name;
    std::vector<int32_t> taken;
    int32_t counter;
    int32_t expected;
    int32_t counterAfter;
  } cases[] = {
      {"House: lowest free scenery number", "House", {}, 10000, 5000, 10000},
      {"HQ: past taken ones", "HQ", {5000, 5001}, 10000, 5002, 10000},
      {"house: a building whatever the case of its name", "house", {5000}, 10000, 5001, 10000},
      {"HQ in small letters", "hq", {}, 10000, 5000, 10000},
      {"a kind that only begins like a building", "Houseboat", {}, 10000, 10001, 10001},
      {"tree: counter below the free range", "tree", {10000}, 200, 10001, 10001},
      {"tree: next number taken", "tree", {10006}, 10005, 10000, 10000},
  };
  // Buildings take the lowest free number from 5000 and leave the counter alone. Other kinds
  // advance the counter first: 10000 gives 10001. A counter of 200 is below the free range and
  // also ends at 10001. With the counter at 10005 and 10006 taken, the search falls back to the
  // start of the range and both number and counter become 10000.
  for (const Case& c : cases) {
    world.objects.clear();
    for (int32_t n : c.taken) world.objects[n] = Placed{};
    ObjectNumberRanges[game::data::kRangeCounter] = c.counter;
    EXPECT_EQ(FindFreeBattleObjectNumber(c.name), c.expected) << c.what;
    EXPECT_EQ(ObjectNumberRanges[game::data::kRangeCounter], c.counterAfter) << c.what;
  }
  // Every scenery number taken: one below the free range, its object deleted.
  world.objects.clear();
  for (int32_t n = 5000; n <= 9998; ++n) world.objects[n] = Placed{};
  world.objects[9999] = Placed{};
  EXPECT_EQ(FindFreeBattleObjectNumber("HQ"), 9999);
  EXPECT_EQ(world.objects.count(9999), 0u);
  // Fills the free range to its end. The fallback then gives up the last number, 29999, deleting
  // its object, so the caller still receives a number that is unoccupied.
  for (int32_t n = 10000; n <= 29999; ++n) world.objects[n] = Placed{};
  ObjectNumberRanges[game::data::kRangeCounter] = 10000;
  EXPECT_EQ(FindFreeBattleObjectNumber("tree"), 29999);
  EXPECT_EQ(world.objects.count(29999), 0u);
  // What the host may name in an object record.
  BattleObjectNumbers[1] = 10500;
  // The accepted span runs from 5000 to 29999, both ends included. 10500 lies inside it but is
  // refused because it was just entered in BattleObjectNumbers.
  struct Span {
    int32_t object;
    bool accepted;
  } spans[] = {{4999, false}, {5000, true}, {29999, true}, {30000, false}, {10500, false}, {0, false}, {-3, false}};
  for (const Span& s : spans) EXPECT_EQ(IsBattleObjectNumber(s.object), s.accepted) << s.object;
}

TEST_F(WorldObjectsTest, PickModelByName) {
  SetModel(20, "house", 1);
  // With 1 the lowest available row of that name is chosen, here 13 before 20; with 0 the choice
  // is random among the available rows.
  EXPECT_EQ(PickModelByName("house", 1), kHouse);
  EXPECT_EQ(PickModelByName("House", 1), -1) << "the kind is matched exactly";
  EXPECT_EQ(PickModelByName("barn", 0), -1);
  std::map<int32_t, int> picks;
  platform::SeedRandom(4);
  for (int i = 0; i < 400; ++i) ++picks[PickModelByName("house", 0)];
  // Must come before the two counts below: operator[] on the map would insert a missing row and
  // make the size 2 by itself. Of 400 draws about 200 should fall on each row, so 150 leaves room
  // for chance.
  EXPECT_EQ(picks.size(), 2u);
  EXPECT_GT(picks[kHouse], 150);
  EXPECT_GT(picks[20], 150);
  game::data::ModelTable[kHouse].object = 0;
  EXPECT_EQ(PickModelByName("house", 1), 20) << "a row without a master object is not available";
}

TEST_F(WorldObjectsTest, HostSendsObjectsAndClientsCheckThem) {
  std::vector<ObjectControl> sent;
  std::vector<std::tuple<int32_t, int32_t, int32_t, float>> fields;
  int done = 0;
  // These hooks write into the test's local variables, so they must not outlive it; resetting the
  // services further down drops them.
  Services().isNetworkHost = [] { return true; };
  Services().sendObjectControl = [&](const ObjectControl& c) { sent.push_back(c); };
  Services().sendCapturePointField = [&](int32_t p, int32_t code, int32_t v, float f) { fields.push_back({p, code, v, f}); };
  Services().sendObjectsDone = [&] { ++done; };
  platform::SeedRandom(2);
  PlaceBattleWorldObjects(kProvince);
  ASSERT_EQ(sent.size(), 3u) << "three capture points; the part is not sent";
  EXPECT_EQ(sent[2].model, kHQ);
  EXPECT_EQ(sent[2].moduleSlot, 3);
  EXPECT_FLOAT_EQ(sent[2].scaleY, 3.0f);
  EXPECT_EQ(sent[2].text, "item");
  // Six fields for each of the three points. The fourth one sent, at index 3, carries point 0's
  // owner.
  EXPECT_EQ(fields.size(), 18u);
  EXPECT_EQ(std::get<2>(fields[3]), 3) << "point 0's owner";
  EXPECT_EQ(done, 1);
  // A client applies a record only when every value is sound.
  Services() = FieldServices{};
  // The reset also removed the hooks of `world`, so they are installed again before the client
  // part places anything.
  world.Install();
  struct Case {
    const char* what;
    ObjectControl control;
    bool accepted;
  };
  // Builds a record that is sound apart from what the caller passes in, so each refused case below
  // fails through a single bad value.
  auto control = [](int32_t model, int32_t object, int32_t slot, float x) {
    ObjectControl c;
    c.model = model;
    c.object = object;
    c.moduleSlot = slot;
    c.x = x;
    c.z = 50.0f;
    c.scaleX = c.scaleY = c.scaleZ = 1.0f;
    return c;
  };
  const Case cases[] = {
      {"a house", control(kHouse, 10001, 1, 50.0f), true},
      {"model 200", control(200, 10002, 1, 50.0f), false},
      {"model -1", control(-1, 10002, 1, 50.0f), false},
      {"a unit's number", control(kHouse, 1200, 1, 50.0f), false},
      {"past the span", control(kHouse, 30000, 1, 50.0f), false},
      {"slot 0", control(kHouse, 10002, 0, 50.0f), false},
      {"slot 4", control(kHouse, 10002, 4, 50.0f), false},
      {"x not a number", control(kHouse, 10002, 1, NAN), false},
      {"x infinite", control(kHouse, 10002, 1, INFINITY), false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the size alone tells whether the record was applied; a refused one
    // must leave no object behind.
    world.objects.clear();
    EXPECT_EQ(ApplyObjectControl(c.control), c.accepted) << c.what;
    EXPECT_EQ(world.objects.size(), c.accepted ? 1u : 0u) << c.what;
  }
}

TEST_F(WorldObjectsTest, OneSeedFurnishesTheSameFieldTwice) {
  SetItems({{"house", 3000}, {"tree-forrest", 6000}});
  std::map<int32_t, std::tuple<std::string, float, float, float>> first;
  std::vector<int32_t> firstCosts;
  for (int run = 0; run < 2; ++run) {
    ResetBattleField();
    SetModules();
    // Puts the number counter back to its start. Otherwise the second run's trees would continue
    // from the first run's numbers and the maps, keyed by number, would differ even with equal
    // positions.
    SetRanges();
    world.objects.clear();
    platform::SeedRandom(77);
    PlaceBattleWorldObjects(kProvince);
    // Runs after the placement because the costs are to reflect the objects now standing in the
    // grid.
    BuildBattleCellCosts();
    std::map<int32_t, std::tuple<std::string, float, float, float>> objects;
    for (const auto& [n, p] : world.objects) objects[n] = {p.name, p.x, p.y, p.z};
    std::vector<int32_t> costs(&PathCostGrid[0][0], &PathCostGrid[0][0] + kGridX * kGridZ);
    if (run == 0) {
      first = objects;
      firstCosts = costs;
    } else {
      // Compared exactly, without a tolerance: the same seed must repeat the same numbers, names
      // and coordinates to the last bit.
      EXPECT_EQ(objects, first);
      EXPECT_EQ(costs, firstCosts);
    }
  }
  // Guards against an empty success: two bare fields would be equal too, and the capture points
  // with their part make up just four objects.
  EXPECT_GT(first.size(), 20u);
}

}  // namespace
