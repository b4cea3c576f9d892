// The universal and scenario data files through LoadUniversalData.
#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"

using namespace game::data;

namespace {

// Puts XML through the data loader and checks what reaches the global tables. The fixture clears
// those tables and writes two sample files where the loader looks for them, so the first tests can
// call LoadUniversalData as a whole. Later tests hand short fragments to ParseScenario, which sets
// the reader's global mode and pass before parsing from memory. The last tests use no XML: they
// fill tables by hand and call the lookups and shared operations on them. Since all of this state
// is global, each test has to clear the tables before it relies on them.
const char* kUniversal = R"(<?xml version="1.0" encoding="UTF-8"?>
<universal>
  <table datas="Terrain">
    <row name="BeforeNo"/>
    <row no="0" name="Meer" nameEngl="Sea" timeShip="1.5" combatSeaAttack="10"/>
    <row no="2" name="Wald" nameEngl="Forest" A-item="tree" A-weight="7" H-item="bush" H-weight="3"/>
  </table>
  <table datas="Weather">
    <row no="1" name="Regen" nameEngl="Rain" combatStrategicAttack="-20" cSkyboxPathName="sky\rain" timeFoot="2.25"/>
  </table>
  <table datas="Clima">
    <row no="3" name="Winter" nameEngl="Winter" start="48" end="52" cMapTextureFileAtlantic="winter.png"/>
    <sub subdatas="ClimaWeather" name="Ignored" start="99"/>
  </table>
</universal>)";

// Several values here are chosen for the edge they touch: "Yes" against "yes", a flag of 2, an
// object number of 0, and a scenario row 3 that the table does not have.
const char* kScenario = R"(<?xml version="1.0" encoding="UTF-8"?>
<scenario>
  <table datas="unitType">
    <unit no="5" name="Panzer IV" nameEngl="Panzer IV" category="Tank" model="12" CostsPP="60"
          maintenancePP="2.5" carrier="Yes" singleUse="1" factorySmall="2" speed="4" durability="3"/>
    <unit no="6" name="Essex" carrier="yes" combatType="CV" nation="3"/>
  </table>
  <table datas="Buildings">
    <b no="4" name="Hafen" nameEngl="Port" maintenancePP="1.5" fProductionPriceFactor="0.75" durability="5"/>
  </table>
  <table datas="Models">
    <m no="0" object="0" objectLow="5" scale="0.5" cTextureFile="camo.dds" typ="unit" limb-turret="turret"/>
  </table>
  <table datas="EmpireName">
    <n pl="0" empireName="Deutsches Reich" flagImage="10" WarDeclarationCosts="1.25" playerAxis="0"/>
    <n pl="12" empireName="Ungarn" playerAxis="1" playerAllies="4"/>
  </table>
  <table datas="Scenarios">
    <s no="1" name="Fall Weiss" turnYear="1939" productionOneTurn="yes" Germany="yes" USA="no"
       GermanyAggressiveness="70" map1file="maps\europe.x"/>
    <s no="3" name="Beyond" Japan="yes" JapanAggressiveness="99"/>
  </table>
</scenario>)";

class UniversalDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datatest::ClearTables();
    // Model 0 is a real row, so a limb row holding 0 would name it as its owner. -1 matches no
    // model.
    for (ModelLimbRecord& row : ModelLimbTable) row.model = -1;
    datatest::WriteGameFile(kUniversalDataFile, kUniversal);
    datatest::WriteGameFile(std::string(DataFolder) + ScenarioDataFile, kScenario);
  }
};

