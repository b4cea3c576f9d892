// The scenario-state reader and the placing of its units in the tables.
#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"
#include "game/data/calendar.h"
#include "game/data/loaded_units.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "state_test_support.h"

using namespace game::data;

namespace {

// Wraps table fragments in one root element, so a body may hold several <t> elements side by side
// and still form a single document.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<s>" + body + "</s>"; }

class StateFileTest : public ::testing::Test {
 protected:
  // The tables are globals shared by the tests, so each test starts from zeroed rows and can rely
  // on 0 for what it did not store.
  void SetUp() override { statetest::ClearGameTables(); }
  // Built with the fixture, before SetUp runs, so it is in place for the whole test body.
  datatest::ErrorCapture errors_;
};

// The value of "control" is not what gets stored: province 12 has control="7" but ends with 4, the
// nation chosen by pl="4" earlier in the same element.
TEST_F(StateFileTest, ProvinceControlIsTheLastNationSelectedWhateverItsValue) {
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="provinces">
      <p pl="4" prov="12" name="Sachsen" nameEngl="Saxony" control="7" nationality="4" terrain="2" weather="1"/>
      <p pl="-1" prov="13" control="" terrain="0"/>
      <p prov="14" control="3"/>
    </t>)")),
            kXmlParsed);
  EXPECT_EQ(ProvinceTable[12].control, 4);
  EXPECT_STREQ(ProvinceTable[12].name, "Sachsen");
  EXPECT_STREQ(ProvinceTable[12].nameEngl, "Saxony");
  EXPECT_EQ(ProvinceTable[12].nationality, 4);
  EXPECT_EQ(ProvinceTable[12].terrain, 2);
  EXPECT_EQ(ProvinceTable[12].weather, 1);
  // An empty "control" still triggers the store, here with the -1 that pl="-1" selected.
  EXPECT_EQ(ProvinceTable[13].control, -1);
  // "prov" does not clear the nation: province 14 keeps the -1 of the element before.
  EXPECT_EQ(ProvinceTable[14].control, -1);
  EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(StateFileTest, IndicesOutsideTheirTablesAreReportedAndNotStored) {
  // A value from before the parse shows that a refused terrain leaves the old one standing instead
  // of resetting it to 0.
  ProvinceTable[5].terrain = 3;
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="provinces">
      <p pl="2" prov="5" terrain="12" nationality="40" weather="5"/>
      <p pl="2" prov="160" name="Nowhere"/>
    </t>
    <t datas="cities"><c pl="1" no="3" subdatas="city" province="200" A-Building="10" control="41"/></t>
    <t datas="status"><n pl="12" Germany="1"/></t>)")),
            kXmlParsed);
  // Each refused attribute stands alone: terrain 12, nationality 40 and weather 5 are dropped one
  // by one, and the document as a whole still counts as parsed.
  EXPECT_EQ(ProvinceTable[5].terrain, 3);
  EXPECT_EQ(ProvinceTable[5].nationality, 0);
  EXPECT_EQ(ProvinceTable[5].weather, 0);
  EXPECT_EQ(CityTable[3].province, 0);
  EXPECT_EQ(CityTable[3].control, 0);
  EXPECT_EQ(CityBuildingTable[3].kind, 0);
  // The value 1 is acceptable for a relation; it is the row, nation 12, that has no place in this
  // table, so the whole table must stay zero.
  for (const auto& row : RelationTable)
    for (int32_t v : row) EXPECT_EQ(v, 0);
  // Reports are found by the attribute that could not be stored. "name" stands for province 160,
  // whose number was read before it.
  for (const char* key : {"terrain", "nationality", "weather", "name", "province", "A-Building", "control", "Germany"})
    EXPECT_TRUE(errors_.Mentions(key)) << key;
}

