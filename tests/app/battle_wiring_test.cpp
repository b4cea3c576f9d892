// The first-person battle in the wired program: the sample game started
// headless, a battle of two armies in one of its provinces started through
// the flow's entry as the battle box's first-person choice starts it, a
// battlefield of three terrains with its capture points and combatants,
// battle frames, and the way back to the map through the cancel box (an
// automatic battle of the same province) or with a beaten side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/commands/collision.h"
#include "engine/commands/file.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/terrain.h"
#include "engine/terrain/terrain.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/selection.h"
#include "game/data/net_tables.h"
#include "game/flow/entries.h"
#include "game/flow/flow.h"
#include "game/flow/loading_screen.h"
#include "game/flow/strategic_frame.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/remote_calls.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace gd = game::data;
namespace gf = game::flow;
namespace gn = game::net;
namespace sh = game::battle3d::shots;

class WiredBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Options options;
    options.seed = 5;
    if (!game.Start(options)) GTEST_FAIL() << game.failure();
    // The program's start runs the collision library (which seeds the generator from the clock).
    QC_Start();
    SeedRandom(options.seed);
  }

  // A land province held by a major nation, with a defending and an
  // attacking army of the sample's foot soldiers.
  bool SetUpBattle() {
    int32_t foot = -1;
    for (int32_t t = 0; t < gd::kUnitTypeCount && foot < 0; ++t) {
      const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      if (u.CostsPP > 0 && u.unitClass < 10 && u.movementCode == 0) foot = t;
    }
    for (int32_t p = 0; p < gd::kProvinceCount && province < 0; ++p) {
      const gd::ProvinceRecord& r = gd::ProvinceTable[p];
      if (r.control >= 0 && r.control < gd::kMajorCount && r.terrain > 0 && r.markerObject > 0) province = p;
    }
    if (foot < 0 || province < 0) return false;
    defender = gd::ProvinceTable[province].control;
    attacker = (defender + 1) % gd::kMajorCount;
    for (int32_t side = 0; side < 2; ++side) {
      gd::UnitSlot& s = gd::UnitSlotTable[province][side][15];
      s.nation = side == 0 ? defender : attacker;
      s.unitType = foot;
      s.numbers = 6;
      s.startNumbers = 6;
      s.carriedBy = -1;
      s.targetProv = -1;
    }
    gd::NationTable[attacker].playerControl = 1;  // the player fights as the attacker
    gd::OrderExecutionState.battleProvince = province;
    gd::OrderExecutionState.attackerNation = attacker;
    gd::OrderExecutionState.defenderNation = defender;
    gd::OrderExecutionState.battleResult = -1;
    return true;
  }

  void StartThroughTheFlow() {
    ASSERT_TRUE(gf::Battle().startBattle);
    ASSERT_TRUE(gf::Battle().runBattleFrame);
    gf::Battle().startBattle(province, attacker, defender, 0);
  }

  headless::Game game;
  int32_t province = -1, attacker = -1, defender = -1;
};

TEST_F(WiredBattle, FirstPersonPlayLoadsABattlefieldAndCancellingFightsItAutomatically) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  EXPECT_EQ(gd::GameState, bt::kBattleGameState);
  for (int32_t k = 0; k < bf::kBattleModules; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(bf::BattleModuleTable[k].terrain, 0);
    EXPECT_TRUE(ObjectExist(bf::BattleModuleTable[k].terrain));
    EXPECT_GT(bf::BattleModuleTable[k].xMax, bf::BattleModuleTable[k].xMin);
  }
  // Combatants enter at the capture points, whose objects come from the
  // sample's "RespawnPoint" and "HQ" models: without them nobody enters.
  bool points = false;
  for (const bf::CapturePoint& p : bf::CapturePointTable) points = points || p.object > 0;
  int32_t live = 0;
  for (const cb::CombatantRecord& c : cb::CombatantTable) live += c.object > 0 && ObjectExist(c.object) ? 1 : 0;
  if (points) {
    EXPECT_GT(live, 0);
    EXPECT_GE(cb::OwnCombatantIndex, 0);
  }
  const int32_t firstTerrain = bf::BattleModuleTable[0].terrain;

  for (int32_t frame = 0; frame < 64; ++frame) EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kBattleGameState);
  EXPECT_EQ(bt::BattleModeActive(), 1);

  // Escape twice, a second apart: the battle ends without a result.
  EXPECT_EQ(bt::HandleCancelKey(), 0);
  WaitMilliseconds(1100);
  ASSERT_EQ(bt::HandleCancelKey(), 1);
  bt::BattleEndRequested() = 1;
  gd::OrderExecutionState.battleResult = -1;
  EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
  EXPECT_EQ(gd::GameState, bt::kMapGameState);
  EXPECT_FALSE(ObjectExist(firstTerrain));
  EXPECT_FALSE(engine::terrain::FindTerrainRecord(firstTerrain));
  // Fought again as an automatic battle of the same province.
  EXPECT_EQ(gd::OrderExecutionState.battleProvince, province);
  EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 2);

  // The next battle's terrains take new numbers.
  gd::OrderExecutionState.battleResult = -1;
  StartThroughTheFlow();
  EXPECT_NE(bf::BattleModuleTable[0].terrain, firstTerrain);
  EXPECT_TRUE(ObjectExist(bf::BattleModuleTable[0].terrain));
}