TEST_F(UniversalDataTest, UniversalFileFillsTerrainWeatherAndClima) {
  // Has to exist before the load, because the reports are counted from it afterwards.
  datatest::ErrorCapture capture;
  EXPECT_EQ(LoadUniversalData(1), kXmlParsed);
  // The one report: the fixture's scenario row 3.
  ASSERT_EQ(capture.errors().size(), 1u);
  EXPECT_EQ(capture.errors()[0].row, 3);

  EXPECT_STREQ(TerrainTypeTable[0].nameEngl, "Sea");
  EXPECT_FLOAT_EQ(TerrainTypeTable[0].columns.timeShip, 1.5f);
  EXPECT_EQ(TerrainTypeTable[0].columns.combatSeaAttack, 10);
  EXPECT_STREQ(TerrainTypeTable[2].items[0].item, "tree");
  EXPECT_EQ(TerrainTypeTable[2].items[0].weight, 7);
  // The letter before "-item" picks the entry, counted from A: A goes to items[0], and H, the
  // eighth letter, to items[7].
  EXPECT_STREQ(TerrainTypeTable[2].items[7].item, "bush");
  EXPECT_EQ(TerrainTypeTable[2].items[7].weight, 3);
  // The key before the first "no" went nowhere.
  for (const TerrainTypeRecord& row : TerrainTypeTable) EXPECT_STRNE(row.name, "BeforeNo");

  EXPECT_STREQ(WeatherTable[1].nameEngl, "Rain");
  EXPECT_EQ(WeatherTable[1].combatStrategicAttack, -20);
  EXPECT_STREQ(WeatherTable[1].cSkyboxPathName, "sky\\rain");
  EXPECT_FLOAT_EQ(WeatherTable[1].columns.timeFoot, 2.25f);

  // The sub element after row 3 carries its own name and start. As a row stays selected after its
  // element ends, keys leaking out of "ClimaWeather" would show here as "Ignored" and 99.
  EXPECT_STREQ(ClimaTable[3].name, "Winter");
  EXPECT_EQ(ClimaTable[3].start, 48);
  EXPECT_EQ(ClimaTable[3].end, 52);
  EXPECT_STREQ(ClimaTable[3].cMapTextureFileAtlantic, "winter.png");
}

TEST_F(UniversalDataTest, FlagZeroReadsOnlyTheScenarioFile) {
  LoadUniversalData(0);
  // The universal file is on disk here too, so the empty name shows that flag 0 leaves it unread.
  EXPECT_STREQ(TerrainTypeTable[0].nameEngl, "");
  EXPECT_STREQ(UnitTypeTable[5].name, "Panzer IV");
}

TEST_F(UniversalDataTest, ScenarioFileFillsUnitTypesBuildingsModelsNationsScenarios) {
  LoadUniversalData(1);
  const UnitTypeRecord& tank = UnitTypeTable[5];
  EXPECT_STREQ(tank.category, "Tank");
  EXPECT_EQ(tank.model, 12);
  EXPECT_EQ(tank.CostsPP, 60);
  EXPECT_FLOAT_EQ(tank.maintenancePP, 2.5f);
  EXPECT_EQ(tank.carrier, 0);  // "Yes" is not "yes"
  EXPECT_EQ(tank.singleUse, 1);
  // The file says 2. A flag column takes "1" or "yes" as set, as singleUse and row 6's carrier
  // show, but 2 does not count as set.
  EXPECT_EQ(tank.factorySmall, 0);
  EXPECT_EQ(UnitTypeTable[6].carrier, 1);
  EXPECT_EQ(UnitTypeTable[6].nation, 3);

  EXPECT_STREQ(BuildingTypeTable[4].nameEngl, "Port");
  EXPECT_FLOAT_EQ(BuildingTypeTable[4].maintenancePP, 1.5f);
  EXPECT_FLOAT_EQ(BuildingTypeTable[4].fProductionPriceFactor, 0.75f);

  // Object numbers are stored with 259 added: 0 becomes 259, and objectLow 5 becomes 264.
  EXPECT_EQ(ModelTable[0].object, 259);
  EXPECT_EQ(ModelTable[0].objectLow, 264);
  EXPECT_FLOAT_EQ(ModelTable[0].scale, 0.5f);
  EXPECT_STREQ(ModelTable[0].limbTurret, "turret");

  EXPECT_STREQ(NationTable[0].empireName, "Deutsches Reich");
  EXPECT_EQ(NationTable[0].flagImage, 10);
  EXPECT_FLOAT_EQ(NationTable[0].WarDeclarationCosts, 1.25f);
  EXPECT_EQ(NationTable[12].playerAxis, 1);
  EXPECT_EQ(NationTable[12].playerAllies, 4);

  EXPECT_STREQ(ScenarioTable[1].name, "Fall Weiss");
  EXPECT_EQ(ScenarioTable[1].turnYear, 1939);
  EXPECT_EQ(ScenarioTable[1].productionOneTurn, 1);
  EXPECT_STREQ(ScenarioTable[1].map1file, "maps\\europe.x");
  // Each nation key fills its own column of the scenario's row: Germany is 0 and USA is 3.
  // Germany's aggressiveness goes to the admin row with the same nation number.
  EXPECT_EQ(PlayableNationTable[1][0], 1);
  EXPECT_EQ(PlayableNationTable[1][3], 0);
  EXPECT_EQ(NationAdminTable[0].aggressiveness, 70);
  // Scenario row 3 is outside the table: none of its keys acted.
  EXPECT_EQ(NationAdminTable[2].aggressiveness, 0);
  // Column 2 is Japan's, which row 3 sets to "yes". Looking at every scenario catches a write that
  // landed in some other row.
  for (auto& row : PlayableNationTable) EXPECT_EQ(row[2], 0);
}