// Attribute order matters within an element: "distance" claims the link, the following attributes
// fill it, and "way" at the end copies the finished link to the other province.
TEST_F(StateFileTest, PathsAddReverseLinksOnlyWithWay) {
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="provinces">
      <l prov="1" subdatas="paths" distance="2" type="land" obstacle="3" province="2" controlProv="9" way="1"/>
      <l prov="1" subdatas="paths" distance="1" type="sea-land" province="3"/>
      <l prov="1" subdatas="paths" distance="4" type="air" province="4" way="1"/>
    </t>)")),
            kXmlParsed);
  // Links fill from the front in file order, so the three elements land in slots 0, 1 and 2 of
  // province 1.
  const PathRecord* one = PathTable[1];
  EXPECT_EQ(one[0].province, 2);
  EXPECT_EQ(one[0].type, kPathLand);
  EXPECT_EQ(one[0].obstacle, 3);
  // The second element has no "way": province 3 gets no link back ...
  EXPECT_EQ(one[1].province, 3);
  EXPECT_EQ(one[1].type, kPathSeaLand);
  EXPECT_EQ(statetest::LinksInUse(3), 0);
  // ... and the third element's "distance" skips the link it filled.
  EXPECT_EQ(one[2].province, 4);
  EXPECT_EQ(one[2].distance, 4);

  // The link back repeats type, distance, obstacle and controlProv unchanged. Only the province
  // differs: it names 1, where the link came from, instead of 2.
  const PathRecord& back = PathTable[2][0];
  EXPECT_EQ(back.province, 1);
  EXPECT_EQ(back.type, kPathLand);
  EXPECT_EQ(back.distance, 2);
  EXPECT_EQ(back.obstacle, 3);
  EXPECT_EQ(back.controlProv, 9);
  EXPECT_EQ(PathTable[4][0].province, 1);
  EXPECT_EQ(PathTable[4][0].type, kPathAir);
  EXPECT_TRUE(errors_.errors().empty());
}

// A province has room for 12 links, and a further one must neither overwrite an earlier link nor
// leave half of a pair behind.
TEST_F(StateFileTest, AThirteenthLinkIsReportedAndChangesNoLink) {
  std::string body = "<t datas=\"provinces\">";
  // The targets run from 20 to 32, so the refused thirteenth link (i = 12) is the one to province
  // 32.
  for (int i = 0; i < 13; ++i)
    body += "<l prov=\"0\" subdatas=\"paths\" distance=\"1\" type=\"sea\" province=\"" + std::to_string(20 + i) +
            "\" way=\"1\"/>";
  body += "</t>";
  ASSERT_EQ(statetest::ParseState(Doc(body)), kXmlParsed);
  EXPECT_EQ(statetest::LinksInUse(0), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PathTable[0][i].province, 20 + i) << i;
  // The refused element carries way="1" as well, yet province 32 gets no link back, because there
  // was no stored link to mirror.
  EXPECT_EQ(statetest::LinksInUse(32), 0);
  // The report falls on "distance", the attribute that asks for a free link.
  EXPECT_TRUE(errors_.Mentions("distance"));
}

TEST_F(StateFileTest, AReverseLinkIntoAFullProvinceIsReported) {
  // Every link of province 7 is taken by one to province 8, so a link back from 7 finds no free
  // place and any overwrite would show as another number.
  for (PathRecord& link : PathTable[7]) link = {8, kPathLand, 1, 0, -1, 0, {}};
  ASSERT_EQ(statetest::ParseState(Doc(R"(<t datas="provinces">
      <l prov="6" subdatas="paths" distance="1" type="land" province="7" way="1"/></t>)")),
            kXmlParsed);
  // The forward link is kept even though its counterpart could not be stored, so the two provinces
  // end up linked one way only.
  EXPECT_EQ(PathTable[6][0].province, 7);
  for (const PathRecord& link : PathTable[7]) EXPECT_EQ(link.province, 8);
  EXPECT_TRUE(errors_.Mentions("way"));
}

// Cities differ from provinces here: a real number in "control" is kept, so Kiev stays with 2
// although pl is 5. With -1 or an empty text the nation from "pl" is used, giving 3 for Brest and
// 5 for Minsk.
TEST_F(StateFileTest, CityControlOfMinusOneGoesToTheSelectedNation) {
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="cities">
      <c pl="3" no="0" subdatas="city" name="Br&#xE9;st" nameEngl="Brest" typ="port" province="11" vp="2" control="-1"
         A-Building="4" A-Size="80" B-Building="7" B-Size="50"/>
      <c pl="5" no="1" subdatas="city" nameEngl="Minsk" province="26" control=""/>
      <c pl="5" no="2" subdatas="city" nameEngl="Kiev" province="27" control="2"/>
    </t>)")),
            kXmlParsed);
  EXPECT_EQ(CityTable[0].control, 3);
  // The character reference becomes the single byte E9 in the table, not a two-byte UTF-8
  // sequence.
  EXPECT_STREQ(CityTable[0].name, "Br\xE9st");
  EXPECT_STREQ(CityTable[0].typ, "port");
  EXPECT_EQ(CityTable[0].province, 11);
  EXPECT_EQ(CityTable[0].vp, 2);
  EXPECT_EQ(CityBuildingTable[0].kind, 4);
  EXPECT_EQ(CityBuildingTable[0].size, 80);
  EXPECT_EQ(CityTable[1].control, 5);
  EXPECT_EQ(CityTable[2].control, 2);
  EXPECT_TRUE(errors_.errors().empty());
}

