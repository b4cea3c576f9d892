// The map data file: provinces on the map, cities, links and way points.
#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "state_test_support.h"

using namespace game::data;

namespace map_file_test {

// Supplies the single root element, so that a test can list several map elements side by side.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<m>" + body + "</m>"; }

class MapFileTest : public ::testing::Test {
 protected:
  // The map file refers to terrain, weather and buildings by their English names, and the row
  // number is what gets stored: "Forest" becomes 2, "Storm" 4. The scene is set first so that
  // objects made while reading are recorded and not drawn.
  void SetUp() override {
    statetest::ClearGameTables();
    SetMapScene(&scene_);
    CopyField(TerrainTypeTable[0].nameEngl, "Sea");
    CopyField(TerrainTypeTable[1].nameEngl, "Plains");
    CopyField(TerrainTypeTable[2].nameEngl, "Forest");
    CopyField(WeatherTable[0].nameEngl, "Clear");
    CopyField(WeatherTable[1].nameEngl, "Rain");
    CopyField(WeatherTable[4].nameEngl, "Storm");
    CopyField(BuildingTypeTable[4].nameEngl, "Harbour");
    BuildingTypeTable[4].model = 5;
    CopyField(BuildingTypeTable[8].nameEngl, "Capital");
    BuildingTypeTable[8].model = 6;
    NationTable[3].flagImage = 13;
    WaterLevel = 2.0f;
  }
  // The scene is a member of the fixture, so the pointer is dropped before the fixture is
  // destroyed.
  void TearDown() override { SetMapScene(nullptr); }