TEST_F(WiredBattle, ABeatenSideEndsTheProvinceBattleAfterTheMapIsBack) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  for (int32_t frame = 0; frame < 8; ++frame) gf::Battle().runBattleFrame();
  gd::OrderExecutionState.battleResult = 1;  // the attacker is beaten
  bt::BattleEndRequested() = 1;
  EXPECT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
  // The result came through the state file across the reload: the province
  // battle goes to its aftermath with the attacker beaten.
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
  EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 3);
  EXPECT_EQ(gd::OrderExecutionState.battleProvince, province);
  EXPECT_EQ(gd::UnitSlotTable[province][0][15].nation, defender);
}


// The map after a first-person battle, as its first frame shows it: the HUD's
// buttons are back, and an amount badge the map placed before the battle
// (and hid since) does not stand at its old place.
TEST_F(WiredBattle, TheMapComesBackWithItsHudAndWithoutStrayBadges) {
  ASSERT_TRUE(SetUpBattle());
  const int32_t badge = gf::kFirstDigitSprite + 4;
  ASSERT_EQ(SpriteExists(badge), 1);
  PositionSprite(badge, 300, 260);
  HideSprite(badge);
  gd::SelectionState.dialogAmount = -1;
  StartThroughTheFlow();
  for (int32_t frame = 0; frame < 8; ++frame) gf::Battle().runBattleFrame();
  gd::OrderExecutionState.battleResult = 1;
  bt::BattleEndRequested() = 1;
  ASSERT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
  std::vector<int32_t> badges;
  for (int32_t s = gf::kFirstDigitSprite; s <= gf::kQuestionSprite; ++s)
    if (SpriteExists(s) && SpriteVisible(s)) badges.push_back(s);
  EXPECT_EQ(badges, std::vector<int32_t>{}) << "badges over the map after the battle";
  for (int32_t button : {24, 25, 41}) EXPECT_EQ(SpriteVisible(button), 1) << "HUD button " << button;
}

// The map's compass needle is the battle's radar arrow: after each of two
// battles it stands where the map had it, as it was (place, size, picture,
// turn, visibility). While the battle's loading screen is up no sprite of
// the map shows over it, only the screen's own photos.
TEST_F(WiredBattle, TheCompassStandsInItsPlaceAfterEachBattleAndTheLoadingScreenShowsNoMapSprite) {
  constexpr int32_t kCompass = 22;
  ASSERT_TRUE(SetUpBattle());
  ASSERT_EQ(SpriteExists(kCompass), 1);
  struct Look {
    int32_t x, y, width, height, image, visible;
    float angle;
    bool operator==(const Look&) const = default;
  };
  auto look = [] {
    return Look{SpriteX(kCompass), SpriteY(kCompass), SpriteWidth(kCompass), SpriteHeight(kCompass),
                SpriteImage(kCompass), SpriteVisible(kCompass), SpriteAngle(kCompass)};
  };
  const Look first = look();
  std::vector<int32_t> shownWhileLoading;
  gf::EngineEntries e = gf::Engine();
  const std::function<void()> sync = e.sync;
  e.sync = [&shownWhileLoading, sync] {
    if (gf::LoadingScreenUp())
      for (int32_t s = 1; s < 1000; ++s)
        if (s != gf::kPhotoImageA && s != gf::kPhotoImageB && SpriteExists(s) && SpriteVisible(s))
          shownWhileLoading.push_back(s);
    if (sync) sync();
  };
  gf::SetEngineEntries(e);
  for (int battle = 1; battle <= 2; ++battle) {
    SCOPED_TRACE(battle);
    // A frame of the map, as the battle box's choice comes from one.
    gf::RunLoopPass(gf::kStateMap);
    ASSERT_FALSE(gf::LoadingScreenUp());
    // The map turns the needle with its camera; it stays where the HUD put it.
    const Look before = look();
    EXPECT_EQ(before.x, first.x);
    EXPECT_EQ(before.y, first.y);
    gd::OrderExecutionState.battleResult = -1;
    StartThroughTheFlow();
    ASSERT_EQ(gd::GameState, bt::kBattleGameState);
    // The arrow stands on the radar while the battle runs.
    for (int32_t frame = 0; frame < 8; ++frame) gf::Battle().runBattleFrame();
    EXPECT_EQ(SpriteVisible(kCompass), 1);
    gd::OrderExecutionState.battleResult = 1;
    bt::BattleEndRequested() = 1;
    ASSERT_EQ(gf::Battle().runBattleFrame(), bt::kMapGameState);
    const Look after = look();
    EXPECT_TRUE(after == before) << "compass at " << after.x << "," << after.y << " " << after.width << "x"
                                 << after.height << " turned " << after.angle << ", was at " << before.x << ","
                                 << before.y;
    for (int32_t n = 81; n <= 88; ++n) EXPECT_EQ(SpriteExists(n), 0) << "capture point sprite " << n;
  }
  EXPECT_EQ(shownWhileLoading, std::vector<int32_t>{}) << "sprites over the loading screen";
}

// The records a host queued, taken apart in order.
std::vector<gn::DecodedRecord> QueuedRecords() {
  std::vector<uint8_t> bytes(static_cast<size_t>(gn::NetOutputBuffer.mainUsed));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(MemblockByte(gn::kMainBlock, static_cast<int32_t>(i)));
  std::vector<gn::DecodedRecord> records;
  size_t at = 0;
  while (at < bytes.size()) {
    gn::DecodedRecord d;
    const std::string error = gn::TakeRecordApart(bytes.data() + at, static_cast<int32_t>(bytes.size() - at), d);
    EXPECT_EQ(error, "");
    if (!error.empty() || d.length == 0) break;
    records.push_back(d);
    at += static_cast<size_t>(d.length);
  }
  return records;
}