// Five tables share one document, which also checks that moving from one "datas" section to the
// next leaves no values in the wrong table.
TEST_F(StateFileTest, ProductionStocksResearchAndRelations) {
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="prodUnits">
      <e pl="0" numbers="2" unitType="9" province="18" weeks="8"/>
      <e pl="5" numbers="1" unitType="6" province="26" weeks="3"/>
    </t>
    <t datas="stocks"><s pl="3" pp="250" oil="500"/><s pl="10" pp="7"/></t>
    <t datas="research"><r pl="1" no="2" Class="Artillery" ClassDe="Artillerie" level="1939" progress="6"
       costsFactor="40" modification="2"/></t>
    <t datas="relation"><n pl="11" status="-30.5" member="1" tendency="-100" USA_War="1" Germany_Alliance="1"/></t>
    <t datas="status"><n pl="3" Germany="2" Axis-Minor="2" USA="1" SovjetUnion="1"/></t>)")),
            kXmlParsed);
  // Queue entries are appended in file order, starting at 0.
  const ProductionEntry& first = ProductionQueue[0];
  EXPECT_EQ(first.nation, 0);
  EXPECT_EQ(first.numbers, 2);
  EXPECT_EQ(first.unitType, 9);
  // The "province" attribute of a production element ends up in the field named city.
  EXPECT_EQ(first.city, 18);
  EXPECT_EQ(first.weeks, 8);
  EXPECT_EQ(ProductionQueue[1].nation, 5);
  EXPECT_EQ(ProductionQueue[1].weeks, 3);
  EXPECT_EQ(StockTable[3].pp, 250);
  EXPECT_EQ(StockTable[3].oil, 500);
  EXPECT_EQ(StockTable[10].pp, 7);
  const ResearchClassRecord& rc = ResearchClassTable[1][2];
  EXPECT_STREQ(rc.Class, "Artillery");
  EXPECT_STREQ(rc.ClassDe, "Artillerie");
  EXPECT_EQ(rc.level, 1939);
  EXPECT_EQ(rc.progress, 6);
  EXPECT_EQ(rc.costsFactor, 40);
  EXPECT_EQ(rc.modification, 2);
  // The status is compared as a float because it keeps its fraction, while member and tendency are
  // whole numbers.
  EXPECT_FLOAT_EQ(SideTable[11].status, -30.5f);
  EXPECT_EQ(SideTable[11].member, 1);
  EXPECT_EQ(SideTable[11].tendency, -100);
  // The nation in the attribute name picks the entry and the suffix picks the field: USA_War sets
  // War in entry 3, Germany_Alliance sets Alliance in entry 0.
  EXPECT_EQ(NationTable[11].warAlliance[3].War, 1);
  EXPECT_EQ(NationTable[11].warAlliance[0].Alliance, 1);
  // The row is the nation from "pl" and the column comes from the attribute name: Germany is 0,
  // Axis-Minor 1, USA 3 and SovjetUnion 5.
  EXPECT_EQ(RelationTable[3][0], 2);
  EXPECT_EQ(RelationTable[3][1], 2);
  EXPECT_EQ(RelationTable[3][3], 1);
  EXPECT_EQ(RelationTable[3][5], 1);
  EXPECT_TRUE(errors_.errors().empty());
}

// The queue holds 1000 entries. One more is written to the document to see that it neither
// replaces the last entry nor wraps round to the first.
TEST_F(StateFileTest, ProductionPastTheThousandthEntryIsReportedAndNotStored) {
  std::string body = "<t datas=\"prodUnits\">";
  for (int i = 0; i < 1001; ++i)
    body += "<e pl=\"1\" numbers=\"" + std::to_string(i + 1) + "\" unitType=\"2\" province=\"3\" weeks=\"4\"/>";
  body += "</t>";
  ASSERT_EQ(statetest::ParseState(Doc(body)), kXmlParsed);
  // Counts start at 1, so entry 999 must hold 1000 and entry 0 must hold 1; a 1001 in either place
  // would be the surplus element.
  EXPECT_EQ(ProductionQueue[999].numbers, 1000);
  EXPECT_EQ(ProductionQueue[0].numbers, 1);
  EXPECT_TRUE(errors_.Mentions("numbers"));
}

