// The world-map scene build and the climate periods.
#include <algorithm>
#include <cmath>

#include "definition_text.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/terrain.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "engine/terrain/terrain.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

using MapBuild = SceneTest;

TEST_F(MapBuild, SampleScene) {
  BuildSample();
  const int32_t t = 29041;
  ASSERT_TRUE(ObjectExist(t));
  EXPECT_TRUE(ImageExists(1));
  EXPECT_TRUE(ImageExists(12));
  EXPECT_TRUE(ImageExists(14));
  EXPECT_TRUE(MatrixExists(9));
  EXPECT_TRUE(ObjectExist(11));
  EXPECT_FALSE(BitmapExists(1));
  EXPECT_EQ(gm::TerrainModuleReady, 1);
  EXPECT_EQ(gm::MapAmbientLight, 60);
  EXPECT_EQ(gd::MapCellsX, 512);
  EXPECT_EQ(gd::MapCellsZ, 512);
  EXPECT_EQ(gd::MapWidth, 3840);  // the sample is a regional map: halved
  EXPECT_EQ(gd::MapDepth, 3840);
  EXPECT_FLOAT_EQ(gd::MapSceneFactor, 0.5f);
  // H = 0.08 x 15 x 1 x 256, L = H x 0.12532552; the terrain sinks by L, the water lies at L - 5.
  const float h = 0.08f * 15.0f * 1.0f * 256.0f;
  const float level = h * 0.12532552f + 0.0f;
  EXPECT_FLOAT_EQ(gd::MapSceneValue, -level);
  EXPECT_FLOAT_EQ(gd::WaterLevel, level - 5.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(t), -level);
  EXPECT_FLOAT_EQ(MatrixPositionY(9), level - 5.0f);
  EXPECT_FLOAT_EQ(gd::MapSceneScale, 3840.0f);  // half of 512 cells x 15

  const gm::MapAreaRecord& area = gm::MapAreaBounds[0];
  const float sizeX = gm::Hooks().objectSizeX(t);
  const float sizeZ = gm::Hooks().objectSizeZ(t);
  EXPECT_GT(sizeX, 3000.0f);
  // The minimap and its marker map the camera through the map sizes: they span the terrain.
  EXPECT_NEAR(sizeX, static_cast<float>(gd::MapWidth), 15.0f);
  EXPECT_NEAR(sizeZ, static_cast<float>(gd::MapDepth), 15.0f);
  EXPECT_EQ(area.areaTerrain, t);
  EXPECT_EQ(area.areaXMin, 0.0f);
  EXPECT_EQ(area.areaXMax, sizeX - 1.0f);
  EXPECT_EQ(area.areaZMin, 0.0f);
  EXPECT_EQ(area.areaZMax, sizeZ - 1.0f);
  EXPECT_EQ(area.cameraXMin, area.areaXMin);
  EXPECT_EQ(area.cameraXMax, area.areaXMax);
  EXPECT_EQ(area.cameraZMin, area.areaZMin);
  EXPECT_EQ(area.cameraZMax, area.areaZMax);
  // The ground height of slot 0 is the terrain's.
  EXPECT_FLOAT_EQ(gm::GetGroundHeight(0, 1000, 1000), GetTerrainGroundHeight(t, 1000, 1000));
}

// Seen from a camera over the map's south-west corner, the patches near it
// keep their triangles and the far ones are drawn from fewer samples, with no
// change to the ground heights; a climate rebuild does the same.
TEST_F(MapBuild, FarTerrainDrawnFromFewerSamples) {
  namespace o3 = engine::object3d;
  BuildSample();
  const float fullDetail = 24.0f * 15.0f;  // 24 cells of 15 units
  const float eyeX = 100.0f, eyeY = 150.0f, eyeZ = 100.0f;
  const float points[][2] = {{100, 100}, {1000, 2500}, {3700, 3700}, {2222.5f, 17.25f}};
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build == 0 ? "new game" : "climate rebuild");
    if (build == 1) {
      ASSERT_EQ(gm::SelectClimaPeriod(12, 1), 1);
    }
    const int32_t t = gm::GetMapTerrainNumber();
    const o3::ObjectRecord* object = o3::ObjectInSlot(t);
    ASSERT_NE(object, nullptr);
    float heights[std::size(points)];
    for (size_t i = 0; i < std::size(points); ++i) heights[i] = GetTerrainGroundHeight(t, points[i][0], points[i][1]);

    engine::terrain::UpdateTerrainDetail(eyeX, eyeY, eyeZ);
    int64_t drawn = 0, full = 0;
    int nearPatches = 0, farPatches = 0;
    for (const o3::MeshRecord* mesh : object->meshes) {
      const o3::Vec3 at = object->transform.position;
      const o3::Vec3 lo = mesh->bounds->boxMin, hi = mesh->bounds->boxMax;
      const float dx = std::max({lo.x + at.x - eyeX, 0.0f, eyeX - hi.x - at.x});
      const float dy = std::max({lo.y + at.y - eyeY, 0.0f, eyeY - hi.y - at.y});
      const float dz = std::max({lo.z + at.z - eyeZ, 0.0f, eyeZ - hi.z - at.z});
      const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      const int32_t whole = mesh->indexCount / 3;
      drawn += mesh->drawPrimitiveCount;
      full += whole;
      if (distance <= fullDetail) {
        // Whole but for a border shared with a coarser neighbour.
        ++nearPatches;
        EXPECT_GE(mesh->drawPrimitiveCount * 10, whole * 9) << distance;
      } else if (distance > 4.0f * fullDetail) {
        ++farPatches;
        EXPECT_LE(mesh->drawPrimitiveCount, whole / 16) << distance;
      }
    }
    EXPECT_GT(nearPatches, 0);
    EXPECT_GT(farPatches, 100);
    EXPECT_LT(drawn * 8, full) << drawn << " of " << full;
    for (size_t i = 0; i < std::size(points); ++i)
      EXPECT_EQ(GetTerrainGroundHeight(t, points[i][0], points[i][1]), heights[i]) << i;
  }
}