// The host's records read on a client: control records through the control
// handler, category 33 through the state categories.
void ReadOnClient(const std::vector<gn::DecodedRecord>& records) {
  gd::NetworkHost = 0;
  for (const gn::DecodedRecord& d : records) {
    if (d.type >= 1000 && d.type < 2000)
      gn::ApplyControlRecord(d.type, d.field, d.kind, d.integer, d.real, d.text, 0);
    else
      gn::ApplyStateCategory(d.type, d.index, d.sub1, d.sub2, d.field, d.integer, d.real, d.text);
  }
}

int32_t ModelRowNamed(const char* name) {
  for (int32_t row = 0; row < gd::kModelCount; ++row)
    if (strcasecmp(gd::ModelTable[row].typ, name) == 0) return row;
  return -1;
}

class WiredField : public WiredBattle {
 protected:
  void SetUp() override {
    WiredBattle::SetUp();
    if (IsSkipped()) return;
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports.push_back(e.text); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gn::ClearNetBuffers();
  }
  std::vector<std::string> reports;
};

TEST_F(WiredField, VehiclesTiltToTheGroundAndSoldiersStayUpright) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  int32_t vehicleType = -1, footType = -1;
  for (int32_t t = 0; t < gd::kUnitTypeCount; ++t) {
    const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
    if (u.CostsPP <= 0 || u.unitClass >= 30) continue;
    if (vehicleType < 0 && u.movementCode == 4) vehicleType = t;
    if (footType < 0 && u.movementCode == 0) footType = t;
  }
  ASSERT_GE(vehicleType, 0);
  ASSERT_GE(footType, 0);
  // A box standing across a slope of the middle module.
  constexpr int32_t kRow = 40;
  cb::CombatantRecord& c = cb::CombatantTable[kRow];
  const int32_t object = 39990;
  MakeObjectBox(object, 6.0f, 3.0f, 4.0f);
  const bf::BattleModuleRow& m = bf::BattleModuleTable[1];
  // A gentle slope: the ground rises by 0.1 to 2 along the box.
  float bestX = 0.0f, bestZ = 0.0f;
  bool found = false;
  for (float x = m.xMin + 10.0f; x < m.xMax - 10.0f && !found; x += 7.0f)
    for (float z = m.zMin + 10.0f; z < m.zMax - 10.0f && !found; z += 7.0f) {
      float low = 1e9f, high = -1e9f;
      for (float dx : {-4.0f, 4.0f})
        for (float dz : {-3.0f, 3.0f}) {
          const float h = GetTerrainGroundHeight(m.terrain, x + dx, z + dz);
          low = std::min(low, h);
          high = std::max(high, h);
        }
      if (high - low >= 0.1f && high - low <= 2.0f) found = true, bestX = x, bestZ = z;
    }
  ASSERT_TRUE(found) << "no gentle slope in the middle module";
  PositionObject(object, bestX, GetTerrainGroundHeight(m.terrain, bestX, bestZ), bestZ);
  const cb::CombatantRecord saved = c;
  c.object = object;

  c.unitType = footType;
  RotateObject(object, 30.0f, 90.0f, 30.0f);
  bf::TiltToGround(kRow, 1.0f);
  EXPECT_FLOAT_EQ(ObjectAngleX(object), 30.0f) << "a soldier is not tilted";
  EXPECT_FLOAT_EQ(ObjectAngleZ(object), 30.0f);

  c.unitType = vehicleType;
  bf::TiltToGround(kRow, 1.0f);
  // Eased at full speed onto the slope under the box's four corners.
  EXPECT_NE(ObjectAngleX(object), 30.0f);
  auto signedAngle = [](float a) { return a > 180.0f ? a - 360.0f : a; };
  EXPECT_LT(std::fabs(signedAngle(ObjectAngleX(object))), 25.0f);
  EXPECT_LT(std::fabs(signedAngle(ObjectAngleZ(object))), 30.0f);
  EXPECT_NEAR(ObjectAngleY(object), 90.0f, 1e-3f) << "the heading stays";
  const float tilted = ObjectAngleX(object);
  bf::TiltToGround(kRow, 1.0f);
  EXPECT_NEAR(ObjectAngleX(object), tilted, 1e-3f) << "on the slope it stays";
  c = saved;
  DeleteObject(object);
}

