#pragma once
// The politics, research and production phases on hand-made tables: the
// started engine (null backend, fake clock), the recording map scene, and
// doubles of the map and network entries that keep what the phases ask for.
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "flow_test_support.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"

namespace phasetest {

using namespace game::data;
using namespace game::flow;

struct ShownBox {
  int32_t image;
  int32_t sound;
  std::string text;
  std::string button;
};

struct SentRecord {
  int32_t type;
  std::vector<float> values;
};

class PhaseFixture : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    std::memset(ProvinceTable, 0, sizeof ProvinceTable);
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    std::memset(CityTable, 0, sizeof CityTable);
    std::memset(CityBuildingTable, 0, sizeof CityBuildingTable);
    std::memset(ProvinceCityTable, -1, sizeof ProvinceCityTable);
    std::memset(SideTable, 0, sizeof SideTable);
    std::memset(RelationTable, 0, sizeof RelationTable);
    std::memset(StockTable, 0, sizeof StockTable);
    std::memset(ResearchClassTable, 0, sizeof ResearchClassTable);
    std::memset(AINationWeightTable, 0, sizeof AINationWeightTable);
    for (ProductionEntry& e : ProductionQueue) e = ProductionEntry{-1, -1, 0, -1, 0};
    SelectionState = SelectionStateRecord{};
    ResetAllOrders();
    ResetExecutionState();
    SetMapScene(nullptr);
    NetworkGame = NetworkHost = 0;
    ComputerOnlyGame = 0;
    PhaseCode = 0;
    WindowMode = 0;
    OrderWindowFlag = 1;
    ReportIndex = 0;
    TurnNation = PlayerNation = 0;
    TurnYear = 1940;
    TurnMonth = 1;
    SeedRandom(1);

    MapEntries m;
    m.showPictureInfoBox = [this](int32_t image, int32_t sound, const char* text, const char* b1, const char*) {
      boxes.push_back({image, sound, text, b1});
      WindowMode = 101;
    };
    m.handleInfoBoxClick = [](int32_t, int32_t y) {
      if (y >= 0) WindowMode = 0;  // a click at y below 0 misses the button
    };
    m.buildPhaseTitleText = [this] { ++titles; };
    // Every stack gets a marker, a model and a second marker that exist in the scene.
    m.placeUnitObjects = [this](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float x, float y, float z,
                                float, int32_t) {
      for (int i = 0; i < 3; ++i) {
        const int32_t object = nextObject++;
        if (makeObjects) CurrentMapScene().MakeCubeMarker(object, 0, 1.0f, x, y, z);
        SharedScratch.words[3 + i] = object;
      }
    };
    m.fitUnitObjectOnMap = [this](int32_t, int32_t count, int32_t marker, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) { refits.push_back({marker, count}); };
    SetMapEntries(m);
    NetEntries net;
    net.packNetRecord = [this](int32_t, int32_t type, const char*, const float values[10]) {
      sent.push_back({type, std::vector<float>(values, values + 10)});
    };
    SetNetEntries(net);
  }

  // A land province on the map held by the nation.
  static void MakeProvince(int32_t p, int32_t holder, int32_t terrain = 2) {
    ProvinceTable[p].markerObject = 900 + p;
    ProvinceTable[p].terrain = terrain;
    ProvinceTable[p].control = holder;
    ProvinceTable[p].nationality = holder;
  }
  // A city of the province with a badge and a building of the kind.
  static void MakeCity(int32_t city, int32_t p, int32_t holder, int32_t kind, int32_t buildingObject = 0) {
    CityTable[city].province = p;
    CityTable[city].control = holder;
    CityTable[city].badgeObject = 700 + city;
    CurrentMapScene().MakeCubeMarker(700 + city, 0, 30.0f, 0, 0, 0);
    CityBuildingTable[city] = {1, buildingObject, kind};
    for (int32_t& row : ProvinceCityTable[p])
      if (row < 0) {
        row = city;
        break;
      }
  }
  // A stack whose marker exists in the scene.
  static UnitSlot& MakeStack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t count) {
    UnitSlot& s = UnitSlotTable[p][side][slot];
    s.nation = nation;
    s.unitType = type;
    s.numbers = count;
    s.markerObject = 3000 + p * 32 + side * 16 + slot;
    s.carriedBy = -1;
    CurrentMapScene().MakeCubeMarker(s.markerObject, 0, 1.0f, 0, 0, 0);
    return s;
  }

  std::vector<int32_t> SentTypes() const {
    std::vector<int32_t> types;
    for (const SentRecord& r : sent) types.push_back(r.type);
    return types;
  }

  std::vector<ShownBox> boxes;
  std::vector<SentRecord> sent;
  std::vector<std::pair<int32_t, int32_t>> refits;
  int titles = 0;
  int32_t nextObject = 5000;
  bool makeObjects = true;
};

}  // namespace phasetest