// Unit types of the unit tests: an infantry, a transport with room for 4 x 2
// weight, a carrier and a minor-nation fighter.
void SetUpUnitTypes() {
  // The common values make each type available long before the turn dates used here: research in
  // 1/1939 with 4 weeks of building. The category, the nation and the weights are then what
  // decides a test.
  auto set = [](int t, const char* category, const char* combatType, int nation, int capacity, int weight) {
    UnitTypeRecord& r = UnitTypeTable[t];
    CopyField(r.category, category);
    CopyField(r.combatType, combatType);
    r.nation = nation;
    r.tspCapacity = capacity;
    r.tspWeight = weight;
    r.CostsPP = 10;
    r.buildTimeWeeks = 4;
    r.researchLevel = 1939;
    r.researchMonth = 1;
  };
  set(1, "Infantry", "Infantry", 0, 0, 2);
  set(2, "Transport", "Transport", 0, 4, 0);
  set(3, "CV", "CV", 0, 2, 0);
  set(4, "Fighter", "Carrier-Fighter", 0, 0, 1);
}

// Attributes left out of an element keep the value of the unit before, so the order of the five
// elements is part of the test.
TEST_F(StateFileTest, UnitsGoToSlotsToProductionAndKeepTheLastUnitsValues) {
  SetUpUnitTypes();
  RelationTable[0][0] = 1;
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="units">
      <u pl="0" prov="2" category="Transport" loadedIn="-" numbers="2" availableWeeks="0" targetProv="-1" unittype="2"/>
      <u pl="0" prov="2" category="Infantry" loadedIn="Transport" numbers="3" unittype="1"/>
      <u pl="0" prov="2" category="Infantry" numbers="1" unittype="1"/>
      <u pl="0" prov="9" category="Infantry" numbers="5" availableWeeks="2" unittype="1"/>
      <u pl="0" prov="9" category="Infantry" numbers="6" availableWeeks="0" targetProv="12" unittype="1"/>
    </t>)")),
            kXmlParsed);
  // carriedBy holds the slot number of the carrier within the same row, so 0 means "aboard the
  // stack in slot 0" and a stack that is not loaded has -1.
  const UnitSlot* sea = UnitSlotTable[2][0];
  EXPECT_EQ(sea[0].unitType, 2);
  EXPECT_EQ(sea[1].carriedBy, 0);
  // The third unit has no "loadedIn": it looks for a "Transport" too, and the
  // transport's room (4 x 2 = 8) takes 3 x 2 + 1 x 2.
  EXPECT_EQ(sea[2].carriedBy, 0);
  EXPECT_EQ(sea[0].loadUsed, 8);
  // availableWeeks 2: production, not the map.
  EXPECT_EQ(UnitSlotTable[9][0][0].numbers, 6);
  EXPECT_EQ(UnitSlotTable[9][0][1].numbers, 0);
  const ProductionEntry& built = ProductionQueue[0];
  EXPECT_EQ(built.numbers, 5);
  EXPECT_EQ(built.weeks, 2);
  // A unit waiting in production keeps its province as the entry's city.
  EXPECT_EQ(built.city, 9);
  EXPECT_EQ(built.nation, 0);
  EXPECT_EQ(UnitSlotTable[9][0][0].targetProv, 12);
  // A stack with a target sends its full count there, here 6; a stack without one has 0 in this
  // field.
  EXPECT_EQ(UnitSlotTable[9][0][0].targetNumbers, 6);
  EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(StateFileTest, WithNoUnitsUnitsAreReadButNotPlacedAndProductionIsRead) {
  SetUpUnitTypes();
  // The last argument of ParseState sets noUnits to 1, which skips the placing of "units" but not
  // the "prodUnits" section.
  ASSERT_EQ(statetest::ParseState(Doc(R"(
    <t datas="prodUnits"><e pl="0" numbers="2" unitType="1" province="18" weeks="8"/></t>
    <t datas="units">
      <u pl="0" prov="2" category="Infantry" numbers="3" availableWeeks="0" unittype="1"/>
      <u pl="0" prov="2" category="Infantry" numbers="3" availableWeeks="5" unittype="1"/>
    </t>)"),
                                      1),
            kXmlParsed);
  EXPECT_EQ(UnitSlotTable[2][0][0].numbers, 0);
  EXPECT_EQ(ProductionQueue[0].numbers, 2);
  // The second unit has 5 weeks left and would normally join the queue. It must not appear there
  // either, so only the prodUnits entry is present.
  EXPECT_EQ(ProductionQueue[1].numbers, 0);
}