TEST_F(WiredField, TheRadarPictureAndTheHeadquartersLimbsAndCellsComeFromTheEngine) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  ASSERT_TRUE(ImageExists(80));
  EXPECT_EQ(ImageWidth(80), 384);
  EXPECT_EQ(ImageHeight(80), 128);

  const int32_t hqRow = ModelRowNamed("HQ");
  ASSERT_GE(hqRow, 0);
  // The headquarters is the capture point its parts stand beside.
  ASSERT_GT(bf::HQPartObjectCount(), 0);
  int32_t hq = 0;
  float nearest = 1e9f;
  for (const bf::CapturePoint& p : bf::CapturePointTable) {
    if (p.object <= 0 || !ObjectExist(p.object)) continue;
    const float d = std::fabs(ObjectPositionX(p.object) - ObjectPositionX(bf::HQPartObjects[0])) +
                    std::fabs(ObjectPositionZ(p.object) - ObjectPositionZ(bf::HQPartObjects[0]));
    if (d < nearest) nearest = d, hq = p.object;
  }
  ASSERT_GT(hq, 0) << "no headquarters on the field";

  // Each part stands where its named limb is.
  int32_t part = 0;
  for (int32_t row = 0; row < gd::kModelCount && part < bf::HQPartObjectCount(); ++row) {
    const gd::ModelRecord& r = gd::ModelTable[row];
    if (row == hqRow || r.typ[0] == '\0' || r.mainObj != hqRow) continue;
    const int32_t object = bf::HQPartObjects[part++];
    SCOPED_TRACE(r.typ);
    ASSERT_TRUE(ObjectExist(object));
    float x = -1.0f, z = -1.0f;
    if (r.desLimb[0] != '\0') {
      ASSERT_TRUE(bf::Services().limbPosition(object, r.desLimb, x, z));
      EXPECT_NEAR(x, ObjectPositionX(object), ObjectSizeXEx(object, 1) + 1.0f);
      EXPECT_NEAR(z, ObjectPositionZ(object), ObjectSizeZEx(object, 1) + 1.0f);
    }
    EXPECT_FALSE(bf::Services().limbPosition(object, "no such limb", x, z));
  }
  EXPECT_GT(part, 0);
  float x = 0.0f, z = 0.0f;
  EXPECT_FALSE(bf::Services().limbPosition(0, "x", x, z)) << "no object";

  // The probe finds the headquarters' walls in some of its cells, none far away.
  const bf::CellIndex centre = bf::WorldToBattleCell(ObjectPositionX(hq), ObjectPositionZ(hq));
  const int32_t reach = static_cast<int32_t>(std::max(ObjectSizeXEx(hq, 1), ObjectSizeZEx(hq, 1)) * 0.25f) + 1;
  int32_t blocked = 0, cells = 0;
  for (int32_t dx = -reach; dx <= reach; ++dx)
    for (int32_t dz = -reach; dz <= reach; ++dz) {
      ++cells;
      blocked += bf::IsCellFreeOfObject(centre.x + dx, centre.z + dz, hq) == 0 ? 1 : 0;
    }
  EXPECT_GT(blocked, 0);
  EXPECT_LT(blocked, cells) << "a building with room inside";
  const int32_t far = centre.x > 192 ? 5 : 378;
  EXPECT_EQ(bf::IsCellFreeOfObject(far, centre.z, hq), 1);
  EXPECT_FALSE(ObjectPositionX(26) > -29999.0f) << "the probe is parked";
}

