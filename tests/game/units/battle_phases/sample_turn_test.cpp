// The sea and air phases of a turn of the shipped sample scenario, played
// frame by frame as the execution dispatcher plays them: a fixed seed gives
// the same tables every time.
#include <cstring>
#include <vector>

#include "game/data/turn_bookkeeping.h"
#include "phase_fixture.h"
#include "sample_scenario.h"

namespace unittest {
namespace {

class SampleTurn : public PhaseTest {
 protected:
  // The sample with a box for every province and stack object; false without the data.
  bool Load() {
    for (int32_t o = 1; o < 20000; ++o)
      if (ObjectExist(o)) DeleteObject(o);
    if (!LoadSampleScenario(scene_)) return false;
    InstallServices();
    UnitServices services = CurrentUnitServices();
    services.runStrategicStrikeStep = RunStrategicStrikeStep;
    services.makeObjectSmoke = [this](int32_t object, int32_t image, int32_t strength, int32_t) {
      smokes.push_back({object, image, strength});
    };
    SetUnitServices(services);
    for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].playerControl = 0;
    nextObject = 8000;
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      ProvinceRecord& r = ProvinceTable[p];
      if (r.markerObject <= 0) continue;
      const float x = (r.terrain == 0 ? -100.0f : 100.0f) + static_cast<float>(p % 6) * 60.0f;
      const float z = static_cast<float>(p / 6) * 60.0f;
      MakeBox(r.markerObject, x, 0.0f, z);
      for (int32_t side = 0; side < kSideCount; ++side)
        for (int32_t k = 0; k < kSlotCount; ++k) {
          UnitSlot& u = UnitSlotTable[p][side][k];
          if (u.numbers <= 0) continue;
          u.markerObject = nextObject++;
          u.unitObject = nextObject++;
          u.active = 1;
          u.freeForOrders = 1;
          u.freeNumbers = u.numbers;
          MakeBox(u.markerObject, x, 12.0f, z);
          MakeBox(u.unitObject, x, 12.5f, z);
        }
    }
    // The sample's state has no cities: every land province gets a badge city,
    // the bombers' target 14 a factory.
    int32_t factory = -1;
    for (int32_t kind = 0; kind < kBuildingTypeCount && factory < 0; ++kind)
      if (BuildingTypeTable[kind].prodType == 1) factory = kind;
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      if (ProvinceTable[p].markerObject <= 0 || ProvinceTable[p].terrain == 0 || ProvinceCityTable[p][0] >= 0) continue;
      const int32_t c = 100 + p;
      ProvinceCityTable[p][0] = c;
      CityTable[c].province = p;
      CityTable[c].badgeObject = 6000 + c;
      if (p == 14 && factory >= 0) {
        CityBuildingTable[c] = {3, 6500 + c, factory};
        MakeBox(6500 + c, ObjectPositionX(ProvinceTable[p].markerObject), 10.0f,
                ObjectPositionZ(ProvinceTable[p].markerObject));
      }
    }
    UpdateSeaProvinceHolders();
    RebuildCarrierLoads();
    // Two air orders of nation 0 (a bomber and a fighter) and two sea orders (nations 0 and 1).
    AttackOrder(0, 0, 17, 0, 1, 14, 2);
    AttackOrder(0, 1, 21, 0, 2, 26, 2);
    AttackOrder(0, 2, 5, 0, 0, 4, 2);
    AttackOrder(1, 0, 7, 0, 1, 9, 2);
    return true;
  }

  // Plays phases 52 and 53 to phase 54; the frames used.
  int Play() {
    PhaseCode = kSeaBattle;
    SeaEncounterCursor = 0;
    OrderExecutionState.BattleSubState = 0;
    OrderExecutionState.battleProvince = -1;
    SeedRandom(1234);
    int frames = 0;
    for (; frames < 20000 && PhaseCode < 54; ++frames) {
      FrameTime += 20000;
      switch (OrderExecutionState.BattleSubState) {
        case 0: PhaseCode == kSeaBattle ? RunSeaBattlePhase() : RunAirBattlePhase(); break;
        case 2: RunBattleStep(OrderExecutionState.battleProvince); break;
        case 3:
          RunBattleAftermath();
          if (OrderExecutionState.BattleSubState == 0) ++concluded;
          break;
        default: break;
      }
      RunMove();
      while (StepAttackAnimation()) {
      }
    }
    return frames;
  }

  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      bytes.insert(bytes.end(), b, b + n);
    };
    add(&UnitSlotTable, sizeof UnitSlotTable);
    for (const ProvinceRecord& p : ProvinceTable) add(&p.control, sizeof p.control);
    add(&StockTable, sizeof StockTable);
    add(&NationOrderTable, sizeof NationOrderTable);
    return bytes;
  }

  RecordingMapScene scene_;
  int concluded = 0;
};

TEST_F(SampleTurn, TwoRunsOnAFixedSeedGiveTheSameTables) {
  if (!Load()) GTEST_FAIL() << "the sample scenario is not there";
  const std::vector<uint8_t> start = Snapshot();
  const int frames = Play();
  EXPECT_EQ(PhaseCode, 54);
  EXPECT_GT(concluded, 1);  // at least a sea and an air battle
  const std::vector<uint8_t> first = Snapshot();
  EXPECT_NE(first, start);
  const int firstConcluded = concluded;
  concluded = 0;
  ASSERT_TRUE(Load());
  EXPECT_EQ(Play(), frames);
  EXPECT_EQ(concluded, firstConcluded);
  EXPECT_TRUE(Snapshot() == first);
  UnloadSampleScenario();
}

}  // namespace
}  // namespace unittest