TEST_F(MapBuild, TheGameStartsForm) {
  const gd::ScenarioRecord& s = gd::ScenarioTable[0];
  const std::string xml = std::string(gd::DataFolder) + s.datafileprov;
  int calls = 0;
  gm::Hooks().placeMapUnits = [&] { ++calls; };
  gm::BuildMapScene(0, s.folder, s.map1file, 0, gm::GetMapTerrainNumber(), 1, 1, 12, 13, 14, 15, 0, 9, 17, 9041, 0, -1,
                    xml.c_str());
  EXPECT_TRUE(ObjectExist(29041));
  EXPECT_TRUE(MatrixExists(9));
  EXPECT_TRUE(ImageExists(14));
  EXPECT_EQ(calls, 1);
}

TEST_F(MapBuild, SizesByMapScale) {
  UseDefinition("sizes.txt", DefinitionText({{9, "256"}, {10, "128"}}));
  gd::ScenarioTable[0].mapScale = 1;
  BuildSample();
  EXPECT_EQ(gd::MapWidth, 1920);
  EXPECT_EQ(gd::MapDepth, 960);
  gm::ResetMapScene(1);
  gd::ScenarioIndex = 0;
  gd::ScenarioTable[0].mapScale = 2;
  BuildSample();
  EXPECT_EQ(gd::MapWidth, 3840);
  EXPECT_EQ(gd::MapDepth, 1920);
  EXPECT_EQ(gd::MapCellsZ, 128);
}

TEST_F(MapBuild, LevelsOfTheWaterFactor) {
  // Base 0, water factor 0.5, height scale 1, cell size x 1: H 3840, L 1920.
  UseDefinition("levels.txt", DefinitionText({{11, "0.5"}, {14, "1"}, {20, "0"}}));
  BuildSample();
  EXPECT_EQ(gd::MapSceneValue, -1920.0f);
  EXPECT_EQ(gd::WaterLevel, 1915.0f);
  EXPECT_EQ(ObjectPositionY(29041), -1920.0f);
}

TEST_F(MapBuild, MissingDefinitionBuildsNothing) {
  int calls = 0;
  gm::Hooks().placeMapUnits = [&] { ++calls; };
  gd::CopyField(gd::ScenarioTable[0].map1file, "maps\\valtoria\\none.txt");
  BuildSample(-1, 0);
  EXPECT_FALSE(ObjectExist(29041));
  EXPECT_FALSE(ObjectExist(11));
  EXPECT_EQ(calls, 0);
}