TEST_F(WiredField, TheHostsModulesObjectsAndCapturePointsRebuildThemOnAClient) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  gn::ClearNetBuffers();
  const bf::FieldServices& f = bf::Services();

  // A module texture of slot 1 with its height scale.
  const int32_t terrain = gd::ProvinceTable[province].terrain, weather = gd::ProvinceTable[province].weather;
  const bf::ModuleDraw draw = bf::BattleModuleDraws[1];
  const std::string texture = bf::ModulePath(draw.module) + bf::TextureSuffix(weather, terrain);
  const float scale = bf::BattleHeightScale[1];
  f.sendModuleControl(bf::ModuleControl{texture, 1, 0, draw.flip, draw.mirror, 0, scale * 100.0f});
  // One of the headquarters' parts, and the first capture point.
  const int32_t hqRow = ModelRowNamed("HQ");
  int32_t partRow = -1;
  for (int32_t row = 0; row < gd::kModelCount && partRow < 0; ++row)
    if (row != hqRow && gd::ModelTable[row].typ[0] && gd::ModelTable[row].mainObj == hqRow) partRow = row;
  ASSERT_GE(partRow, 0);
  const int32_t part = bf::HQPartObjects[0];
  ASSERT_TRUE(ObjectExist(part));
  bf::ObjectControl o;
  o.model = partRow;
  o.object = part;
  o.moduleSlot = 2;
  o.x = ObjectPositionX(part);
  o.y = ObjectPositionY(part);
  o.z = ObjectPositionZ(part);
  o.angleY = 90.0f;
  o.scaleX = o.scaleY = o.scaleZ = 100.0f;
  f.sendObjectControl(o);
  const bf::CapturePoint point{123.5f, 4.25f, 60.125f, 3, 17, 4321};
  for (int32_t code = 0; code < 6; ++code) {
    const float real = code == 0 ? point.x : code == 1 ? point.y : code == 2 ? point.z : 0.0f;
    const int32_t value = code == 3 ? point.owner : code == 4 ? point.countdown : code == 5 ? point.object : 0;
    f.sendCapturePointField(0, code, value, real);
  }
  const std::vector<gn::DecodedRecord> records = QueuedRecords();
  ASSERT_EQ(records.size(), 7u + 13u + 6u);
  EXPECT_EQ(records[0].type, gn::kControlBattleModule);
  EXPECT_STREQ(records[0].text, texture.c_str());
  EXPECT_EQ(records[7].type, gn::kControlBattleItem);
  EXPECT_STREQ(records[19].text, "item");
  EXPECT_EQ(records[20].type, 33);

  // The client: its slot-1 texture and height scale gone, the part deleted,
  // the capture point empty.
  bf::BattleHeightScale[1] = 0.0f;
  platform::image::Picture blank;
  blank.width = blank.height = 2;
  blank.pixels.assign(4, 0xFF000000u);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(bf::ComposedFile(1, false),
                                              platform::image::Encode(platform::image::SaveFormat::Bmp, blank)));
  DeleteObject(part);
  bf::CapturePointTable[0] = bf::CapturePoint{};
  ReadOnClient(records);

  EXPECT_NEAR(bf::BattleHeightScale[1], scale, 0.002f);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::fs::ReadWholeFile(bf::ComposedFile(1, false), bytes));
  const auto composed = platform::image::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(composed);
  EXPECT_GT(composed->width, 2u) << "the texture was composed again";
  ASSERT_TRUE(ObjectExist(part));
  EXPECT_NEAR(ObjectPositionX(part), o.x, 0.01f);
  EXPECT_NEAR(ObjectPositionZ(part), o.z, 0.01f);
  const bf::CapturePoint& got = bf::CapturePointTable[0];
  EXPECT_NEAR(got.x, point.x, 0.001f);
  EXPECT_NEAR(got.y, point.y, 0.001f);
  EXPECT_NEAR(got.z, point.z, 0.001f);
  EXPECT_EQ(got.owner, point.owner);
  EXPECT_EQ(got.countdown, point.countdown);
  EXPECT_EQ(got.object, point.object);

  // The same object again: it stands, so it takes the next free battle number.
  // (The test's own ask takes one number; the client takes the one after it.)
  const int32_t taken = bf::FindFreeBattleObjectNumber("item");
  ASSERT_GT(taken, 0);
  ASSERT_FALSE(ObjectExist(taken + 1));
  ReadOnClient(std::vector<gn::DecodedRecord>(records.begin() + 7, records.begin() + 20));
  EXPECT_TRUE(ObjectExist(taken + 1));
  EXPECT_TRUE(ObjectExist(part)) << "the standing object is left alone";

  // A peer's object outside the battle's span (a unit's number), a picture
  // outside the module set: refused, nothing made or written.
  gd::NetworkHost = 1;
  gn::ClearNetBuffers();
  const int32_t unit = gd::ObjectNumberRanges[gd::kRangeUnits] + 1;
  if (ObjectExist(unit)) DeleteObject(unit);
  o.object = unit;
  f.sendObjectControl(o);
  f.sendModuleControl(bf::ModuleControl{"saves\\temp\\battle.sav", 1, 0, 0, 0, 0, 100.0f});
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(bf::ComposedFile(1, false),
                                              platform::image::Encode(platform::image::SaveFormat::Bmp, blank)));
  reports.clear();
  ReadOnClient(QueuedRecords());
  EXPECT_FALSE(ObjectExist(unit));
  ASSERT_TRUE(platform::fs::ReadWholeFile(bf::ComposedFile(1, false), bytes));
  EXPECT_EQ(platform::image::Decode(bytes.data(), bytes.size())->width, 2u);
  EXPECT_FALSE(reports.empty());
}

TEST_F(WiredField, TheHostsHeightMapGoesOutAsAnImage) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  platform::image::Picture map;
  map.width = map.height = 9;
  for (uint32_t i = 0; i < 81; ++i) map.pixels.push_back(0xFF000000u | (i * 3));
  bf::Services().sendHeightMapImage(map);
  ASSERT_TRUE(ImageExists(100));
  EXPECT_EQ(ImageWidth(100), 9);
  EXPECT_EQ(ImageHeight(100), 9);
  // A turn asks the image module, which keeps the picture as it is.
  bf::Services().rotateScratchImage(90.0f);
  EXPECT_EQ(ImageWidth(100), 9);
}

// A client's height maps come from the host as image messages: the reader
// hands each to the battlefield, which stores it only when it is of the
// module set's size; a refused one leaves the composed file as it was.
TEST_F(WiredField, TheHostsHeightMapsPassTheBattlefieldsCheckBeforeTheyAreStored) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  EXPECT_EQ(gn::HeightMapCounter(), 0) << "each battle counts its height maps from 0";
  ASSERT_TRUE(gn::Hooks().storeHeightMap) << "the battle wires the check into the reader";
  const int32_t n = bf::BattleMapParameters.size;
  ASSERT_GE(n, 2);
  constexpr int32_t kImage = 150, kBlock = 200;
  // An engine image of w x h grey pixels, as an image message gives it.
  auto makeImage = [](int32_t w, int32_t h, int32_t grey) {
    if (MemblockExists(kBlock)) DeleteMemblock(kBlock);
    MakeMemblock(kBlock, 12 + w * h * 4);
    WriteMemblockDword(kBlock, 0, w);
    WriteMemblockDword(kBlock, 4, h);
    WriteMemblockDword(kBlock, 8, 32);
    for (int32_t k = 0; k < w * h; ++k)
      WriteMemblockDword(kBlock, 12 + 4 * k, static_cast<int32_t>(0xFF000000u | (grey * 0x010101u)));
    if (ImageExists(kImage)) DeleteImage(kImage);
    MemblockToImage(kBlock, kImage);
    DeleteMemblock(kBlock);
  };
  struct Case {
    const char* what;
    int32_t width, height, slot;
    bool stored;
  };
  const Case cases[] = {
      {"of the module's size", n, n, 1, true},
      {"a column more", n + 1, n, 1, false},
      {"a row less", n, n - 1, 1, false},
      {"a slot past the three modules", n, n, 3, false},
      {"a wrong size in another slot", 2 * n, 2 * n, 0, false},
  };
  int32_t grey = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grey += 20;
    makeImage(c.width, c.height, grey);
    ASSERT_TRUE(ImageExists(kImage));
    const int32_t slot = c.slot < 3 ? c.slot : 1;
    std::vector<uint8_t> before;
    ASSERT_TRUE(platform::fs::ReadWholeFile(bf::ComposedFile(slot, true), before));
    EXPECT_EQ(gn::Hooks().storeHeightMap(c.slot, kImage), c.stored);
    std::vector<uint8_t> after;
    ASSERT_TRUE(platform::fs::ReadWholeFile(bf::ComposedFile(slot, true), after));
    if (!c.stored) {
      EXPECT_EQ(after, before) << "nothing stored";
      continue;
    }
    const auto picture = platform::image::Decode(after.data(), after.size());
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, static_cast<uint32_t>(n));
    EXPECT_EQ(picture->height, static_cast<uint32_t>(n));
    EXPECT_EQ(picture->At(0, 0) & 0xFFu, static_cast<uint32_t>(grey));
  }
}

