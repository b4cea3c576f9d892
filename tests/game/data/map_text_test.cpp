// The map's text form: the same tables as the XML map, its own keys, and
// files whose structure is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data_test_support.h"
#include "game/data/binary_io.h"
#include "game/data/map_scene.h"
#include "game/data/map_text.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "state_test_support.h"
#include "tests/support/test_helpers.h"

using namespace game::data;

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(testsupport::SourceFolder()) / relative, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A text map built object by object: leading texts, object count, objects.
class TextMap {
 public:
  // Texts end with `end`: CR LF as the engine writes them, LF alone as
  // exporters on other systems do.
  explicit TextMap(std::string end = "\r\n") : end_(std::move(end)) {}

  TextMap& Object(float x, float z, const Pairs& pairs, float axis = 0.0f) {
    body_.Long(++objects_);                // id
    body_.Long(4);                         // name length
    for (char c : std::string("name")) body_.bytes().push_back(static_cast<uint8_t>(c));
    body_.Long(7);                         // kind
    body_.Float(x);
    body_.Float(1.0f);
    body_.Float(z);
    body_.Float(axis);
    for (int i = 0; i < 3; ++i) body_.Float(0.0f);
    body_.Long(static_cast<int32_t>(pairs.size()));
    for (const auto& [key, value] : pairs) {
      PutText(key);
      PutText(value);
    }
    return *this;
  }
  Bytes Build() const {
    ByteWriter out;
    out.Long(1);
    out.Text("export");
    out.Long(objects_);
    Bytes bytes = out.bytes();
    bytes.insert(bytes.end(), body_.bytes().begin(), body_.bytes().end());
    return bytes;
  }

 private:
  void PutText(const std::string& text) {
    for (char c : text + end_) body_.bytes().push_back(static_cast<uint8_t>(c));
  }

  std::string end_;
  ByteWriter body_;
  int32_t objects_ = 0;
};

int32_t ReadText(const Bytes& bytes) {
  return ReadMapTextBuffer("map.dat", bytes.data(), bytes.size(), 15.0f, 15.0f, 0.0f, 0.0f, 1000.0f);
}

// Everything the map readers fill, as bytes, with the objects they made.
struct Snapshot {
  Bytes tables;
  std::vector<std::tuple<int32_t, std::string, int32_t, float, float, float, float, int32_t, bool>> objects;
  std::tuple<int, int, int, int> placed;

  template <typename T>
  void Add(const T& table) {
    const auto* p = reinterpret_cast<const uint8_t*>(&table);
    tables.insert(tables.end(), p, p + sizeof table);
  }
  static Snapshot Take(const RecordingMapScene& scene) {
    Snapshot s;
    s.Add(ProvinceTable);
    s.Add(CityTable);
    s.Add(CityBuildingTable);
    s.Add(PathTable);
    s.Add(NationTable);
    s.Add(SupplyWeightTable);
    s.Add(ObjectiveCounterTable);
    s.Add(ObjectNumberRanges);
    for (const auto& [number, o] : scene.objects)
      s.objects.emplace_back(number, o.kind, o.image, o.size, o.x, o.y, o.z, o.province, o.shown);
    s.placed = {scene.sceneryProvinces, scene.convoys, scene.bridges, scene.guns};
    return s;
  }
};

class MapTextTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { SetMapScene(nullptr); }

  void Reset() {
    statetest::ClearGameTables();
    scene_ = RecordingMapScene();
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
    NationTable[5].flagImage = 15;
    WaterLevel = 2.0f;
    ScenarioIndex = 0;
    ScenarioTable[0].turnYear = 1939;
  }

  RecordingMapScene scene_;
};