  RecordingMapScene scene_;
  datatest::ErrorCapture errors_;
};

TEST_F(MapFileTest, ProvincesGoOnTheMapWithTheirTerrainKey) {
  // The terrain key stands last in the elements, after the position and the holder that the marker
  // needs. Province 12 has no such key, and 13 names a terrain that is not in the table.
  ASSERT_EQ(statetest::ParseMap(Doc(R"(
    <p class="prov" prov="11" nameDE="Bretagne" nameEN="Brittany" control="3" nationality="3" provUnitSize="80"
       AIweight="4" Weather1Spring="Rain" Weather2Summer="Clear" Weather3Autumn="Rain" Weather4Winter="Storm"
       PosX="69" PosZ="66" AttackerPosX="60" AttackerPosZ="70" terrain="Forest"/>
    <p class="prov" prov="0" nameEN="Atlantic" control="-1" PosX="16" PosZ="64" terrain="Sea"/>
    <p class="prov" prov="12" nameEN="No terrain" control="3" PosX="5" PosZ="5"/>
    <p class="prov" prov="13" nameEN="Unknown" control="" PosX="8" PosZ="9" terrain="Swamp"/>)")),
            kXmlParsed);
  const ProvinceRecord& land = ProvinceTable[11];
  EXPECT_STREQ(land.name, "Bretagne");
  EXPECT_STREQ(land.nameEngl, "Brittany");
  EXPECT_EQ(land.control, 3);
  EXPECT_EQ(land.provUnitSize, 80);
  EXPECT_EQ(land.AIweight, 4);
  EXPECT_EQ(land.Weather1Spring, 1);
  EXPECT_EQ(land.Weather2Summer, 0);
  EXPECT_EQ(land.Weather4Winter, 4);
  EXPECT_FLOAT_EQ(land.AttackerPosX, 60.0f);
  // The file's z axis is turned round as 1000 - z, so 70 becomes 930 and the marker's 66 becomes
  // 934. x is kept as it is.
  EXPECT_FLOAT_EQ(land.AttackerPosZ, 930.0f);
  EXPECT_EQ(land.terrain, 2);
  // Markers are numbered from 2000 in the order of the document.
  ASSERT_EQ(land.markerObject, 2000);

  const RecordingMapScene::Object& marker = scene_.objects.at(2000);
  // The flag image comes from nation 3, which holds the province.
  EXPECT_EQ(marker.image, 13);
  EXPECT_FLOAT_EQ(marker.size, 22.5f);
  EXPECT_FLOAT_EQ(marker.x, 69.0f);
  EXPECT_FLOAT_EQ(marker.y, 7.0f);  // ground 0, but at least 5 above the water
  EXPECT_FLOAT_EQ(marker.z, 934.0f);

  // Sea: at the water, size 18, no scenery; the holder -1 shows image 49.
  ASSERT_EQ(ProvinceTable[0].markerObject, 2001);
  EXPECT_EQ(ProvinceTable[0].terrain, 0);
  EXPECT_FLOAT_EQ(scene_.objects.at(2001).y, 2.0f);
  EXPECT_FLOAT_EQ(scene_.objects.at(2001).size, 18.0f);
  EXPECT_EQ(scene_.objects.at(2001).image, kNoFlagImage);
  // Without "terrain" a province stays off the map; an unknown name reads as row 0.
  EXPECT_EQ(ProvinceTable[12].markerObject, 0);
  EXPECT_EQ(ProvinceTable[13].markerObject, 2002);
  EXPECT_EQ(ProvinceTable[13].terrain, 0);
  // Three provinces got a marker, but just the forest one got scenery, since the unknown terrain
  // counts as sea.
  EXPECT_EQ(scene_.sceneryProvinces, 1);
  // The counter holds the next number to try, one past the last marker.
  EXPECT_EQ(ObjectNumberRanges[kRangeCounter], 2003);
  EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(MapFileTest, MarkersSkipNumbersThatHaveObjects) {
  // Occupies 2000 and 2002, so the markers must step over them to 2001 and 2003.
  scene_.objects[2000] = {};
  scene_.objects[2002] = {};
  ASSERT_EQ(statetest::ParseMap(Doc(R"(<p class="prov" prov="1" terrain="Sea"/><p class="prov" prov="2" terrain="Sea"/>)")),
            kXmlParsed);
  EXPECT_EQ(ProvinceTable[1].markerObject, 2001);
  EXPECT_EQ(ProvinceTable[2].markerObject, 2003);
  EXPECT_EQ(ObjectNumberRanges[kRangeCounter], 2004);
}

TEST_F(MapFileTest, ConvoysBridgesGunsAndSupplyCentres) {
  // Provinces 5 to 7 share the convoy keys, but 6 has no losses and 7 names nation 12, so one
  // convoy is made. The empty and "-" values of province 9 make no bridge.
  ASSERT_EQ(statetest::ParseMap(Doc(R"(
    <p class="prov" prov="5" AttackerPosX="1" AttackerPosZ="2" convoyLosses="2" convoyNation="3"/>
    <p class="prov" prov="6" convoyLosses="0" convoyNation="3"/>
    <p class="prov" prov="7" convoyLosses="2" convoyNation="12"/>
    <p class="prov" prov="8" bridgeAxisX="1" bridgePosX="10" bridgePosZ="20" gunAxisX="0" gunPosX="0" gunPosZ="5"/>
    <p class="prov" prov="9" bridgeAxisX="-" bridgePosX="" bridgePosZ="-"/>
    <p class="prov" prov="10" supplyCenter="2" supplyNation="3" supplyWeight="7"/>
    <p class="prov" prov="11" supplyCenter="3" supplyNation="3" supplyWeight="0"/>)")),
            kXmlParsed);
  EXPECT_EQ(ProvinceTable[5].convoyNation, 3);
  EXPECT_EQ(scene_.convoys, 1);
  EXPECT_EQ(scene_.bridges, 1);
  // An x of 0 counts as no position, so the gun is left out although its z is given.
  EXPECT_EQ(scene_.guns, 0);  // its x works out at 0
  EXPECT_EQ(ObjectNumberRanges[kRangeFree], 3002);
  // The row is supplyNation and the place in it is supplyCenter. The province is the one whose
  // element holds the keys.
  EXPECT_EQ(NationTable[3].supplyCenters[2].province, 10);
  EXPECT_EQ(NationTable[3].supplyCenters[2].target, -1);
  EXPECT_EQ(SupplyWeightTable[3][2], 7);
  // The weight goes into two tables: the supply weight and the starting value of the objective
  // counter.
  EXPECT_EQ(ObjectiveCounterTable[3][2], 7);
  // A weight of 0 leaves the supply centre unset, so province 11 is not entered.
  EXPECT_EQ(NationTable[3].supplyCenters[3].province, 0);
  EXPECT_EQ(SupplyWeightTable[3][3], 0);
}

TEST_F(MapFileTest, CitiesAreCompletedByVpWithABadgeAndTheirBuilding) {
  // The province comes before its cities because they take their holder from it. "vp" ends a city:
  // until that key is read, the next city element writes to the same number.
  ASSERT_EQ(statetest::ParseMap(Doc(R"(
    <p class="prov" prov="12" control="3" nationality="3" PosX="1" PosZ="1" terrain="Plains"/>
    <c class="city" prov="12" PosX="79" PosZ="114" nameDE="Calvane" nameEN="Calvane" building="Capital" vp="5"/>
    <c class="city" prov="12" PosX="68" PosZ="123" nameDE="Roucy" nameEN="Roucy" building="Harbour"/>
    <c class="city" prov="12" PosX="60" PosZ="120" nameEN="Lorient" building="Harbour" vp="2"/>)")),
            kXmlParsed);
  const CityRecord& capital = CityTable[0];
  EXPECT_STREQ(capital.nameEngl, "Calvane");
  EXPECT_EQ(capital.vp, 5);
  EXPECT_EQ(capital.province, 12);
  // The city element has no holder key. Both nations are copied from province 12.
  EXPECT_EQ(capital.control, 3);
  EXPECT_EQ(capital.homeNation, 3);
  EXPECT_EQ(CityBuildingTable[0].kind, 8);
  // The size is not in the file. A building from the map starts at full size.
  EXPECT_EQ(CityBuildingTable[0].size, 100);
  // The badge takes the first free number and the building the next, so the second city begins at
  // 1002.
  ASSERT_EQ(capital.badgeObject, 1000);
  EXPECT_EQ(CityBuildingTable[0].buildingObject, 1001);
  EXPECT_EQ(scene_.objects.at(1000).image, 520);  // badge image 520 + city
  EXPECT_FLOAT_EQ(scene_.objects.at(1000).x, 79.0f);
  EXPECT_EQ(scene_.objects.at(1001).kind, "bu");
  EXPECT_TRUE(scene_.objects.at(1001).shown);

  // The second city had no "vp": the third city's keys overwrite it on number 1.
  EXPECT_STREQ(CityTable[1].nameEngl, "Lorient");
  // The third element has no "nameDE", so the German name of the city before it stays.
  EXPECT_STREQ(CityTable[1].name, "Roucy");
  // The harbour city lies in the same province as the capital, yet it gets no home nation.
  EXPECT_EQ(CityTable[1].homeNation, -1);
  EXPECT_EQ(CityTable[1].badgeObject, 1002);
  // Three elements but two "vp" keys make two cities, so number 2 stays empty.
  EXPECT_EQ(CityTable[2].nameEngl[0], '\0');
  EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(MapFileTest, LinksAreSetOnBothSidesWithWayPointsReversed) {
  // Both directions exist beforehand as sea-land links, so the first element must change them and
  // not add new ones.
  PathTable[0][0] = {11, kPathSeaLand, 1, 0, -1, 0, {}};
  PathTable[11][0] = {0, kPathSeaLand, 1, 0, -1, 0, {}};
  ASSERT_EQ(statetest::ParseMap(Doc(R"(
    <l class="path" prov="0" fromProv="0" toProv="11" blockingProv="-" way1PosX="32" way1PosZ="66"
       way2PosX="48" way2PosZ="68" type="sea-port"/>
    <l class="path" prov="0" fromProv="0" toProv="12" blockingProv="3" way1PosX="0" way1PosZ="5" type="land"/>
    <l class="path" prov="0" fromProv="0" toProv="160" type="land"/>)")),
            kXmlParsed);
  // The existing link is reused on both sides: no second link.
  EXPECT_EQ(statetest::LinksInUse(0), 2);
  EXPECT_EQ(statetest::LinksInUse(11), 1);
  // The type from the file replaces the old sea-land type in both directions.
  EXPECT_EQ(PathTable[0][0].type, kPathSeaPort);
  EXPECT_EQ(PathTable[11][0].type, kPathSeaPort);
  // "-" stands for no blocking province and is stored as -1.
  EXPECT_EQ(PathTable[0][0].controlProv, -1);
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[1].x, 32.0f);
  // Way points have their z turned round like provinces: 1000 - 66 = 934.
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[1].z, 934.0f);
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[2].x, 48.0f);
  // The reverse side stores way point n at index 2 - n.
  EXPECT_FLOAT_EQ(PathTable[11][0].wayPoints[1].x, 32.0f);
  // Way point 2 lands at index 0 as 2 - 2, while way point 1 is the middle and keeps its index.
  EXPECT_FLOAT_EQ(PathTable[11][0].wayPoints[0].x, 48.0f);
  EXPECT_FLOAT_EQ(PathTable[11][0].wayPoints[0].z, 932.0f);
  // Index 2 would mirror way point 0, which the file does not give.
  EXPECT_FLOAT_EQ(PathTable[11][0].wayPoints[2].x, 0.0f);

  // A way point whose world x is 0 is not set; the link itself is.
  EXPECT_EQ(PathTable[0][1].province, 12);
  EXPECT_EQ(PathTable[0][1].type, kPathLand);
  EXPECT_EQ(PathTable[0][1].controlProv, 3);
  // Its z of 5 is dropped together with the x.
  EXPECT_FLOAT_EQ(PathTable[0][1].wayPoints[1].x, 0.0f);
  EXPECT_EQ(PathTable[12][0].province, 0);
  // Province 160 is outside the table, so the third link is refused and reported under its "type"
  // key.
  EXPECT_TRUE(errors_.Mentions("type"));
}

TEST_F(MapFileTest, WayPointsMakeAMissingLinkAndFullProvincesAreReported) {
  // Sets way point 2 of the link from 3 to 4. The link does not exist yet, so it is made in both
  // directions with distance 1, and the point goes to index 0 on the way back.
  SetLinkWayPoint(2, 3, 4, 1.0f, 2.0f);
  EXPECT_EQ(PathTable[3][0].province, 4);
  EXPECT_EQ(PathTable[3][0].distance, 1);
  EXPECT_FLOAT_EQ(PathTable[3][0].wayPoints[2].z, 2.0f);
  EXPECT_FLOAT_EQ(PathTable[4][0].wayPoints[0].z, 2.0f);

  // Fills each link of province 5, leaving no room for one to province 7.
  for (PathRecord& link : PathTable[5]) link = {6, kPathLand, 1, 0, -1, 0, {}};
  SetMapLink(5, 7, 0, kPathLand, -1);
  // A full province keeps its links: none of them is replaced by the new one.
  for (const PathRecord& link : PathTable[5]) EXPECT_EQ(link.province, 6);
  // The two directions are set independently, so 7 gets its link to 5 although the other way
  // failed and was reported.
  EXPECT_EQ(PathTable[7][0].province, 5);
  EXPECT_EQ(PathTable[7][0].distance, 1);
  EXPECT_FALSE(errors_.errors().empty());
}

TEST(MapLinkTypeTest, NamesAndTheirTypes) {
  struct Case {
    const char* text;
    int32_t type;
  };
  // The comparison is exact, including case. "Land" and the empty text fall back to 0, the same
  // value that "sea" gives.
  const Case cases[] = {{"sea-port", 4}, {"sea-land", 3}, {"air", 2}, {"land", 1}, {"sea", 0}, {"Land", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(MapLinkType(c.text), c.type) << c.text;
}

TEST_F(MapFileTest, KeysOfAProvinceOutsideTheTableAreIgnored) {
  ASSERT_EQ(statetest::ParseMap(Doc(R"(<p class="prov" prov="160" nameEN="Far" terrain="Sea"/>)")), kXmlParsed);
  EXPECT_TRUE(scene_.objects.empty());
  // The province has two more keys after its number, but the bad number is reported once.
  EXPECT_EQ(errors_.errors().size(), 1u);
}

}  // namespace map_file_test