TEST_F(WiredField, AClientLeavesTheBattleWhenTheHostConcludesIt) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  for (int32_t frame = 0; frame < 8; ++frame) gf::Battle().runBattleFrame();
  const int32_t firstTerrain = bf::BattleModuleTable[0].terrain;
  ASSERT_TRUE(ObjectExist(firstTerrain));
  ASSERT_TRUE(ObjectExist(bt::kCellProbeObject)) << "the headquarters' cells were probed";
  // A client (the null network has no session: nothing leaves).
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gn::ClearNetBuffers();
  ASSERT_TRUE(gn::RemoteHooks().leaveFirstPersonBattle);
  // Remote call 126 stores the host's province and result first.
  gd::OrderExecutionState.battleProvince = province;
  gd::OrderExecutionState.battleResult = 0;
  gd::GameState = bt::kBattleGameState;
  gn::RemoteHooks().leaveFirstPersonBattle();
  EXPECT_EQ(gd::GameState, bt::kMapGameState);
  EXPECT_EQ(bt::BattleModeActive(), 0);
  EXPECT_FALSE(ObjectExist(firstTerrain));
  EXPECT_FALSE(engine::terrain::FindTerrainRecord(firstTerrain));
  EXPECT_FALSE(ObjectExist(bt::kCellProbeObject)) << "the grid's probe goes with the battle";
  EXPECT_EQ(gd::OrderExecutionState.battleProvince, province);
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 0) << "the host's result survives the reload";
  EXPECT_NE(gd::OrderExecutionState.BattleSubState, 2) << "no automatic battle of its own";
  // The strategic game came back: the armies stand in the province again.
  EXPECT_EQ(gd::UnitSlotTable[province][1][15].nation, attacker);
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 0) << "a client sends no result";
}


std::vector<std::string> LimbNames(int32_t object) {
  std::vector<std::string> names;
  for (int32_t n = 0; n < ObjectLimbCount(object); ++n)
    if (LimbExist(object, n) && LimbName(object, n)) names.emplace_back(LimbName(object, n));
  return names;
}

// A shot into the headquarters' wall knocks off the limb that the model's
// limb row names for the polygon hit, and only that one.
// Every other shot idle, a tracer of no shooter (enabled as a fired shot
// is) flies level from (fromX, y, fromZ) towards (toX, toZ) for up to 40
// frames in shot row 0; false when the row has no object.
bool FlyLevelShot(float fromX, float y, float fromZ, float toX, float toZ) {
  for (sh::ShotRecord& r : sh::ShotTable) r.life = -1, r.active = 0;
  sh::ShotRecord& shot = sh::ShotTable[0];
  if (!ObjectExist(shot.object)) return false;
  PositionObject(shot.object, fromX, y, fromZ);
  PointObject(shot.object, toX, y, toZ);
  QC_EnableObject(shot.object);
  QC_UpdateObject(shot.object);
  shot.active = 1;
  shot.shooter = -1;
  shot.life = 40;
  shot.stepsPerFrame = 4;
  shot.arcFrames = 0;
  shot.explosive = 0;
  for (int32_t frame = 0; frame < 40 && shot.life > 0; ++frame) sh::StepShots();
  return true;
}

// The headquarters on the field: the capture point whose object stands by its
// parts; 0 when there is none.
int32_t HeadquartersObject() {
  int32_t hq = 0;
  for (const bf::CapturePoint& p : bf::CapturePointTable) {
    if (p.object <= 0 || !ObjectExist(p.object)) continue;
    for (int32_t k = 0; k < bf::HQPartObjectCount(); ++k)
      if (std::fabs(ObjectPositionX(p.object) - ObjectPositionX(bf::HQPartObjects[k])) < 30.0f) hq = p.object;
  }
  return hq;
}