// The tools write one small map in both forms (tools/scenario/map_text.py).
TEST_F(MapTextTest, TheTextFormFillsTheSameTablesAsTheXmlMap) {
  datatest::ErrorCapture errors;
  ASSERT_EQ(statetest::ParseMap(ReadSource("tests/game/data/map_text/sample-map.xml")), kXmlParsed);
  const Snapshot fromXml = Snapshot::Take(scene_);

  // The sample is not trivial: every kind of piece made something.
  EXPECT_STREQ(ProvinceTable[11].nameEngl, "Brittany");
  EXPECT_EQ(ProvinceTable[11].terrain, 2);
  EXPECT_NE(ProvinceTable[11].markerObject, 0);
  EXPECT_FLOAT_EQ(ProvinceTable[0].AttackerPosZ, 929.75f);
  EXPECT_EQ(ProvinceTable[0].convoyLosses, 3);
  EXPECT_EQ(CityTable[1].homeNation, 3);
  EXPECT_EQ(CityTable[2].control, 5);
  EXPECT_NE(CityBuildingTable[1].buildingObject, 0);
  EXPECT_EQ(NationTable[3].supplyCenters[2].province, 11);
  EXPECT_EQ(SupplyWeightTable[3][0], 2);
  EXPECT_EQ(statetest::LinksInUse(12), 2);
  EXPECT_EQ(PathTable[11][1].type, kPathSeaPort);
  EXPECT_EQ(PathTable[11][1].controlProv, 12);
  EXPECT_FLOAT_EQ(PathTable[11][1].wayPoints[0].x, 40.0f);
  EXPECT_EQ(fromXml.placed, std::make_tuple(3, 1, 1, 1));

  Reset();
  datatest::WriteGameFile("maps\\sample.dat", ReadSource("tests/game/data/map_text/sample-map.dat"));
  ASSERT_EQ(ReadMapText("maps\\sample.dat", 0, 15.0f, 15.0f, 0.0f, 0.0f, 1000.0f, 0), kMapTextRead);
  const Snapshot fromText = Snapshot::Take(scene_);
  EXPECT_TRUE(fromText.tables == fromXml.tables);
  EXPECT_EQ(fromText.objects, fromXml.objects);
  EXPECT_EQ(fromText.placed, fromXml.placed);
  EXPECT_TRUE(errors.errors().empty());
}