// Calls the placing function directly, without XML, so each argument is given anew and nothing is
// carried over from an earlier stack.
class LoadedUnitTest : public StateFileTest {
 protected:
  // The base set-up has to run first: it zeroes the unit type table and would wipe the types if it
  // came second.
  void SetUp() override {
    StateFileTest::SetUp();
    SetUpUnitTypes();
  }
  // Returns the slot the stack was put in, or -1 when it was refused. With the defaults a stack
  // goes straight to the map without a target; weeks above 0 send it to production.
  static int32_t Add(const char* category, int32_t type, int32_t nation, int32_t numbers, const char* loadedIn,
                     int32_t province, int32_t weeks = 0, int32_t target = -1) {
    return AddLoadedUnit(category, type, nation, numbers, loadedIn, province, 0, weeks, 0, 0, 0, 0, 0, target, 0);
  }
};

TEST_F(LoadedUnitTest, AStackFillsTheFirstFreeSlotWithItsCounts) {
  // The returned numbers 0, 1 and 2 prove these slots are taken, so the stack of 7 must land in
  // slot 3.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Add("Infantry", 1, 0, 1, "", 40), i);
  EXPECT_EQ(Add("Infantry", 1, 0, 7, "", 40), 3);
  const UnitSlot& s = UnitSlotTable[40][0][3];
  EXPECT_EQ(s.numbers, 7);
  // The start and free counts both begin at the full size of the stack.
  EXPECT_EQ(s.startNumbers, 7);
  EXPECT_EQ(s.freeNumbers, 7);
  EXPECT_EQ(s.freshFlag, 1);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.carriedBy, -1);
  EXPECT_EQ(s.slotState, -1);
  EXPECT_EQ(s.targetNumbers, 0);
}

TEST_F(LoadedUnitTest, AFullSlotRowOrProductionQueueIsReportedAndNothingIsOverwritten) {
  // Each slot gets a different count, i + 1, so slot 15 must still hold 16 after the refused stack
  // of 99.
  for (int i = 0; i < kSlotCount; ++i) ASSERT_EQ(Add("Infantry", 1, 0, i + 1, "", 40), i);
  EXPECT_EQ(Add("Infantry", 1, 0, 99, "", 40), -1);
  EXPECT_EQ(UnitSlotTable[40][0][15].numbers, 16);

  // Marks the whole queue as used, so the stack with 3 weeks left finds no entry.
  for (ProductionEntry& e : ProductionQueue) e = {1, 1, 1, 5, 3};
  EXPECT_EQ(Add("Infantry", 1, 0, 99, "", 40, 3), -1);
  EXPECT_EQ(ProductionQueue[999].numbers, 1);
  EXPECT_EQ(ProductionQueue[999].nation, 1);
  // Two refusals need at least two reports; a refusal may raise more than one.
  EXPECT_GE(errors_.errors().size(), 2u);
}

TEST_F(LoadedUnitTest, BadProvinceOrNationIsRefused) {
  EXPECT_EQ(Add("Infantry", 1, 0, 1, "", 160), -1);
  EXPECT_EQ(Add("Infantry", 1, 40, 1, "", 3), -1);
  EXPECT_EQ(Add("Infantry", 1, -1, 1, "", 3), -1);
  EXPECT_EQ(UnitSlotTable[3][0][0].numbers, 0);
  // Exactly one report for each of the three refused calls.
  EXPECT_EQ(errors_.errors().size(), 3u);
}