// A level shot's line at a wall of the headquarters `hq` from the side
// (dirX, dirZ): level lines across the face, from `reach` away; the first that
// strikes a polygon with a limb pair of `limbRow` names the wall, and the
// shot starts `distance` in front of the point struck. No wall: no such line.
struct WallAim {
  std::string wall;
  float fromX = 0.0f, fromZ = 0.0f, y = 0.0f, toX = 0.0f, toZ = 0.0f;
};
WallAim AimAtWall(int32_t hq, int32_t limbRow, float dirX, float dirZ, float reach, float distance) {
  const float hx = ObjectPositionX(hq), hz = ObjectPositionZ(hq), base = ObjectPositionY(hq);
  WallAim aim;
  for (float across = -2.0f; across <= 2.0f; across += 0.25f)
    for (float up = 0.1f; up <= 0.7f; up += 0.1f) {
      const float ax = hx + dirZ * across, az = hz + dirX * across;
      const float x = ax + dirX * reach, z = az + dirZ * reach;
      const float h = base + up * ObjectSizeYEx(hq, 1);
      if (!QC_RayCast(hq, x, h, z, ax, h, az, 0)) continue;
      const int32_t face = QC_GetCollisionFace(0);
      for (const gd::LimbPair& pair : gd::ModelLimbTable[limbRow].limbs)
        if (pair.polHit == face && pair.limbDes[0]) aim.wall = pair.limbDes;
      if (aim.wall.empty()) continue;
      aim.fromX = QC_GetCollisionX(0) + distance * dirX;
      aim.fromZ = QC_GetCollisionZ(0) + distance * dirZ;
      aim.y = h;
      aim.toX = ax;
      aim.toZ = az;
      return aim;
    }
  return aim;
}

TEST_F(WiredField, AShotIntoTheHeadquartersKnocksOffTheWallItHits) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  const int32_t hqRow = ModelRowNamed("HQ");
  ASSERT_GE(hqRow, 0);
  const int32_t limbRow = gd::ModelTable[hqRow].limbRow;
  ASSERT_GE(limbRow, 0);
  ASSERT_LT(limbRow, gd::kModelLimbRowCount);
  const int32_t hq = HeadquartersObject();
  ASSERT_GT(hq, 0);
  ASSERT_GE(hq, gd::ObjectNumberRanges[gd::kRangeScenery]);
  ASSERT_LT(hq, gd::ObjectNumberRanges[gd::kRangeFree]);
  const std::vector<std::string> before = LimbNames(hq);
  ASSERT_GT(before.size(), 1u) << "the headquarters is one piece";

  // The first side of the building with a limb pair on its face gives the shot's line.
  const float reach = std::max(ObjectSizeXEx(hq, 1), ObjectSizeZEx(hq, 1)) + 4.0f;
  // The shot starts just under a step before the wall, clear of the
  // headquarters' other parts: its first unit step ends inside the thin wall
  // (a step of 1 can pass a wall thinner than that).
  WallAim aim;
  const std::pair<float, float> sides[] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
  for (const auto& d : sides) {
    aim = AimAtWall(hq, limbRow, d.first, d.second, reach, 0.85f);
    if (!aim.wall.empty()) break;
  }
  const std::string& wall = aim.wall;
  ASSERT_FALSE(wall.empty()) << "no face of the headquarters has a limb pair";
  ASSERT_NE(std::find(before.begin(), before.end(), wall), before.end());

  ASSERT_TRUE(FlyLevelShot(aim.fromX, aim.y, aim.fromZ, aim.toX, aim.toZ));

  const std::vector<std::string> after = LimbNames(hq);
  EXPECT_EQ(std::find(after.begin(), after.end(), wall), after.end()) << wall << " still stands";
  EXPECT_EQ(after.size() + 1, before.size()) << "only the wall hit goes";
  EXPECT_TRUE(ObjectExist(hq));
}

// A shot flies in unit steps; the headquarters' walls are 0.3 thick. Whatever
// the distance from which it comes, so that its steps end before and behind a
// wall, the shot stops at the wall and knocks it off: from each side of the
// building a level shot starts at another distance in front of its wall.
TEST_F(WiredField, AShotStopsAtAThinWallWhereverItsStepsEnd) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  const int32_t hqRow = ModelRowNamed("HQ");
  ASSERT_GE(hqRow, 0);
  const int32_t limbRow = gd::ModelTable[hqRow].limbRow;
  ASSERT_GE(limbRow, 0);
  ASSERT_LT(limbRow, gd::kModelLimbRowCount);
  const int32_t hq = HeadquartersObject();
  ASSERT_GT(hq, 0);
  const float reach = std::max(ObjectSizeXEx(hq, 1), ObjectSizeZEx(hq, 1)) + 8.0f;

  struct Case {
    float dirX, dirZ;  // the side the shot comes from
    float distance;    // from the wall's face to the shot's start
  };
  const Case cases[] = {{-1.0f, 0.0f, 1.45f}, {1.0f, 0.0f, 2.55f}, {0.0f, -1.0f, 3.6f}, {0.0f, 1.0f, 5.5f}};
  int32_t walls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.dirX << ", " << c.dirZ << " at " << c.distance);
    const WallAim aim = AimAtWall(hq, limbRow, c.dirX, c.dirZ, reach, c.distance);
    const std::string& wall = aim.wall;
    if (wall.empty()) continue;  // no limb pair on this side's face
    ++walls;
    const std::vector<std::string> before = LimbNames(hq);
    ASSERT_NE(std::find(before.begin(), before.end(), wall), before.end());

    ASSERT_TRUE(FlyLevelShot(aim.fromX, aim.y, aim.fromZ, aim.toX, aim.toZ));

    const std::vector<std::string> after = LimbNames(hq);
    EXPECT_EQ(std::find(after.begin(), after.end(), wall), after.end()) << wall << " still stands";
    EXPECT_EQ(after.size() + 1, before.size()) << "only the wall hit goes";
    // The shot ended at the wall, not inside the building or beyond it.
    const int32_t shot = sh::ShotTable[0].object;
    const float dx = ObjectPositionX(shot) - aim.fromX, dz = ObjectPositionZ(shot) - aim.fromZ;
    EXPECT_LE(std::sqrt(dx * dx + dz * dz), c.distance + 2.5f);
  }
  EXPECT_GE(walls, 2) << "too few walls with limb pairs to try";
}

