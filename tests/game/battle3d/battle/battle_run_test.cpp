// A seeded headless battle: the sample scenario's unit types (the fixture's
// own when the sample data are not there) in a province with a defending and
// an attacking army, computer combatants only, two minutes of battle frames
// on a flat field. Two runs from the same seed end in the same tables.
#include <sstream>

#include "game/data/globals.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/fs.h"
#include "tests/game/battle3d/battle/battle_fixture.h"

namespace battletest {
namespace {

using combtest::kAttacker;
using combtest::kDefender;
using combtest::kProvince;

constexpr int32_t kTwoMinutes = 32 * 120;

class HeadlessBattle : public BattleTest {
 protected:
  // Unit types of the sample data when they load: a foot soldier and a
  // vehicle of a cost above 0.
  void ChooseTypes() {
    infantry = 3;
    vehicle = 4;
    static const bool inFiles = platform::fs::SetWorkingFolder("files");
    bool sample = inFiles && platform::fs::Exists(gd::kUniversalDataFile);
    if (sample) {
      gd::XmlMode = gd::kXmlModeData;
      sample = gd::LoadUniversalData(1) == gd::kXmlParsed;
      if (sample) gd::AssignUnitCategories();
    }
    int32_t foot = -1, tank = -1;
    for (int32_t t = 0; sample && t < gd::kUnitTypeCount; ++t) {
      const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      if (u.CostsPP <= 0) continue;
      if (foot < 0 && u.unitClass < 10 && u.movementCode == 0) foot = t;
      if (tank < 0 && u.unitClass >= 10 && u.unitClass < 30 && u.movementCode == 4) tank = t;
    }
    if (foot >= 0 && tank >= 0) {
      infantry = foot;
      vehicle = tank;
      usedSample = true;
      return;
    }
    Type(infantry, 1);
    Type(vehicle, 12, 4, "Hard");
  }

  std::string Run(uint32_t seed) {
    ChooseTypes();
    gd::GameSettings.computerStrength = 50;
    Stack(0, 0, kDefender, infantry, 8);
    Stack(0, 1, kDefender, vehicle, 2);
    Stack(1, 0, kAttacker, infantry, 8);
    Stack(1, 1, kAttacker, vehicle, 2);
    gd::NationTable[kAttacker].playerControl = 0;
    gd::NationTable[kDefender].playerControl = 0;
    gd::OrderExecutionState.battleResult = -1;
    SeedRandom(static_cast<int32_t>(seed));
    clock.SetStepPerRead(1);
    bt::StartBattle(kProvince, kAttacker, kDefender, 0);
    int32_t frames = 0;
    while (frames < kTwoMinutes && gd::GameState == bt::kBattleGameState) {
      bt::RunBattleFrame();
      ++frames;
    }
    std::ostringstream out;
    out << "frames " << frames << " state " << gd::GameState << " result " << gd::OrderExecutionState.battleResult
        << "\n";
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      const cb::CombatantRecord& c = cb::CombatantTable[i];
      out << i << ": " << c.object << " " << c.side << " " << c.unitType << " " << c.state << " " << c.health << " "
          << c.ammunition << " " << c.targetIndex << "\n";
    }
    for (const bf::CapturePoint& p : bf::CapturePointTable) out << "point " << p.owner << " " << p.countdown << "\n";
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t slot = 0; slot < 2; ++slot) {
        const gd::UnitSlot& u = gd::UnitSlotTable[kProvince][side][slot];
        out << "stack " << u.numbers << " " << u.freeNumbers << "\n";
      }
    return out.str();
  }

  int32_t infantry = 3, vehicle = 4;
  bool usedSample = false;
};

TEST_F(HeadlessBattle, TheSameSeedEndsInTheSameTables) {
  const std::string first = Run(4711);
  const int32_t spawned = Live();
  TearDown();
  SetUp();
  const std::string second = Run(4711);
  EXPECT_EQ(first, second);
  EXPECT_GT(spawned, 0);
  RecordProperty("sample_types", usedSample ? "yes" : "no");
}

}  // namespace
}  // namespace battletest