TEST_F(LoadedUnitTest, WaitingStacksAreTakenByALaterCarrierOfTheirKind) {
  RelationTable[0][0] = 1;
  // Slot 0 waits for a transport, slot 1 for a carrier.
  Add("Infantry", 1, 0, 2, "Transport", 7);
  Add("Fighter", 4, 0, 2, "CV", 7);
  // While a stack waits, carriedBy holds one of two markers that tell which kind of carrier it
  // needs. The slot number replaces the marker once such a carrier arrives.
  EXPECT_EQ(UnitSlotTable[7][0][0].carriedBy, kWaitingForTransport);
  EXPECT_EQ(UnitSlotTable[7][0][1].carriedBy, kWaitingForCarrier);
  // A transport takes the infantry (weight 4 of room 1 x 4) and leaves the fighter waiting.
  EXPECT_EQ(Add("Transport", 2, 0, 1, "", 7), 2);
  EXPECT_EQ(UnitSlotTable[7][0][0].carriedBy, 2);
  EXPECT_EQ(UnitSlotTable[7][0][2].loadUsed, 4);
  EXPECT_EQ(UnitSlotTable[7][0][1].carriedBy, kWaitingForCarrier);
  // One carrier has room for 2 x 1 = 2, which the two fighters of weight 1 fill exactly.
  EXPECT_EQ(Add("CV", 3, 0, 1, "", 7), 3);
  EXPECT_EQ(UnitSlotTable[7][0][1].carriedBy, 3);
  EXPECT_EQ(UnitSlotTable[7][0][3].loadUsed, 2);
  // A transport without room leaves a stack waiting; "BB" and one character leave it unloaded.
  Add("Infantry", 1, 0, 3, "Transport", 8);
  Add("Transport", 2, 0, 1, "", 8);
  // Three infantry weigh 3 x 2 = 6 and the transport has room for 4. The stack is not split, so
  // all of it stays behind.
  EXPECT_EQ(UnitSlotTable[8][0][0].carriedBy, kWaitingForTransport);
  EXPECT_EQ(UnitSlotTable[8][0][1].carriedBy, -1);
  Add("Infantry", 1, 0, 1, "BB", 8);
  Add("Infantry", 1, 0, 1, "T", 8);
  EXPECT_EQ(UnitSlotTable[8][0][2].carriedBy, -1);
  EXPECT_EQ(UnitSlotTable[8][0][3].carriedBy, -1);
}

TEST_F(LoadedUnitTest, MinorNationsBoardByTheirSide) {
  // Nation 12 is a minor of side 2, nation 13 of side 1; major 3 is on side 2.
  SideTable[3].member = 2;
  SideTable[12].member = 2;
  SideTable[13].member = 1;
  // Two transports give room for 2 x 4 = 8, and the two infantry need 2 each. Space is therefore
  // not what keeps nation 13 waiting; its side is.
  Add("Transport", 2, 3, 2, "", 7);
  Add("Infantry", 1, 12, 1, "Transport", 7);
  Add("Infantry", 1, 13, 1, "Transport", 7);
  EXPECT_EQ(UnitSlotTable[7][0][1].carriedBy, 0);
  EXPECT_EQ(UnitSlotTable[7][0][2].carriedBy, kWaitingForTransport);
  // A neutral minor rides on its own transport only.
  Add("Transport", 2, 14, 2, "", 9);
  Add("Infantry", 1, 14, 1, "Transport", 9);
  Add("Infantry", 1, 15, 1, "Transport", 9);
  EXPECT_EQ(UnitSlotTable[9][0][1].carriedBy, 0);
  // Nations 14 and 15 both have member 0, but sharing no side does not make them allies, so 15
  // waits although there is room.
  EXPECT_EQ(UnitSlotTable[9][0][2].carriedBy, kWaitingForTransport);
  EXPECT_TRUE(NationsAllied(14, 14));
  // A nation number outside the tables yields false instead of being used as an index.
  EXPECT_FALSE(NationsAllied(3, 40));
}