// Houses are buildings: they take the building numbers, and a shot into a
// house's wall knocks that wall off, as the Models row's limb pairs name it,
// from each of its four sides.
TEST_F(WiredField, AShotKnocksAWallOffAHouse) {
  ASSERT_TRUE(SetUpBattle());
  StartThroughTheFlow();
  const int32_t houseRow = ModelRowNamed("house");
  ASSERT_GE(houseRow, 0);
  const int32_t limbRow = gd::ModelTable[houseRow].limbRow;
  ASSERT_GE(limbRow, 0) << "the sample's house names the walls a shot knocks out";
  ASSERT_LT(limbRow, gd::kModelLimbRowCount);
  // Houses the terrain scattered, or one placed on the field.
  // Houses well inside the field, so that the shots start over it.
  auto inside = [](float x, float z) {
    return x > bf::BattleMinX() + 20.0f && x < bf::BattleMaxX() - 20.0f && z > bf::BattleMinZ() + 20.0f &&
           z < bf::BattleMaxZ() - 20.0f;
  };
  std::vector<int32_t> houses;
  for (int32_t o : bf::BattleBuildingObjects())
    if (ObjectExist(o) && o != bf::CapturePointTable[2].object && inside(ObjectPositionX(o), ObjectPositionZ(o)))
      houses.push_back(o);
  for (float x = bf::BattleMinX() + 40.0f; houses.size() < 4 && x < bf::BattleMaxX() - 40.0f; x += 23.0f)
    for (float z = bf::BattleMinZ() + 40.0f; houses.size() < 4 && z < bf::BattleMaxZ() - 40.0f; z += 31.0f) {
      const int32_t before = static_cast<int32_t>(bf::BattleBuildingObjects().size());
      if (bf::PlaceSceneryObject("house", x, 0.0f, z) == 1)
        houses.push_back(bf::BattleBuildingObjects()[static_cast<size_t>(before)]);
    }
  ASSERT_FALSE(houses.empty());
  for (int32_t house : houses) {
    EXPECT_GE(house, gd::ObjectNumberRanges[gd::kRangeScenery]);
    EXPECT_LT(house, gd::ObjectNumberRanges[gd::kRangeFree]);
  }

  const std::pair<float, float> sides[] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
  std::vector<std::string> knocked;
  for (size_t k = 0; k < 4; ++k) {
    const int32_t house = houses[k % houses.size()];
    const auto& d = sides[k];
    SCOPED_TRACE(testing::Message() << "house " << house << " from " << d.first << ", " << d.second);
    const float hx = ObjectPositionX(house), hz = ObjectPositionZ(house), base = ObjectPositionY(house);
    const float reach = std::max(ObjectSizeXEx(house, 1), ObjectSizeZEx(house, 1)) + 4.0f;
    std::string wall;
    float fromX = 0.0f, fromZ = 0.0f, y = 0.0f, toX = 0.0f, toZ = 0.0f;
    for (float across = -2.0f; across <= 2.0f && wall.empty(); across += 0.25f)
      for (float up = 0.3f; up <= 0.6f && wall.empty(); up += 0.1f) {
        const float ax = hx + d.second * across, az = hz + d.first * across;
        const float x = ax + d.first * reach, z = az + d.second * reach;
        const float h = base + up * ObjectSizeYEx(house, 1);
        if (!QC_RayCast(house, x, h, z, ax, h, az, 0)) continue;
        const int32_t face = QC_GetCollisionFace(0);
        for (const gd::LimbPair& pair : gd::ModelLimbTable[limbRow].limbs)
          if (pair.polHit == face && pair.limbDes[0]) wall = pair.limbDes;
        if (!wall.empty())
          fromX = QC_GetCollisionX(0) + 3.5f * d.first, fromZ = QC_GetCollisionZ(0) + 3.5f * d.second, y = h,
          toX = ax, toZ = az;
      }
    ASSERT_FALSE(wall.empty()) << "no face of this side has a limb pair";
    const std::vector<std::string> before = LimbNames(house);
    ASSERT_NE(std::find(before.begin(), before.end(), wall), before.end());

    ASSERT_TRUE(FlyLevelShot(fromX, y, fromZ, toX, toZ));

    const std::vector<std::string> after = LimbNames(house);
    EXPECT_EQ(std::find(after.begin(), after.end(), wall), after.end()) << wall << " still stands";
    EXPECT_EQ(after.size() + 1, before.size()) << "only the wall hit goes";
    knocked.push_back(wall);
  }
  std::sort(knocked.begin(), knocked.end());
  EXPECT_EQ(knocked, (std::vector<std::string>{"wall_back", "wall_front", "wall_left", "wall_right"}));

  // The battle's end takes the houses away with the rest of its scene.
  bt::ClearBattleScene();
  for (int32_t house : houses) EXPECT_FALSE(ObjectExist(house)) << house;
  EXPECT_TRUE(bf::BattleBuildingObjects().empty());
}

}  // namespace

