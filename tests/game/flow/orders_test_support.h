#pragma once
// The order rules' tests run on the tables alone: a recording scene, doubles
// for the flow's entry records and the order hooks, and a small map built
// in each test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/data/tables.h"

namespace orderstest {

struct InfoBox {
  char kind;
  int32_t sound;
  std::string text;
  std::string button;
};

class OrdersFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A land province on the map (marker object 1000 + p) held by the nation.
  static void MakeProvince(int32_t p, int32_t holder, int32_t terrain = 1, int32_t controlMonths = 12);
  static void Link(int32_t from, int32_t to, int32_t type);
  // A stack on the map (marker object 2000 + ...).
  static void PutStack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t numbers,
                       bool onMap = true);
  // Unit type with a category code and price.
  static void MakeType(int32_t t, int32_t categoryCode, int32_t costsPP = 10, const char* combatType = "x");
  static void SetWar(int32_t a, int32_t b);
  // A city in a province, held by the holder, with a badge object 3000 + city.
  static void MakeCity(int32_t city, int32_t p, int32_t holder, int32_t vp = 1);

  std::vector<InfoBox> boxes;
  std::vector<int32_t> sounds;
  int titleRebuilds = 0;
  int undims = 0;
  std::vector<std::vector<int32_t>> reachCalls;
  std::map<int32_t, std::vector<float>> positions;  // positionObject calls
  std::vector<int32_t> shown, hidden;
  bool markerVisible = false;
  bool mapInput = true;
  std::vector<std::string> drawn;  // "image n at x,y" and "text at x,y: ..."
};

}  // namespace orderstest