// Files of exporters on other systems: texts ending in LF alone, the last
// text of the file with no end at all, tabs inside a name. They fill the
// tables as the file the engine writes with CR LF.
TEST_F(MapTextTest, LineEndsOfOtherExportersReadAlike) {
  const Pairs province = {{"class", "prov"}, {"no", "1"}, {"name", "K\xF6nig\treich"}, {"nameEngl", "Kingdom"},
                          {"nationality", "3"}, {"terrain", "Forest"}};
  auto build = [&](const std::string& end) { return TextMap(end).Object(10.0f, 20.0f, province).Build(); };
  datatest::ErrorCapture errors;
  ASSERT_EQ(ReadText(build("\r\n")), kMapTextRead);
  const Snapshot expected = Snapshot::Take(scene_);
  EXPECT_STREQ(ProvinceTable[1].name, "K\xF6nig\treich");
  EXPECT_EQ(ProvinceTable[1].terrain, 2);

  Bytes unterminated = build("\r\n");
  unterminated.resize(unterminated.size() - 2);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {{"LF alone", build("\n")}, {"no end after the last text", unterminated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ASSERT_EQ(ReadText(c.file), kMapTextRead);
    const Snapshot got = Snapshot::Take(scene_);
    EXPECT_TRUE(got.tables == expected.tables);
    EXPECT_EQ(got.objects, expected.objects);
  }
  EXPECT_TRUE(errors.errors().empty());
}

// What only the text form has: scenario keys, the forward distance, a city's
// own holder, the building size, supply only on land, reported indices.
TEST_F(MapTextTest, KeysOfTheTextForm) {
  ScenarioIndex = 1;
  ScenarioTable[1].turnYear = 1941;
  datatest::ErrorCapture errors;
  const Bytes bytes =
      TextMap()
          .Object(10.0f, 20.0f, {{"class", "prov"}, {"no", "0"}, {"control-0", "7"}, {"control-1", "4"},
                                 {"convoy-losses-1939", "9"}, {"convoy-losses-1941", "2"}, {"convoy-nation", "8"},
                                 {"supplyCenter-1", "1"}, {"supplyNation-1", "4"}, {"supplyAIWeightSetup-1", "6"},
                                 {"terrain", "Sea"}})
          .Object(30.0f, 40.0f, {{"class", "prov"}, {"no", "5"}, {"nationality", "4"}, {"supplyCenter-1", "3"},
                                 {"supplyNation-1", "4"}, {"supplyAIWeightSetup-1", "6"}, {"terrain", "Plains"}})
          .Object(31.0f, 41.0f, {{"class", "bu"}, {"no", "0"}, {"buildingtype", "Capital"}, {"size", "40"}})
          .Object(31.0f, 41.0f, {{"class", "city"}, {"prov", "5"}, {"nameEngl", "Town"}, {"capital", "yes"},
                                 {"control-1", "77"}, {"vp", "3"}})
          .Object(0.0f, 0.0f, {{"class", "path"}, {"from_province", "0"}, {"to_province", "5"}, {"type", "sea-land"},
                               {"distance", "4"}})
          .Object(45.0f, 50.0f, {{"class", "WayPointMarker"}, {"path_from_province", "0"}, {"path_to_province", "5"},
                                 {"no", "1"}})
          // Reported and passed over: a way point 4, a province 160, a city 150.
          .Object(45.0f, 50.0f, {{"class", "WayPointMarker"}, {"path_from_province", "0"}, {"path_to_province", "5"},
                                 {"no", "4"}})
          .Object(1.0f, 1.0f, {{"class", "provAttacker"}, {"prov", "160"}})
          .Object(1.0f, 1.0f, {{"class", "bu"}, {"no", "150"}, {"buildingtype", "Capital"}})
          .Build();
  ASSERT_EQ(ReadText(bytes), kMapTextRead);

  EXPECT_EQ(ProvinceTable[0].control, 4);  // control-1, the running scenario's
  EXPECT_EQ(ProvinceTable[0].convoyLosses, 2);
  EXPECT_EQ(ProvinceTable[0].convoyNation, 8);
  // A sea province holds no supply centre; the land province does.
  EXPECT_EQ(SupplyWeightTable[4][1], 0);
  EXPECT_EQ(NationTable[4].supplyCenters[3].province, 5);
  EXPECT_EQ(SupplyWeightTable[4][3], 6);

  const CityRecord& town = CityTable[0];
  EXPECT_STREQ(town.nameEngl, "Town");
  EXPECT_EQ(town.province, 5);
  EXPECT_EQ(town.control, 3);     // 77 is no nation: 3
  EXPECT_EQ(town.homeNation, 4);  // "yes": the province's nationality
  EXPECT_EQ(CityBuildingTable[0].kind, 8);
  EXPECT_EQ(CityBuildingTable[0].size, 40);

  ASSERT_EQ(PathTable[0][0].province, 5);
  EXPECT_EQ(PathTable[0][0].distance, 4);
  EXPECT_EQ(PathTable[0][0].type, kPathSeaLand);
  ASSERT_EQ(PathTable[5][0].province, 0);
  EXPECT_EQ(PathTable[5][0].distance, 1);
  // Way point "no" 1 is point 0; the other side keeps it at 2.
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[0].x, 45.0f);
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[0].z, 950.0f);
  EXPECT_FLOAT_EQ(PathTable[5][0].wayPoints[2].x, 45.0f);
  EXPECT_FLOAT_EQ(PathTable[0][0].wayPoints[2].x, 0.0f);

  ASSERT_EQ(errors.errors().size(), 3u);
  EXPECT_TRUE(errors.Mentions("no"));
  EXPECT_TRUE(errors.Mentions("prov"));
  for (const auto& e : errors.errors()) EXPECT_EQ(e.file, "map.dat");
}

// Values go through the XML map reader's checks: reported, not stored.
TEST_F(MapTextTest, BadValuesAreCheckedAsInTheXmlMap) {
  ProvinceTable[2].control = 6;
  datatest::ErrorCapture errors;
  const Bytes bytes = TextMap()
                          .Object(5.0f, 5.0f, {{"class", "prov"}, {"no", "2"}, {"control-0", "40"}, {"terrain", "Plains"}})
                          .Object(5.0f, 5.0f, {{"class", "prov"}, {"no", "160"}, {"name", "Nowhere"}})
                          .Object(0.0f, 0.0f, {{"class", "path"}, {"from_province", "3"}, {"to_province", "-2"}})
                          .Build();
  ASSERT_EQ(ReadText(bytes), kMapTextRead);
  EXPECT_EQ(ProvinceTable[2].control, 6);
  EXPECT_EQ(statetest::LinksInUse(3), 0);
  EXPECT_EQ(errors.errors().size(), 3u);
}