// A type of -1 asks for a search by category, nation and date. Other numbers are taken as given or
// replaced by 0.
TEST_F(LoadedUnitTest, AMissingTypeIsChosenForTheNationOrItsSupplyingMajor) {
  TurnYear = 1941;
  TurnMonth = 6;
  UnitTypeTable[10] = UnitTypeTable[1];
  UnitTypeTable[10].researchLevel = 1940;  // newer than type 1
  UnitTypeTable[11] = UnitTypeTable[1];
  UnitTypeTable[11].nation = 2;
  UnitTypeTable[11].researchLevel = 1941;
  // A minor nation without types of its own borrows from a major. The negative tendency picks
  // playerAxis, so nation 20 gets type 11 of nation 2 and not type 10 of nation 0.
  NationTable[20].playerAxis = 2;
  NationTable[20].playerAllies = 0;
  SideTable[20].tendency = -1;
  EXPECT_EQ(Add("Infantry", -1, 0, 1, "", 5), 0);
  EXPECT_EQ(UnitSlotTable[5][0][0].unitType, 10);
  Add("Infantry", -1, 20, 1, "", 5);
  EXPECT_EQ(UnitSlotTable[5][0][1].unitType, 11);
  Add("Panzer", -1, 0, 1, "", 5);
  // No type matches "Panzer", and the stack is still placed, with type 0.
  EXPECT_EQ(UnitSlotTable[5][0][2].unitType, 0);
  // An unusable number is not searched for: "Infantry" would have found type 10, but 300 turns
  // into type 0.
  Add("Infantry", 300, 0, 1, "", 5);
  EXPECT_EQ(UnitSlotTable[5][0][3].unitType, 0);
}

TEST(FindUnitTypeTest, AvailabilityDateCountsBuildTimeAndWeeksLeft) {
  // These tests have no fixture, so they clear the tables themselves.
  statetest::ClearGameTables();
  UnitTypeRecord& t = UnitTypeTable[7];
  CopyField(t.combatType, "Infantry");
  t.nation = 1;
  t.CostsPP = 5;
  t.researchLevel = 1940;
  t.researchMonth = 11;
  t.buildTimeWeeks = 8;
  struct Case {
    int year, month, weeks, expected;
  };
  // Ready at 2/1941 when placed now, at 12/1940 with 8 weeks of production left.
  const Case cases[] = {{1941, 1, 0, -1}, {1941, 2, 0, 7}, {1940, 11, 8, -1}, {1940, 12, 8, 7}};
  // Each date is tried one month early and on the month itself. Research in 11/1940 with 8 weeks
  // of building is ready at 2/1941, and 8 weeks already served in production bring that forward
  // two months to 12/1940.
  for (const Case& c : cases) {
    TurnYear = c.year;
    TurnMonth = c.month;
    EXPECT_EQ(FindUnitTypeForNation(1, "Infantry", c.weeks, 1), c.expected) << c.year << "/" << c.month;
  }
  EXPECT_EQ(FindUnitTypeForNation(10, "Infantry", 0, 1), -1);
}

TEST(FindUnitTypeTest, ShipsOfAnyNationAndTheFirstTypeOnEqualDates) {
  statetest::ClearGameTables();
  TurnYear = 1942;
  TurnMonth = 1;
  // Types made here share the same date, so only kind, nation and position in the table can decide
  // between them.
  auto make = [](int t, const char* kind, int nation) {
    UnitTypeRecord& r = UnitTypeTable[t];
    CopyField(r.combatType, kind);
    r.nation = nation;
    r.CostsPP = 5;
    r.buildTimeWeeks = 4;
    r.researchLevel = 1940;
    r.researchMonth = 1;
  };
  make(3, "DD", 5);
  make(4, "Infantry", 5);
  make(8, "Infantry", 0);
  make(9, "Infantry", 0);
  EXPECT_EQ(FindUnitTypeForNation(0, "DD", 0, 1), 3);
  // Type 4 belongs to nation 5 and is passed over, unlike the destroyer above. Types 8 and 9 tie
  // on date, and the lower number wins.
  EXPECT_EQ(FindUnitTypeForNation(0, "Infantry", 0, 1), 8);
  EXPECT_EQ(FindUnitTypeForNation(0, "Infantry", 0, 0), 8);
  // A ship type of a minor nation moves by the class modification of the asking major.
  make(12, "Sub", 20);
  CopyField(UnitTypeTable[12].researchClass, "Artillery");
  UnitTypeTable[12].researchLevel = 1941;
  UnitTypeTable[12].researchMonth = 10;  // ready 12/1941
  // The class is matched by its text in row 0, the asking nation, so its place in the row (here 3)
  // does not matter.
  CopyField(ResearchClassTable[0][3].Class, "Artillery");
  ResearchClassTable[0][3].modification = 2;  // ready 2/1942
  EXPECT_EQ(FindUnitTypeForNation(0, "Sub", 0, 1), -1);
  // One month less makes the type ready at 1/1942, the current turn, so it is found; with 2 it was
  // one month too late.
  ResearchClassTable[0][3].modification = 1;
  EXPECT_EQ(FindUnitTypeForNation(0, "Sub", 0, 1), 12);
}

}  // namespace