TEST_F(UniversalDataTest, GermanEditionShowsFlag62ForNationZero) {
  // Must be set before the load. The file gives nation 0 flag 10, and the edition's 62 has to win
  // over it.
  Language = 1;
  LoadUniversalData(0);
  EXPECT_EQ(NationTable[0].flagImage, 62);
}

TEST_F(UniversalDataTest, SecondLoadOverwritesOnlyWhatTheFilesName) {
  LoadUniversalData(1);
  // The file has no tspWeight for unit 5 and no row 100, so both values must survive. CostsPP is
  // named there and returns to 60. A loader that cleared its tables first would fail here.
  UnitTypeTable[5].tspWeight = 9;
  UnitTypeTable[100].CostsPP = 77;
  UnitTypeTable[5].CostsPP = 1;
  LoadUniversalData(1);
  EXPECT_EQ(UnitTypeTable[5].CostsPP, 60);
  EXPECT_EQ(UnitTypeTable[5].tspWeight, 9);
  EXPECT_EQ(UnitTypeTable[100].CostsPP, 77);
}

// Documents in memory through the pass-2 readers.
int32_t ParseScenario(const std::string& xml) {
  XmlMode = kXmlModeData;
  BeginDataPass(2);
  // The name only labels reports; the bytes come from the string.
  return ParseXmlBuffer("scenario.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
}

TEST_F(UniversalDataTest, TextureKeysClearTheirState) {
  // Starting from 1 proves that the parse wrote the zeros, since a cleared table would hold them
  // anyway.
  ModelTable[2].textureState = 1.0f;
  ModelTable[2].textureStateBattle = 1.0f;
  ParseScenario(R"(<t datas="Models" no="2" cTextureFile="a.dds" cTextureFileBattle="b.dds"/>)");
  EXPECT_STREQ(ModelTable[2].cTextureFile, "a.dds");
  EXPECT_EQ(ModelTable[2].textureState, 0.0f);
  EXPECT_STREQ(ModelTable[2].cTextureFileBattle, "b.dds");
  EXPECT_EQ(ModelTable[2].textureStateBattle, 0.0f);
}

TEST_F(UniversalDataTest, DestructibleLimbsTakeLimbRows) {
  std::string xml = "<t datas=\"Models\">";
  for (int model = 0; model < 11; ++model)
    xml += "<m no=\"" + std::to_string(model) + "\" limbDes2=\"gun" + std::to_string(model) + "\"/>";
  xml += "<m no=\"20\" polHit3=\"0\" limbDes3=\"x\" desLimb=\"y\"/>";
  // Comes after the rows have run out, so model 1 must be found again by its number. Taking a
  // fresh row would push model 10 out of row 9.
  xml += "<m no=\"1\" polHit10=\"4\" limbDes10=\"tower\" desLimb=\"hull\"/>";
  xml += "</t>";
  ParseScenario(xml);

  for (int model = 0; model < 10; ++model) EXPECT_EQ(ModelTable[model].limbRow, model);
  // The eleventh model shares row 9 and takes it over.
  EXPECT_EQ(ModelTable[10].limbRow, 9);
  EXPECT_EQ(ModelLimbTable[9].model, 10);
  // Pair numbers in the keys count from 1: limbDes2 is limbs[1], and polHit10 is limbs[9].
  EXPECT_STREQ(ModelLimbTable[9].limbs[1].limbDes, "gun10");
  // A zero hit count and one-character names take no row and write nothing.
  EXPECT_EQ(ModelTable[20].limbRow, 0);
  EXPECT_STREQ(ModelTable[20].desLimb, "");
  // A limbRow of 0 is also what model 0 has, so it cannot prove that model 20 took no row. The
  // scan does.
  for (const ModelLimbRecord& row : ModelLimbTable) EXPECT_NE(row.model, 20);
  // Pair 10 of model 1's own row.
  EXPECT_EQ(ModelLimbTable[1].limbs[9].polHit, 4);
  EXPECT_STREQ(ModelLimbTable[1].limbs[9].limbDes, "tower");
  EXPECT_STREQ(ModelTable[1].desLimb, "hull");
}

TEST_F(UniversalDataTest, OutOfRangeValuesAreReportedAndNotStored) {
  datatest::ErrorCapture capture;
  // A value other than 0 tells a refused write, which keeps 3, from one that stores 0.
  UnitTypeTable[7].model = 3;
  ParseScenario(
      R"(<r><t datas="unitType"><u no="7" model="200" nation="40" preUnitType="-2" modelWeapon="199" name="Ok"/>)"
      R"(<u no="250" name="Beyond"/><u name="StillBeyond"/></t>)"
      R"(<m datas="Models" no="1" object="21999742"/></r>)");
  EXPECT_EQ(UnitTypeTable[7].model, 3);
  EXPECT_EQ(UnitTypeTable[7].nation, 0);
  EXPECT_EQ(UnitTypeTable[7].preUnitType, 0);
  EXPECT_EQ(UnitTypeTable[7].modelWeapon, 199);
  EXPECT_STREQ(UnitTypeTable[7].name, "Ok");
  // With the 259 added, 21999742 would become 22000001, which is refused.
  EXPECT_EQ(ModelTable[1].object, 0);
  EXPECT_TRUE(capture.Mentions("model"));
  EXPECT_TRUE(capture.Mentions("nation"));
  EXPECT_TRUE(capture.Mentions("preUnitType"));
  EXPECT_TRUE(capture.Mentions("object"));
  // Row 250 is reported once for its keys.
  int rowReports = 0;
  // "StillBeyond" has no row number of its own, so it still belongs to row 250. Its key must not
  // add a second report.
  for (const auto& e : capture.errors())
    if (e.row == 250) ++rowReports;
  EXPECT_EQ(rowReports, 1);
}

TEST_F(UniversalDataTest, DivisorsBelowOneAreReportedButKept) {
  datatest::ErrorCapture capture;
  ParseScenario(R"(<t datas="unitType" no="8" speed="0" durability="" CostsPP="0"/>)");
  EXPECT_EQ(UnitTypeTable[8].speed, 0);
  // An empty value reads as -1, so durability is below one just as speed 0 is. CostsPP is not a
  // divisor and its 0 passes, which leaves exactly two reports.
  EXPECT_EQ(UnitTypeTable[8].durability, -1);
  EXPECT_TRUE(capture.Mentions("speed"));
  EXPECT_TRUE(capture.Mentions("durability"));
  EXPECT_EQ(capture.errors().size(), 2u);
}

TEST_F(UniversalDataTest, TableNameOutlivesRowSelectionsInPassTwo) {
  // The pl key selects a nation row between the two buildings. "Werft" reaches building 2 only if
  // that selection leaves the table name alone.
  ParseScenario(R"(<r><a datas="Buildings"/><b no="1" name="Fabrik"/><c pl="3"/><d no="2" name="Werft"/></r>)");
  EXPECT_STREQ(BuildingTypeTable[1].name, "Fabrik");
  EXPECT_STREQ(BuildingTypeTable[2].name, "Werft");
}

TEST(CatalogueLookups, UnknownNamesGiveRowZero) {
  datatest::ClearTables();
  CopyField(WeatherTable[3].nameEngl, "Snow");
  CopyField(TerrainTypeTable[4].nameEngl, "Hills");
  // The same name in rows 4 and 6: the lowest row wins.
  CopyField(TerrainTypeTable[6].nameEngl, "Hills");
  CopyField(BuildingTypeTable[8].nameEngl, "Capital");
  EXPECT_EQ(FindWeatherByName("Snow"), 3);
  // Row 0 is also an ordinary row, so a result of 0 alone does not tell a caller that the name was
  // missing.
  EXPECT_EQ(FindWeatherByName("Fog"), 0);
  EXPECT_EQ(FindTerrainByName("Hills"), 4);
  EXPECT_EQ(FindTerrainByName("hills"), 0);
  EXPECT_EQ(BuildingTypeByName("Capital"), 8);
  EXPECT_EQ(BuildingTypeByName("Castle"), 0);
  EXPECT_EQ(BuildingTypeByName(nullptr), 0);
}

TEST(SharedOperations, FreeEntriesAndSupplyingMajor) {
  datatest::ClearTables();
  for (int slot = 0; slot < kSlotCount; ++slot) UnitSlotTable[7][1][slot].numbers = 1;
  EXPECT_EQ(FirstFreeSlot(7, 1), -1);
  UnitSlotTable[7][1][9].numbers = 0;
  EXPECT_EQ(FirstFreeSlot(7, 1), 9);
  // Nothing was put under 160, so this -1 comes from the index and not from full slots.
  EXPECT_EQ(FirstFreeSlot(160, 0), -1);

  for (int link = 0; link < kLinkCount; ++link) PathTable[3][link].distance = 1;
  EXPECT_EQ(FirstFreeLink(3), -1);

  for (ProductionEntry& e : ProductionQueue) e.numbers = 1;
  // A full queue answers 999, unlike the slot and link searches, which answer -1.
  EXPECT_EQ(FirstFreeProductionEntry(), 999);
  // A negative count makes an entry free just as 0 does.
  ProductionQueue[4].numbers = -2;
  EXPECT_EQ(FirstFreeProductionEntry(), 4);
  // The queue is global and would otherwise stay full after this test.
  for (ProductionEntry& e : ProductionQueue) e.numbers = 0;

  NationTable[15].playerAxis = 0;
  NationTable[15].playerAllies = 5;
  // A tendency of -100 picks the nation's Axis major, here 0, and 100 its Allied major, 5.
  SideTable[15].tendency = -100;
  EXPECT_EQ(SupplyingMajor(15), 0);
  SideTable[15].tendency = 100;
  EXPECT_EQ(SupplyingMajor(15), 5);
}

TEST(SharedOperations, MonthsUntilAvailable) {
  datatest::ClearTables();
  UnitTypeTable[3].researchLevel = 2;
  UnitTypeTable[3].researchMonth = 4;
  ResearchClassTable[1][2] = {};
  ResearchClassTable[1][2].level = 1;
  ResearchClassTable[1][2].progress = 5;
  ResearchClassTable[1][2].modification = 2;
  // One level short is 12 months, plus research month 4 and modification 2, less the 5 already
  // made: 13.
  EXPECT_EQ(MonthsUntilAvailable(1, 2, 3), (2 - 1) * 12 + 4 + 2 - 5);
}

}  // namespace