// A file whose structure is broken is refused whole: one report, nothing stored.
TEST_F(MapTextTest, BrokenStructureIsRefusedWhole) {
  const Pairs province = {{"class", "prov"}, {"no", "4"}, {"name", "Kept?"}, {"terrain", "Plains"}};
  const Bytes good = TextMap().Object(1.0f, 2.0f, province).Build();
  auto patchLong = [&](size_t offset, int32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return b;
  };
  // Offsets: leading count 0, its text 4-11, object count 12, id 16, name length 20, name 24-27,
  // kind 28, floats 32-59, pair count 60.
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"negative leading count", patchLong(0, -1)},
      {"leading count past the end", patchLong(0, 1000)},
      {"negative object count", patchLong(12, -5)},
      {"object count past the end", patchLong(12, 2)},
      {"huge object count", patchLong(12, 0x7FFFFFFF)},
      {"negative name length", patchLong(20, -4)},
      {"name length past the end", patchLong(20, 100000)},
      {"102 pairs", patchLong(60, 102)},
      {"negative pair count", patchLong(60, -1)},
      {"pair count past the end", patchLong(60, 5)},
      {"empty file", Bytes{}},
  };
  ProvinceTable[4].control = 2;
  const Snapshot before = Snapshot::Take(scene_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::ErrorCapture errors;
    EXPECT_EQ(ReadText(c.bytes), kMapTextMalformed);
    EXPECT_EQ(errors.errors().size(), 1u);
    EXPECT_TRUE(Snapshot::Take(scene_).tables == before.tables);
    EXPECT_TRUE(scene_.objects.empty());
  }
  // 101 pairs are read.
  Pairs many(100, {"effCoal", "1"});
  many.insert(many.begin(), {"class", "prov"});
  ASSERT_EQ(many.size(), 101u);
  const Bytes full = TextMap().Object(1.0f, 2.0f, many).Build();
  EXPECT_EQ(ReadText(full), kMapTextRead);
}

// Every cut of the sample map is refused whole. Only the last two bytes may
// go: a text at the very end needs no CR LF.
TEST_F(MapTextTest, EveryCutOfTheSampleIsRefused) {
  const std::string sample = ReadSource("tests/game/data/map_text/sample-map.dat");
  ASSERT_GT(sample.size(), 100u);
  const Snapshot before = Snapshot::Take(scene_);
  datatest::ErrorCapture errors;
  for (size_t size = 0; size + 2 < sample.size(); ++size) {
    const Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_EQ(ReadText(cut), kMapTextMalformed) << size;
    ASSERT_TRUE(Snapshot::Take(scene_).tables == before.tables) << size;
  }
  EXPECT_EQ(errors.errors().size(), sample.size() - 2);
}

TEST_F(MapTextTest, MissingFilesAndPathsOutsideTheGameAreNotRead) {
  datatest::ErrorCapture errors;
  EXPECT_EQ(ReadMapText("maps\\none.dat", 0, 15.0f, 15.0f, 0.0f, 0.0f, 1000.0f, 0), kMapTextMissing);
  EXPECT_EQ(ReadMapText("..\\..\\etc\\passwd", 0, 15.0f, 15.0f, 0.0f, 0.0f, 1000.0f, 0), kMapTextMissing);
  EXPECT_EQ(errors.errors().size(), 2u);
}

// Every sample that once broke the reader is refused cleanly.
TEST_F(MapTextTest, MalformedSamplesAreRefused) {
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/map_text";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  datatest::ErrorCapture errors;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = ReadSource(std::filesystem::relative(entry.path(), testsupport::SourceFolder()));
    EXPECT_EQ(ReadText(Bytes(bytes.begin(), bytes.end())), kMapTextMalformed) << entry.path();
    EXPECT_TRUE(scene_.objects.empty()) << entry.path();
  }
}

}  // namespace