TEST_F(MapBuild, SecondBuildOnlyReadsTheMapXml) {
  int calls = 0;
  gm::Hooks().placeMapUnits = [&] { ++calls; };
  BuildSample(-1, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_STRNE(gd::ProvinceTable[1].nameEngl, "");  // the map XML was read
  // Map depth 256 x 1 x 15 (not the halved MapDepth): z = 3840 - 171 x 15 - 15; x = 13 x 15 + 0.
  EXPECT_EQ(gd::ProvinceTable[1].AttackerPosZ, 1260.0f);
  EXPECT_EQ(gd::ProvinceTable[1].AttackerPosX, 195.0f);
  const gm::MapAreaRecord area = gm::MapAreaBounds[0];
  const float water = gd::WaterLevel;
  std::memset(gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
  // A different definition does not change the standing scene.
  UseDefinition("other.txt", DefinitionText({{11, "0.9"}, {19, "500"}, {26, "10"}}));
  BuildSample(-1, 0);
  EXPECT_EQ(calls, 2);
  EXPECT_STRNE(gd::ProvinceTable[1].nameEngl, "");
  EXPECT_EQ(gd::ProvinceTable[1].AttackerPosZ, 1260.0f);
  EXPECT_EQ(std::memcmp(&area, &gm::MapAreaBounds[0], sizeof area), 0);
  EXPECT_EQ(gd::WaterLevel, water);
  EXPECT_EQ(gm::MapAmbientLight, 60);
  EXPECT_TRUE(ObjectExist(29041));
}

class ClimaPeriods : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // 0 spring 3-5, 1 summer 6-8 and also 5 (overlaps spring), 2 autumn 9-10,
    // 3 winter 11-2 (over the year's end), 4 the thaw in month 3 (behind spring).
    const int32_t periods[5][2] = {{3, 5}, {5, 8}, {9, 10}, {11, 2}, {3, 3}};
    for (int p = 0; p < 5; ++p) {
      gd::ClimaTable[p].start = periods[p][0];
      gd::ClimaTable[p].end = periods[p][1];
    }
    BuildSample();
    for (gd::ProvinceRecord& p : gd::ProvinceTable) {
      p.markerObject = 1;
      p.weather = 77;
      p.Weather1Spring = 1;
      p.Weather2Summer = 2;
      p.Weather3Autumn = 3;
      p.Weather4Winter = 4;
    }
    ASSERT_TRUE(ImageExists(1));
  }
};

TEST_F(ClimaPeriods, PeriodOfMonth) {
  const std::pair<int32_t, int32_t> months[] = {{3, 0}, {5, 0}, {6, 1}, {9, 2}, {11, 3}, {12, 3}, {1, 3}, {2, 3}};
  for (auto [month, period] : months) EXPECT_EQ(gm::ClimaPeriodOfMonth(month), period) << month;
}

TEST_F(ClimaPeriods, RebuildsInTheFirstMonthOfAPeriodOrWhenForced) {
  const gm::MapAreaRecord area = gm::MapAreaBounds[0];
  EXPECT_EQ(gm::SelectClimaPeriod(12, 0), 0);  // inside winter, not its first month
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29041);
  EXPECT_EQ(gd::ProvinceTable[0].weather, 77);

  EXPECT_EQ(gm::SelectClimaPeriod(11, 0), 1);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29042);
  EXPECT_FALSE(ObjectExist(29041));
  EXPECT_TRUE(ObjectExist(29042));
  EXPECT_TRUE(ImageExists(1));
  EXPECT_EQ(gd::ProvinceTable[0].weather, 4);  // winter weather
  gm::MapAreaRecord expected = area;
  expected.areaTerrain = 29042;
  EXPECT_EQ(std::memcmp(&expected, &gm::MapAreaBounds[0], sizeof expected), 0);

  EXPECT_EQ(gm::SelectClimaPeriod(12, 1), 1);  // forced
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29043);
  EXPECT_TRUE(ObjectExist(29043));
  EXPECT_FALSE(ObjectExist(29042));
}

TEST_F(ClimaPeriods, MonthsWithoutPeriodAndOverlaps) {
  gd::ClimaTable[2].start = 0;  // autumn gone: 9 and 10 are in no period
  gd::ClimaTable[2].end = 0;
  EXPECT_EQ(gm::SelectClimaPeriod(9, 1), 0);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29041);
  EXPECT_EQ(gd::ProvinceTable[0].weather, 77);
  // Month 5 is in spring and summer: spring (the lower index) wins; 5 is not its first month.
  EXPECT_EQ(gm::SelectClimaPeriod(5, 0), 0);
  EXPECT_EQ(gm::SelectClimaPeriod(5, 1), 1);
  EXPECT_EQ(gd::ProvinceTable[0].weather, 1);
}

TEST_F(ClimaPeriods, ThawKeepsTheWeather) {
  gd::ClimaTable[0].start = 4;  // spring from 4: month 3 is the thaw only
  EXPECT_EQ(gm::SelectClimaPeriod(3, 0), 1);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29042);
  EXPECT_EQ(gd::ProvinceTable[0].weather, 77);
}

TEST_F(ClimaPeriods, RebuildsFreeTheOldTerrain) {
  // Rebuilds leave one terrain with its heights, one base image and one sea plane.
  constexpr int kRebuilds = 6;
  for (int i = 0; i < kRebuilds; ++i) EXPECT_EQ(gm::SelectClimaPeriod(i % 2 ? 9 : 11, 0), 1);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29041 + kRebuilds);
  for (int32_t t = 29041; t < 29041 + kRebuilds; ++t) EXPECT_FALSE(ObjectExist(t)) << t;
  EXPECT_TRUE(ObjectExist(29041 + kRebuilds));
  EXPECT_EQ(engine::terrain::TerrainCount(), 1);
}

}  // namespace
}  // namespace scenetest
