// The savegame byte by byte: a file made here value by value in the order of
// the file layout (not by the game's writer) must land in the named fields,
// the writer must give the same bytes back, and every index the file holds
// must be refused outside its range unless it is a value the game stores.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/binary_io.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// Encodes values as the game's binary files hold them, independently of ByteWriter.
class LayoutBuilder {
 public:
  // Writes the low byte first, so 1006 (0x3EE) becomes EE 03 00 00. The value is made unsigned
  // before the shift, so a negative number is cut up as its bit pattern and -1 gives four bytes of
  // FF.
  void Long(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  // The bit pattern is copied, not the number converted: 32.5 is 0x42020000 and goes out as 00 00
  // 02 42. A plain cast to an integer would write 32 and lose the fraction.
  void Float(float f) {
    uint32_t raw;
    std::memcpy(&raw, &f, 4);
    Long(static_cast<int32_t>(raw));
  }
  // A text has no length in front and no zero behind it; carriage return and line feed end it. Its
  // size in the file therefore depends on its content, which is why later positions are looked up
  // by name and not worked out from a count of values.
  void Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(13);
    bytes_.push_back(10);
  }
  // Names the offset of the next value.
  void At(const std::string& name) { offsets_[name] = bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // An unknown name fails the running test but does not stop it: the offset 0 is returned and the
  // caller goes on with it. A name must be spelled exactly as it was given to At.
  size_t Offset(const std::string& name) const {
    auto it = offsets_.find(name);
    // This has to be an EXPECT, because the fatal ASSERT macros of GoogleTest only work in
    // functions that return nothing.
    EXPECT_NE(it, offsets_.end()) << name;
    return it == offsets_.end() ? 0 : it->second;
  }

 private:
  // Bytes are only appended, so an offset noted once stays right however much is written after it.
  std::vector<uint8_t> bytes_;
  // Naming a second place with the same name replaces the first. Inside loops At is therefore
  // called under a condition that holds for one entry.
  std::map<std::string, size_t> offsets_;
};

// 52 characters for a field of 34, of which 33 can be kept beside the terminator. If the field
// grows past this text, the text must grow too, or the truncation test stops at its own length
// check.
const char kLongPlayerName[] = "A player name far longer than its thirty-four places";
// 85 characters for a field of 64, so 63 of them can be kept.
const char kLongGameName[] =
    "A network game name that runs on and on, well past the sixty-four places of its field";

// Numbered savegame 5: sections 1 to 16, each value distinct enough that a
// value read into the wrong field shows.
LayoutBuilder BuildSaveGame() {
  // The order of the calls below is the layout itself. Apart from the section labels nothing in
  // the bytes says which value is which, so one value added, dropped or moved shifts what follows
  // it. Indices are kept inside the ranges the reader accepts, because the same file must also
  // load without an error.
  LayoutBuilder b;
  // 1. Version.
  b.Text("Version:");
  for (int32_t v : {1, 4, 0, 38}) b.Long(v);

  // 2. The 105 values of "Propertys:", numbered as in the layout table.
  b.Text("Propertys:");
  // Many whole numbers in this section are 1000 plus their position, so position 6 holds 1006 and
  // a shifted read shows at once. The floats are their position plus a half, which would also show
  // a float taken for a whole number.
  b.Long(0);              // 1 SinglePlayerGame
  b.Long(0);              // 2 ComputerOnlyGame
  b.Long(1);              // 3 LobbyFlag
  b.Long(0);              // 4 NetworkGame
  b.Text(kLongGameName);  // 5 NetworkGameName
  b.Long(1006);           // 6 GameId
  b.Long(1007);           // 7 SaveCounter
  b.Long(1);              // 8 MailGame
  b.Long(0);              // 9 MailMoveFlag
  b.Long(1010);           // 10 MaxLatency
  b.Long(0);              // 11 LobbyOption1
  b.Long(1);              // 12 LobbyOption2
  b.Long(0);              // 13 LobbyOption3
  b.Long(1);              // 14 BattleGame
  b.Long(0);              // 15 LobbyOption4
  for (int32_t v = 1016; v <= 1019; ++v) b.Long(v);  // 16-19 GameState, ProgramStage, PhaseCode, EventStep
  b.Long(1);                                         // 20 OrderWindowFlag
  b.Long(1021);                                      // 21 LobbyValue
  b.Long(2);                                         // 22 ScenarioIndex
  b.Text("Valtoria\\");                              // 23 DataFolder
  b.Text("datas\\valtoria.xml");                     // 24 ScenarioDataFile
  b.At("PlayerNation");
  // This value and the next are checked as nations on reading, so they cannot follow the 1000
  // pattern. The refusal test has 10 fail for PlayerNation, while for TurnNation 10 is still
  // accepted and 11 fails.
  b.Long(4);  // 25
  b.At("TurnNation");
  b.Long(5);                                         // 26
  for (int32_t v = 1027; v <= 1031; ++v) b.Long(v);  // 27-31 TurnDay .. TurnMarkerValue
  b.Float(32.5f);                                    // 32 MapSceneScale
  for (int32_t v = 1033; v <= 1036; ++v) b.Long(v);  // 33-36 MapCellsX .. MapDepth
  b.Float(37.5f);                                    // 37 WaterLevel
  b.Float(38.5f);                                    // 38 MapSceneValue
  for (int32_t v = 1039; v <= 1050; ++v) b.Long(v);  // 39-50 ReservedValue .. MapInputValue
  b.Long(1);                                         // 51 ReservedFlag
  b.Float(52.5f);                                    // 52 MapSceneFactor
  for (int32_t v = 1053; v <= 1055; ++v) b.Long(v);  // 53-55 GalleryValue
  b.Float(56.5f);                                    // 56 HudPosition 1
  b.Float(57.5f);                                    // 57 HudPosition 2
  for (int32_t v = 1058; v <= 1064; ++v) b.Long(v);  // 58-64 MapSelection, MapClickState
  b.Float(65.5f);                                    // 65 MapClickFloat
  b.Long(1066);                                      // 66 OrderCounter
  b.Long(1067);                                      // 67 ReportIndex
  b.Long(0);                                         // 68 ComputerPoliticsDone
  b.Long(1);                                         // 69 ComputerResearchDone
  b.Long(0);                                         // 70 ComputerProductionDone
  b.Long(1071);                                      // 71 OffensiveIndex
  b.Text("JUNE 1943");                               // 72 PhaseTitleText
  b.Long(1);                                         // 73 ProductionOneTurn
  b.Long(1074);                                      // 74 animationState
  b.Long(1);                                         // 75 unitLimitFlag
  for (float v : {76.5f, 77.5f, 78.5f, 79.5f}) b.Float(v);  // 76-79 animationValue, dragX, dragY, dragZ
  // Twenty-six values end the section, so the last one is position 105 and holds 1105.
  for (int32_t v = 1080; v <= 1105; ++v) b.Long(v);         // 80-105 reportValueB .. dialogFlagA

  // 3. Nations: playerControl, then 8 pairs of province and target.
  b.Text("Nations:");
  // playerControl runs from -20 to 19, so negative numbers pass through the reader and the writer
  // as well.
  for (int n = 0; n < 40; ++n) {
    b.Long(n - 20);
    for (int k = 0; k < 8; ++k) {
      if (n == 7 && k == 3) b.At("supply province");
      // Forty nations with eight pairs make 320 numbers, so the count wraps at 160 and nation 20
      // repeats nation 0. Nation 7, pair 3 gets 7 x 8 + 3 = 59.
      b.Long((n * 8 + k) % 160);
      if (n == 7 && k == 3) b.At("supply target");
      // The target lies 80 further on, half the province range, so the two numbers of a pair are
      // never equal and a swap shows. For nation 7, pair 3 it is 139.
      b.Long((n * 8 + k + 80) % 160);
    }
  }

  // 4. Execution state: position i (from 1) holds i.
  b.Text("OrderExecution:");
  // The numbers 1 to 31 are small enough to pass as nations and as a province, so the three
  // checked fields at 1, 4 and 7 can hold their position like the others. The reading test uses
  // these numbers to show that the last nine values are not stored in field order.
  for (int32_t i = 1; i <= 31; ++i) {
    if (i == 1) b.At("attackerNation");
    if (i == 4) b.At("defenderNation");
    if (i == 7) b.At("battleProvince");
    b.Long(i);
  }

  // 5. Stocks of the majors.
  b.Text("Stocks:");
  // The pp stock comes first and the oil stock second. The different thousands tell them apart:
  // nation 9 has 5009 and 6009.
  for (int n = 0; n < 10; ++n) {
    b.Long(5000 + n);
    b.Long(6000 + n);
  }

  // 6. Research: 9 values a class.
  b.Text("Research:");
  for (int n = 0; n < 10; ++n)
    for (int c = 0; c < 8; ++c) {
      b.Long(1936 + c);  // level
      b.Long(n);         // progress
      if (n == 3 && c == 5) b.At("nextUnitType");
      // Each class of each nation gets its own number from 0 to 79, all of them valid unit types.
      // Nation 3, class 5 gets 3 x 8 + 5 = 29.
      b.Long(n * 8 + c);  // nextUnitType
      b.Long(100 + n);    // costsFactor
      // The four costs are multiples of the nation number plus one, so nation 3 has 4, 8, 12 and
      // 16 and their order can be checked.
      for (int i = 1; i <= 4; ++i) b.Long(i * (n + 1));
      b.Long(7000 + n * 8 + c);  // monthsToNext
    }

  // 7. Relations: status as a float, member.
  b.Text("Relations:");
  for (int n = 0; n < 40; ++n) {
    // Runs from -19.5 to 19.5 in whole steps, so no nation has a whole number and nation 4 has
    // -15.5. Halves are exact in binary and can be compared without a tolerance.
    b.Float(n - 19.5f);
    b.Long(n % 3);
  }

  // 8. Status: RelationTable row by row.
  b.Text("Status:");
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      if (r == 1 && c == 2) b.At("relation");
      // The formula is not symmetric, so reading columns as rows shows: row 1, column 2 gives 5
      // modulo 3 = 2, while row 2, column 1 gives 4 modulo 3 = 1. The results 0 to 2 stay inside
      // what the reader takes for a relation.
      b.Long((r + 2 * c) % 3);
    }

  // 9. Admin.
  b.Text("Admin:");
  for (int n = 0; n < 10; ++n) {
    b.Long(300 + n);                                              // adminWord
    // Only nation 2 has the overlong name. The income written right after it then shows whether
    // the reader found the end of the text, and the other nations have names that fit.
    b.Text(n == 2 ? kLongPlayerName : "Player " + std::to_string(n));  // playerName
    b.Long(310 + n);                                              // income
    b.Long(n);                                                    // weightSet
    b.Long(320 + n);                                              // adminWord2
    b.Long(330 + n);                                              // lastOrderNumber
    b.Long(340 + n);                                              // maintenance
    b.Float(n + 0.75f);                                           // scoreSincePick
    b.Long(350 + n);                                              // cityValueAtPick
    b.Long(360 + n);                                              // cityValue
  }

  // 10. Province blocks: 9 province values, then 2 x 16 slots of 16 values.
  b.Text("Province:");
  for (int p = 0; p < 160; ++p) {
    // One province out of 160 has its places named, so each name stands for a single offset. A
    // province block is 9 + 32 x 16 = 521 values long, and the places in province 17 lie well
    // inside the section.
    const bool named = p == 17;
    if (named) b.At("province control");
    b.Long(p % 40);  // control
    if (named) b.At("nationality");
    // Nationality is three ahead of control, so the two differ in every province: 20 against 17 in
    // province 17.
    b.Long((p + 3) % 40);  // nationality
    if (named) b.At("weather");
    // Five weathers, 0 to 4. The remainder keeps the value below 5, which the reader refuses;
    // province 17 has weather 2.
    b.Long(p % 5);     // weather
    b.Long(2000 + p);  // value
    b.Long(p % 120);   // controlMonths
    if (named) b.At("terrain");
    // Ten terrains, 0 to 9, where 10 is refused. Province 17 has terrain 7.
    b.Long(p % 10);    // terrain
    b.Long(3000 + p);  // AIweight
    b.Long(p % 2);     // eventLock
    b.Long(4000 + p);  // aiBonus
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 16; ++k) {
        // The named slot is on side 1 and at place 5, neither of them 0, so a reader that mixes up
        // side and place reaches a different slot.
        const bool slot = named && s == 1 && k == 5;
        if (slot) b.At("slot nation");
        b.Long((p + k) % 40);  // nation
        if (slot) b.At("slot unitType");
        // The side adds 16, so the 32 slots of a province have 32 different types. The named slot
        // has 17 + 16 + 5 = 38.
        b.Long((p + 16 * s + k) % 250);  // unitType
        b.Long(1 + k % 10);              // numbers
        b.Long(k % 2);                   // freshFlag
        if (slot) b.At("carriedBy");
        // Place 0 gets -1, which the reader accepts beside the slot numbers 0 to 15. The other
        // places name the slot before them, so place 5 holds 4.
        b.Long(k - 1);                // carriedBy
        b.Long(10 + k);               // loadUsed
        // The opposite of freshFlag in every slot, so the two flags cannot be taken for each
        // other.
        b.Long((k + 1) % 2);          // active
        b.Long(20 + k);               // startNumbers
        b.Long(s);                    // freeForOrders
        b.Long(k % 3 == 0 ? 1 : 0);   // marked
        b.Long(30 + k);               // freeNumbers
        b.Long(40 + k);               // damage
        b.Long(50 + k);               // slotState
        if (slot) b.At("targetProv");
        b.Long((p + k) % 160);        // targetProv
        b.Long(60 + k);               // targetNumbers
        // Steps of a half, with 1 added on side 1: place 5 there has 2.5 + 1 = 3.5.
        b.Float(k * 0.5f + s);        // experience
      }
  }

  // 11. Three cities a province.
  b.Text("CitysProv:");
  for (int p = 0; p < 160; ++p)
    for (int j = 0; j < 3; ++j) {
      if (p == 17 && j == 2) b.At("province city");
      // 160 provinces with three cities need 480 numbers, but there are only 150 cities, so the
      // count wraps. Province 17 has 51, 52 and 53, the last of which is the named one.
      b.Long((p * 3 + j) % 150);
    }

  // 12. Production queue: nation, unitType, numbers, city, weeks.
  b.Text("ProdUnits:");
  // Entry 155 is worked out in the reading test: nation 155 modulo 40 = 35, type 155, numbers 1 +
  // 155 modulo 9 = 3 and weeks 155 modulo 13 = 12.
  for (int i = 0; i < 1000; ++i) {
    if (i == 155) b.At("production nation");
    b.Long(i % 40);
    if (i == 155) b.At("production unitType");
    b.Long(i % 250);
    b.Long(1 + i % 9);
    if (i == 155) b.At("production city");
    b.Long(i % 160);  // entry 155 names province 155, as the scenario state makes it
    b.Long(i % 13);
  }

  // 13. Unit types: productionCounter, then nationCount of the 10 majors.
  b.Text("UnitType:");
  for (int t = 0; t < 250; ++t) {
    b.Long(500 + t);
    // Type and nation together make a number of their own, as there are ten nations to a type:
    // type 249 has 2490 to 2499. Swapped loops would show in the last one.
    for (int m = 0; m < 10; ++m) b.Long(t * 10 + m);
  }

  // 14. Cities: province, vp, control, marked, homeNation.
  b.Text("Citys:");
  for (int c = 0; c < 150; ++c) {
    if (c == 12) b.At("city province");
    // With 150 cities and 160 provinces the city number is a valid province without a remainder.
    b.Long(c);
    b.Long(c % 7);
    if (c == 12) b.At("city control");
    b.Long((c + 5) % 40);
    b.Long(c % 2);
    if (c == 12) b.At("homeNation");
    // Every tenth city has no home nation, so the file holds the accepted -1 among ordinary
    // nations. City 12 has 12 and city 20 has -1.
    b.Long(c % 10 == 0 ? -1 : c % 40);
  }

  // 15. City buildings: size, kind.
  b.Text("CityBuildings:");
  for (int c = 0; c < 150; ++c) {
    b.Long(c % 4);
    if (c == 10) b.At("building kind");
    // Runs through -1 to 9, the whole span the reader takes, since 10 is refused. City 10 has 9,
    // city 11 has -1 and city 23 has 0.
    b.Long(c % 11 - 1);
  }

  // 16. The nation order blocks of the ten majors.
  for (int n = 0; n < 10; ++n) {
    // The block of nation 6 carries the names. Six nations come before it and three after it, so
    // an error in the length of a block shows in its values.
    const bool named = n == 6;
    for (int o = 0; o < 3; ++o) {
      if (named && o == 2) b.At("offensive province");
      // Three offensives a nation number the provinces without a gap, 0 to 29. Nation 6, offensive
      // 2 has province 20, cost 150 and order number 6 + 2 + 1 = 9.
      b.Long(n * 3 + o);      // province
      b.Long(50 * (o + 1));   // costPP
      b.Long(n + o + 1);      // orderNumber
    }
    for (int m = 0; m < 250; ++m) {
      // Move 33 is the one the reading test checks value by value: count 33 modulo 10 + 1 = 4,
      // slot 33 modulo 16 = 1, phase 1 + 33 modulo 8 = 2.
      const bool move = named && m == 33;
      b.Long(m % 10 + 1);  // count
      if (move) b.At("move fromProvince");
      b.Long(m % 160);  // fromProvince
      b.Long(m % 2);    // fromSide
      b.Long(m % 16);   // fromSlot
      if (move) b.At("move fromCarrierSlot");
      // Gives -1 to 15, that is every slot number and the -1 the reader accepts beside them. Move
      // 33 has 33 modulo 17 - 1 = 15.
      b.Long(m % 17 - 1);      // fromCarrierSlot
      b.Long((m + 1) % 160);  // toProvince
      // The side is the opposite of fromSide, so a swap of the two shows: move 33 goes from side 1
      // to side 0.
      if (move) b.At("move toSide");
      b.Long((m + 1) % 2);   // toSide
      b.Long((m + 3) % 16);  // toSlot
      if (move) b.At("move toCarrierSlot");
      // Every third move, number 33 among them, holds -10000. The reader takes this number here
      // but refuses it in fromCarrierSlot, so the two fields must not share one check.
      b.Long(m % 3 == 0 ? -10000 : m % 17 - 1);  // toCarrierSlot
      b.Long(m % 2);                             // moveDone
      b.Long((m / 2) % 2);                       // keepTarget
      b.Long(100 + m);                           // costOil
      // The nation stands in the thousands, so no two moves in the file have the same order
      // number: nation 6, move 33 has 6033.
      b.Long(n * 1000 + m);                      // orderNumber
      b.Long(1 + m % 8);                         // phase
    }
    for (int r = 0; r < 2; ++r) {
      b.Long(0);             // building
      // The largest result is 1 + 5 = 6, inside the eight classes written for a nation in the
      // research section. Nation 6, order 1 has class 1.
      b.Long(r + n % 6);     // researchClass
      b.Long(1 + r);         // level
      if (named && r == 1) b.At("research city");
      b.Long(10 + n);        // city
      b.Long(40 + r);        // costPP
      b.Long(77 + r);        // orderNumber
    }
    for (int i = 0; i < 100; ++i) {
      b.Long(i % 3);  // building
      if (named && i == 44) b.At("order production city");
      b.Long(i % 150);     // city
      b.Long(1 + i % 10);  // count
      b.Long(200 + i);     // orderNumber
      if (named && i == 44) b.At("order production unitType");
      // Adding the nation makes the type differ from the city in the same order for every nation
      // but 0. Nation 6, order 44 has city 44 and type 50.
      b.Long((i + n) % 250);  // unitType
      b.Long(900 + i);        // costPP
    }
    for (int i = 0; i < 50; ++i) {
      const bool politics = named && i == 17;
      b.Long(i % 3);   // diplomacyKind
      b.Long(30 + i);  // costPP
      if (politics) b.At("politics targetNation");
      // The nation is added again, so order 17 of nation 6 aims at 23. Order 49 of nation 9 gives
      // 58, which wraps to 18.
      b.Long((i + n) % 40);  // targetNation
      b.Long(1 + i % 3);     // strength
      // With fifty orders this gives -1 to 48, so the first order holds -1 and the others a
      // province.
      b.Long(i % 161 - 1);   // transferProvince
      b.Long(i % 41 - 1);    // transferNation
      b.Long(i % 16);        // unitNewSlot
      b.Long((i + 1) % 16);  // unitSlot
      b.Long((i * 3) % 160);  // unitProvince
      if (politics) b.At("politics unitSide");
      b.Long(i % 2);      // unitSide
      b.Long(1 + i % 9);  // unitCount
      b.Long(500 + i);    // orderNumber
    }
  }
  return b;
}

// Every table and value a savegame read may change, as bytes.
std::vector<uint8_t> StateBytes() {
  // Two results can be compared only if nothing wrote to the tables in between, since whole
  // records are copied as they lie in memory, with any padding in them.
  std::vector<uint8_t> out;
  auto add = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
// Takes the address and size of the object itself. It must be given an array or a variable,
// because for a pointer it would copy the pointer and not the data behind it.
#define VALTORIA_ADD(x) add(&(x), sizeof(x))
  VALTORIA_ADD(ProvinceTable);
  VALTORIA_ADD(UnitSlotTable);
  VALTORIA_ADD(ProvinceCityTable);
  VALTORIA_ADD(ProductionQueue);
  VALTORIA_ADD(UnitTypeTable);
  VALTORIA_ADD(CityTable);
  VALTORIA_ADD(CityBuildingTable);
  VALTORIA_ADD(NationTable);
  VALTORIA_ADD(OrderExecutionState);
  VALTORIA_ADD(StockTable);
  VALTORIA_ADD(ResearchClassTable);
  VALTORIA_ADD(SideTable);
  VALTORIA_ADD(RelationTable);
  VALTORIA_ADD(NationAdminTable);
  VALTORIA_ADD(NationOrderTable);
  VALTORIA_ADD(SelectionState);
  // These single values come from the second section of the file, far ahead of the provinces and
  // orders. A reader that stored them at once and then refused a later value would be caught here.
  VALTORIA_ADD(PlayerNation);
  VALTORIA_ADD(TurnNation);
  VALTORIA_ADD(ScenarioIndex);
  VALTORIA_ADD(DataFolder);
  VALTORIA_ADD(NetworkGameName);
  VALTORIA_ADD(OrderCounter);
  VALTORIA_ADD(GameId);
#undef VALTORIA_ADD
  return out;
}

// A state that differs from the built file almost everywhere.
void ClearState() {
  // Further tables are cleared by hand after this call, so the start of each test does not depend
  // on what an earlier test or an earlier case in the same loop has read.
  datatest::ClearTables();
  std::memset(ProvinceTable, 0, sizeof ProvinceTable);
  std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
  std::memset(ProvinceCityTable, 0, sizeof ProvinceCityTable);
  std::memset(ProductionQueue, 0, sizeof ProductionQueue);
  std::memset(CityTable, 0, sizeof CityTable);
  std::memset(CityBuildingTable, 0, sizeof CityBuildingTable);
  std::memset(&OrderExecutionState, 0, sizeof OrderExecutionState);
  std::memset(StockTable, 0, sizeof StockTable);
  std::memset(ResearchClassTable, 0, sizeof ResearchClassTable);
  std::memset(SideTable, 0, sizeof SideTable);
  std::memset(RelationTable, 0, sizeof RelationTable);
  ResetAllOrders();
  SelectionState = {};
  // The file holds 4, 5, 2, 1066 and 1006 for the five values set to 0 here, so one that the
  // reader leaves out cannot pass by accident.
  PlayerNation = 0;
  TurnNation = 0;
  ScenarioIndex = 0;
  OrderCounter = 0;
  GameId = 0;
  CopyField(DataFolder, "Valtoria\\");
  CopyField(NetworkGameName, "");
}

// Overwrites four bytes where they stand, so the file keeps its length and the other named offsets
// stay right. The copy uses the byte order of the machine, which matches Long on little-endian
// processors.
void PutLayoutLong(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  // A failure here ends only this function, not the test that called it. The bytes are then left
  // as they were.
  ASSERT_LE(at + 4, bytes.size());
  std::memcpy(&bytes[at], &value, 4);
}

// A field read from the file and the value the layout puts there.
struct Pin {
  // Turning both sides into doubles lets flags, 32-bit numbers and floats share one list. A double
  // holds each of these exactly, so 32.5 or -10000 compares without rounding. The value is copied
  // when the entry is made, so the list must be built after the file has been read.
  template <typename Value, typename Expected>
  Pin(const char* f, Value v, Expected e) : field(f), value(static_cast<double>(v)), expected(static_cast<double>(e)) {}
  const char* field;
  double value, expected;
};

}  // namespace

TEST(SaveGameLayout, ValuesLandInTheFieldsTheLayoutNames) {
  const LayoutBuilder file = BuildSaveGame();
  ClearState();
  datatest::ErrorCapture errors;
  // Fatal, because after a failed read each entry below would fail as well. The message shows the
  // first reported error, and the test for an empty list is needed because a read could fail
  // without reporting one.
  ASSERT_TRUE(ReadSaveGameBytes(file.bytes(), true, "built")) << (errors.errors().empty() ? "" : errors.errors()[0].text);
  EXPECT_TRUE(errors.errors().empty());

  // The records bound here are the ones whose values are worked out from the formulas in
  // BuildSaveGame. Changing a formula, a table size or one of these indices means working out the
  // expected numbers again.
  const SelectionStateRecord& s = SelectionState;
  const OrderExecutionRecord& e = OrderExecutionState;
  const ResearchClassRecord& research = ResearchClassTable[3][5];
  const ProvinceRecord& province = ProvinceTable[17];
  const UnitSlot& slot = UnitSlotTable[17][1][5];
  const NationOrders& orders = NationOrderTable[6];
  const MoveOrder& move = orders.moves[33];
  const PoliticsOrder& politics = orders.politics[17];
  const Pin longs[] = {
      // "Propertys:"
      {"SinglePlayerGame", SinglePlayerGame, 0}, {"ComputerOnlyGame", ComputerOnlyGame, 0}, {"LobbyFlag", LobbyFlag, 1},
      {"NetworkGame", NetworkGame, 0}, {"GameId", GameId, 1006}, {"MailGame", MailGame, 1},
      {"MailMoveFlag", MailMoveFlag, 0}, {"MaxLatency", MaxLatency, 1010}, {"LobbyOption1", LobbyOption1, 0},
      {"LobbyOption2", LobbyOption2, 1}, {"LobbyOption3", LobbyOption3, 0}, {"BattleGame", BattleGame, 1},
      {"LobbyOption4", LobbyOption4, 0}, {"GameState", GameState, 1016}, {"ProgramStage", ProgramStage, 1017},
      {"PhaseCode", PhaseCode, 1018}, {"EventStep", EventStep, 1019}, {"OrderWindowFlag", OrderWindowFlag, 1},
      {"LobbyValue", LobbyValue, 1021}, {"ScenarioIndex", ScenarioIndex, 2}, {"PlayerNation", PlayerNation, 4},
      {"TurnNation", TurnNation, 5}, {"TurnDay", TurnDay, 1027}, {"TurnMonth", TurnMonth, 1028},
      {"TurnYear", TurnYear, 1029}, {"WindowMode", WindowMode, 1030}, {"TurnMarkerValue", TurnMarkerValue, 1031},
      {"MapSceneScale", MapSceneScale, 32.5}, {"MapCellsX", MapCellsX, 1033}, {"MapCellsZ", MapCellsZ, 1034},
      {"MapWidth", MapWidth, 1035}, {"MapDepth", MapDepth, 1036}, {"WaterLevel", WaterLevel, 37.5},
      {"MapSceneValue", MapSceneValue, 38.5}, {"ReservedValue", ReservedValue, 1039},
      {"MapObjectValue", MapObjectValue, 1040}, {"ObjectNumberRanges 1", ObjectNumberRanges[0], 1041},
      {"ObjectNumberRanges 5", ObjectNumberRanges[4], 1045}, {"MapPartValue", MapPartValue, 1046},
      {"MapCameraId", MapCameraId, 1047}, {"MapCameraValue", MapCameraValue, 1048},
      {"MapCameraHeight", MapCameraHeight, 1049}, {"MapInputValue", MapInputValue, 1050},
      {"ReservedFlag", ReservedFlag, 1}, {"MapSceneFactor", MapSceneFactor, 52.5},
      {"GalleryValue 1", GalleryValue[0], 1053}, {"GalleryValue 3", GalleryValue[2], 1055},
      {"HudPosition 1", HudPosition[0], 56.5}, {"HudPosition 2", HudPosition[1], 57.5},
      {"MapSelection 1", MapSelection[0], 1058}, {"MapSelection 5", MapSelection[4], 1062},
      {"MapClickState 1", MapClickState[0], 1063}, {"MapClickState 2", MapClickState[1], 1064},
      {"MapClickFloat", MapClickFloat, 65.5}, {"OrderCounter", OrderCounter, 1066},
      {"ReportIndex", ReportIndex, 1067}, {"ComputerPoliticsDone", ComputerPoliticsDone, 0},
      {"ComputerResearchDone", ComputerResearchDone, 1}, {"ComputerProductionDone", ComputerProductionDone, 0},
      {"OffensiveIndex", OffensiveIndex, 1071}, {"ProductionOneTurn", ProductionOneTurn, 1},
      {"animationState", s.animationState, 1074}, {"unitLimitFlag", s.unitLimitFlag, 1},
      {"animationValue", s.animationValue, 76.5}, {"dragX", s.dragX, 77.5}, {"dragY", s.dragY, 78.5},
      {"dragZ", s.dragZ, 79.5}, {"reportValueB", s.reportValueB, 1080}, {"reportValueC", s.reportValueC, 1081},
      {"selectedNation", s.selectedNation, 1082}, {"dialogFlagB", s.dialogFlagB, 1083},
      {"dialogFlagC", s.dialogFlagC, 1084}, {"reportValueA", s.reportValueA, 1085},
      {"selectedProvince", s.selectedProvince, 1086}, {"reportValueD", s.reportValueD, 1087},
      {"reportKind", s.reportKind, 1088}, {"dialogAmount", s.dialogAmount, 1089},
      {"reportNation", s.reportNation, 1090}, {"stackSlot", s.stackSlot, 1091},
      {"stackProvince", s.stackProvince, 1092}, {"stackSide", s.stackSide, 1093},
      {"moveMarkerObject", s.moveMarkerObject, 1094}, {"moveValueB", s.moveValueB, 1095},
      {"moveValueA", s.moveValueA, 1096}, {"dialogBuilding", s.dialogBuilding, 1097},
      {"dialogUnits", s.dialogUnits, 1098}, {"dialogProvince", s.dialogProvince, 1099},
      {"dialogLoad", s.dialogLoad, 1100}, {"dialogCity", s.dialogCity, 1101}, {"dialogExtra", s.dialogExtra, 1102},
      {"dialogUnitType", s.dialogUnitType, 1103}, {"dialogListStart", s.dialogListStart, 1104},
      {"dialogFlagA", s.dialogFlagA, 1105},
      // "Nations:"
      {"nation 0 playerControl", NationTable[0].playerControl, -20},
      {"nation 39 playerControl", NationTable[39].playerControl, 19},
      {"nation 7 supply 3 province", NationTable[7].supplyCenters[3].province, 59},
      {"nation 7 supply 3 target", NationTable[7].supplyCenters[3].target, 139},
      // "OrderExecution:": fields 1-22, then 31, 27, 28, 23, 24, 29, 30, 25, 26
      {"attackerNation", e.attackerNation, 1}, {"movesStarted", e.movesStarted, 2},
      {"battle counter A", e.battleCounterA, 3}, {"defenderNation", e.defenderNation, 4},
      {"battle counter B", e.battleCounterB, 5}, {"battle counter C", e.battleCounterC, 6},
      {"battleProvince", e.battleProvince, 7}, {"BattleSubState", e.BattleSubState, 8},
      {"battleRound", e.battleRound, 9}, {"attackingSide", e.attackingSide, 10},
      {"attackerChoice", e.attackerChoice, 11}, {"defenderChoice", e.defenderChoice, 12},
      {"reserved", e.reserved, 13}, {"shotState", e.shotState, 14}, {"shot value", e.shotValue, 15},
      {"firingSide", e.firingSide, 16}, {"targetSide", e.targetSide, 17}, {"firingSlot", e.firingSlot, 18},
      {"targetSlot", e.targetSlot, 19}, {"hits value", e.hitsValue, 20}, {"hitValue", e.hitValue, 21},
      {"defenderBonus", e.defenderBonus, 22}, {"battleResult (field 31)", e.battleResult, 23},
      {"tally field 27", e.tallies[4], 24}, {"tally field 28", e.tallies[5], 25}, {"tally field 23", e.tallies[0], 26},
      {"tally field 24", e.tallies[1], 27}, {"tally field 29", e.tallies[6], 28}, {"tally field 30", e.tallies[7], 29},
      {"tally field 25", e.tallies[2], 30}, {"tally field 26", e.tallies[3], 31},
      // "Stocks:"
      {"stock 0 pp", StockTable[0].pp, 5000}, {"stock 9 oil", StockTable[9].oil, 6009},
      // "Research:"
      {"research level", research.level, 1941}, {"research progress", research.progress, 3},
      {"research nextUnitType", research.nextUnitType, 29}, {"research costsFactor", research.costsFactor, 103},
      {"research costs 1", research.costs[0], 4}, {"research costs 4", research.costs[3], 16},
      {"research monthsToNext", research.monthsToNext, 7029},
      // "Relations:" and "Status:"
      {"side 4 status", SideTable[4].status, -15.5}, {"side 4 member", SideTable[4].member, 1},
      {"relation 1 to 2", RelationTable[1][2], 2}, {"relation 2 to 1", RelationTable[2][1], 1},
      // "Admin:"
      {"admin adminWord", NationAdminTable[3].adminWord, 303}, {"admin income", NationAdminTable[3].income, 313},
      {"admin weightSet", NationAdminTable[3].weightSet, 3}, {"admin adminWord2", NationAdminTable[3].adminWord2, 323},
      {"admin lastOrderNumber", NationAdminTable[3].lastOrderNumber, 333},
      {"admin maintenance", NationAdminTable[3].maintenance, 343},
      {"admin scoreSincePick", NationAdminTable[3].scoreSincePick, 3.75},
      {"admin cityValueAtPick", NationAdminTable[3].cityValueAtPick, 353},
      {"admin cityValue", NationAdminTable[3].cityValue, 363},
      {"income after the long player name", NationAdminTable[2].income, 312},
      // "Province:"
      {"province control", province.control, 17}, {"province nationality", province.nationality, 20},
      {"province weather", province.weather, 2}, {"province value", province.value, 2017},
      {"province controlMonths", province.controlMonths, 17}, {"province terrain", province.terrain, 7},
      {"province AIweight", province.AIweight, 3017}, {"province eventLock", province.eventLock, 1},
      {"province aiBonus", province.aiBonus, 4017}, {"slot nation", slot.nation, 22},
      {"slot unitType", slot.unitType, 38}, {"slot numbers", slot.numbers, 6}, {"slot freshFlag", slot.freshFlag, 1},
      {"slot carriedBy", slot.carriedBy, 4}, {"slot loadUsed", slot.loadUsed, 15}, {"slot active", slot.active, 0},
      {"slot startNumbers", slot.startNumbers, 25}, {"slot freeForOrders", slot.freeForOrders, 1},
      {"slot marked", slot.marked, 0}, {"slot freeNumbers", slot.freeNumbers, 35}, {"slot damage", slot.damage, 45},
      {"slot slotState", slot.slotState, 55}, {"slot targetProv", slot.targetProv, 22},
      {"slot targetNumbers", slot.targetNumbers, 65}, {"slot experience", slot.experience, 3.5},
      {"last slot of the last province", UnitSlotTable[159][1][15].loadUsed, 25},
      // "CitysProv:", "ProdUnits:", "UnitType:", "Citys:", "CityBuildings:"
      {"province 17 city 3", ProvinceCityTable[17][2], 53},
      {"production nation", ProductionQueue[155].nation, 35},
      {"production unitType", ProductionQueue[155].unitType, 155},
      {"production numbers", ProductionQueue[155].numbers, 3}, {"production city", ProductionQueue[155].city, 155},
      {"production weeks", ProductionQueue[155].weeks, 12},
      {"type productionCounter", UnitTypeTable[249].productionCounter, 749},
      {"type nationCount 10", UnitTypeTable[249].nationCount[9], 2499}, {"city province", CityTable[12].province, 12},
      {"city vp", CityTable[12].vp, 5}, {"city control", CityTable[12].control, 17},
      {"city marked", CityTable[13].marked, 1}, {"city homeNation", CityTable[12].homeNation, 12},
      {"city homeNation none", CityTable[20].homeNation, -1}, {"building size", CityBuildingTable[23].size, 3},
      {"building kind", CityBuildingTable[23].kind, 0}, {"building kind none", CityBuildingTable[11].kind, -1},
      // Nation order blocks
      {"offensive province", orders.offensives[2].province, 20}, {"offensive costPP", orders.offensives[2].costPP, 150},
      {"offensive orderNumber", orders.offensives[2].orderNumber, 9}, {"move count", move.count, 4},
      {"move fromProvince", move.fromProvince, 33}, {"move fromSide", move.fromSide, 1},
      {"move fromSlot", move.fromSlot, 1}, {"move fromCarrierSlot", move.fromCarrierSlot, 15},
      {"move toProvince", move.toProvince, 34}, {"move toSide", move.toSide, 0}, {"move toSlot", move.toSlot, 4},
      {"move toCarrierSlot", move.toCarrierSlot, -10000}, {"move moveDone", move.moveDone, 1},
      {"move keepTarget", move.keepTarget, 0}, {"move costOil", move.costOil, 133},
      {"move orderNumber", move.orderNumber, 6033}, {"move phase", move.phase, 2},
      {"research order building", orders.research[1].building, 0},
      {"research order class", orders.research[1].researchClass, 1},
      {"research order level", orders.research[1].level, 2}, {"research order city", orders.research[1].city, 16},
      {"research order costPP", orders.research[1].costPP, 41},
      {"research order orderNumber", orders.research[1].orderNumber, 78},
      {"production order building", orders.production[44].building, 2},
      {"production order city", orders.production[44].city, 44},
      {"production order count", orders.production[44].count, 5},
      {"production order orderNumber", orders.production[44].orderNumber, 244},
      {"production order unitType", orders.production[44].unitType, 50},
      {"production order costPP", orders.production[44].costPP, 944},
      {"politics diplomacyKind", politics.diplomacyKind, 2}, {"politics costPP", politics.costPP, 47},
      {"politics targetNation", politics.targetNation, 23}, {"politics strength", politics.strength, 3},
      {"politics transferProvince", politics.transferProvince, 16},
      {"politics transferNation", politics.transferNation, 16}, {"politics unitNewSlot", politics.unitNewSlot, 1},
      {"politics unitSlot", politics.unitSlot, 2}, {"politics unitProvince", politics.unitProvince, 51},
      {"politics unitSide", politics.unitSide, 1}, {"politics unitCount", politics.unitCount, 9},
      {"politics orderNumber", politics.orderNumber, 517},
      {"last order of nation 9", NationOrderTable[9].politics[49].orderNumber, 549},
  };
  // Failures do not stop the loop, so a shifted read lists every field it hits. As the list mostly
  // follows the order of the file, the first one named is close to the cause.
  for (const auto& c : longs) EXPECT_EQ(c.value, c.expected) << c.field;

  // Texts need a list of their own, because the other one holds numbers only.
  const struct {
    const char* field;
    const char* value;
    const char* expected;
  } texts[] = {
      {"DataFolder", DataFolder, "Valtoria\\"},
      {"ScenarioDataFile", ScenarioDataFile, "datas\\valtoria.xml"},
      {"PhaseTitleText", PhaseTitleText, "JUNE 1943"},
      {"playerName", NationAdminTable[9].playerName, "Player 9"},
  };
  // Compares the characters up to the terminator; a plain comparison of the two pointers would
  // compare addresses.
  for (const auto& c : texts) EXPECT_STREQ(c.value, c.expected) << c.field;
}

TEST(SaveGameLayout, TextsLongerThanTheirFieldKeepRoomForTheTerminator) {
  // The reader alone: a field of 8 inside a larger buffer.
  {
    // Twelve letters for a width of 8: seven are kept and the eighth place is the terminator. The
    // remaining five letters and the line end have to be read and dropped.
    const std::string text = "ABCDEFGHIJKL\r\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The number 7 as four bytes, low byte first, directly behind the line end.
    bytes.insert(bytes.end(), {7, 0, 0, 0});
    // Longer than the width given to the reader, so a write past the field lands in memory that
    // belongs to the test.
    char buffer[12];
    // The filler makes such a write visible. With zeros, a terminator written too far to the right
    // would go unnoticed.
    std::memset(buffer, '#', sizeof buffer);
    ByteReader in(bytes);
    ASSERT_TRUE(in.Text(buffer, 8));
    EXPECT_EQ(std::string(buffer, 7), "ABCDEFG");
    EXPECT_EQ(buffer[7], '\0');
    EXPECT_EQ(std::string(buffer + 8, 4), "####") << "nothing written past the field";
    int32_t next = 0;
    // Gives 7 only if the reader went past the whole text and its line end. Had it stopped after
    // the letters that fit, the next four bytes would be H, I, J and K or nearby ones.
    ASSERT_TRUE(in.Long(next));
    EXPECT_EQ(next, 7) << "the stream stays in step";
  }
  // In the savegame: the game name (64) and a player name (34).
  const LayoutBuilder file = BuildSaveGame();
  ClearState();
  ASSERT_TRUE(ReadSaveGameBytes(file.bytes(), true, "built"));
  const struct {
    const char* field;
    const char* stored;
    int width;
    const char* text;
  } cases[] = {
      {"NetworkGameName", NetworkGameName, kNetworkGameNameSize, kLongGameName},
      {"playerName", NationAdminTable[2].playerName, static_cast<int>(sizeof NationAdminTable[2].playerName),
       kLongPlayerName},
  };
  for (const auto& c : cases) {
    // Without a text longer than its field the checks below would prove nothing about cutting, so
    // a widened field stops the test here.
    ASSERT_GT(std::strlen(c.text), static_cast<size_t>(c.width)) << c.field;
    // The length is given for both sides, so the comparison covers just the places before the
    // terminator: 63 for the game name and 33 for the player name.
    EXPECT_EQ(std::string(c.stored, c.width - 1), std::string(c.text, c.width - 1)) << c.field;
    EXPECT_EQ(c.stored[c.width - 1], '\0') << c.field;
  }
  // The income follows the long player name and GameId follows the long game name. Both are right
  // only if the reader skipped the part of the text that did not fit.
  EXPECT_EQ(NationAdminTable[2].income, 312);
  EXPECT_EQ(GameId, 1006);
}

TEST(SaveGameLayout, WriterGivesBackTheBytesOfTheLayout) {
  const LayoutBuilder file = BuildSaveGame();
  std::vector<uint8_t> bytes = file.bytes();
  // Texts within their fields, so that the file survives a round trip unchanged.
  const std::string longName = std::string(kLongGameName) + "\r\n";
  const std::string longPlayer = std::string(kLongPlayerName) + "\r\n";
  // A string can hold the zero bytes of the numbers and offers find and replace. It is built from
  // both ends of the data and not from a pointer, which would stop at the first zero.
  std::string text(bytes.begin(), bytes.end());
  // The line end is part of what is searched and replaced, so the new text ends the way the reader
  // expects. The shorter text moves everything behind it, so the offsets noted by the builder no
  // longer fit these bytes and are not used in this test.
  text.replace(text.find(longName), longName.size(), "Peer game\r\n");
  text.replace(text.find(longPlayer), longPlayer.size(), "Player 2\r\n");
  bytes.assign(text.begin(), text.end());

  // Cleared first, so that what is written afterwards comes from the bytes just read.
  ClearState();
  ASSERT_TRUE(ReadSaveGameBytes(bytes, true, "built"));
  SaveCounter = 1007;  // read and dropped: the writer writes the game's own
  ASSERT_TRUE(WriteSaveGame(5, 0));
  std::vector<uint8_t> written;
  // The same two numbers as in the write call, otherwise another file would be compared.
  ASSERT_TRUE(platform::fs::ReadWholeFile(SaveGamePath(5, 0), written));
  // Checked before the loop, which uses one index for both arrays and would run past the end of a
  // shorter file.
  ASSERT_EQ(written.size(), bytes.size());
  // Stops at the first difference: one value too many or too few would shift the rest and report
  // almost every byte after it.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (written[i] != bytes[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
}

TEST(SaveGameLayout, IndicesOutsideTheirRangeRefuseTheWholeFile) {
  const LayoutBuilder file = BuildSaveGame();
  // Many values sit right beside an accepted one. For targetProv 160, 999, 10008, 19999 and 20008
  // are refused, while the next test has 159, 1000, 10007, 20000 and 20007 accepted; for carriedBy
  // -29999 and -30002 enclose the accepted -30000 and -30001. When a range changes, both lists
  // must change together.
  const struct {
    const char* field;
    int32_t value;
  } cases[] = {
      {"PlayerNation", -5},
      {"PlayerNation", 10},
      {"TurnNation", -3},
      {"TurnNation", 11},
      {"supply province", -77},
      {"supply province", 160},
      {"supply target", -2},
      {"attackerNation", -9},
      {"defenderNation", 40},
      {"battleProvince", -50},
      {"nextUnitType", -100},
      {"nextUnitType", 260},
      {"relation", 99},
      {"relation", -1},
      {"province control", 999},
      {"province control", -999},
      {"nationality", -2},
      {"terrain", -4},
      {"terrain", 10},
      {"weather", -2},
      {"weather", 5},
      {"slot nation", -7},
      {"slot nation", 40},
      {"slot unitType", -3},
      {"carriedBy", -12},
      {"carriedBy", -29999},
      {"carriedBy", -30002},
      {"carriedBy", 16},
      {"targetProv", -999},
      {"targetProv", 160},
      {"targetProv", 999},
      {"targetProv", 10008},
      {"targetProv", 19999},
      {"targetProv", 20008},
      {"province city", -1000},
      {"province city", 150},
      {"production nation", -2},
      {"production unitType", -5},
      {"production city", -3},
      {"production city", 160},
      {"city province", -999},
      {"city control", 1234},
      {"city control", -2},
      {"homeNation", -77},
      {"building kind", -9},
      {"building kind", 10},
      {"offensive province", -2},
      {"move fromProvince", -2},
      {"move toSide", 2},
      {"move fromCarrierSlot", -10000},
      {"move toCarrierSlot", -9999},
      {"research city", -5},
      {"order production city", -3},
      {"order production unitType", -2},
      {"politics targetNation", -3},
      {"politics unitSide", -2},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so the file holds one bad value and the refusal can only come
    // from that field.
    std::vector<uint8_t> bytes = file.bytes();
    PutLayoutLong(bytes, file.Offset(c.field), c.value);
    ClearState();
    // Taken after clearing, so it is the state the refused read has to leave behind.
    const std::vector<uint8_t> before = StateBytes();
    datatest::ErrorCapture errors;
    EXPECT_FALSE(ReadSaveGameBytes(bytes, true, "patched")) << c.field << " " << c.value;
    // Exactly one message: the reader must not refuse in silence, nor report again for values
    // after the first bad one.
    EXPECT_EQ(errors.errors().size(), 1u) << c.field << " " << c.value;
    // Some of the bad values lie in the order blocks at the end of the file. To pass, the reader
    // must have checked the whole file before the tables show any of it. The comparison is written
    // with == inside EXPECT_TRUE so that a failure does not print the whole state.
    EXPECT_TRUE(StateBytes() == before) << c.field << " " << c.value << ": the tables changed";
  }
}

TEST(SaveGameLayout, ValuesTheGameStoresItselfAreKept) {
  const LayoutBuilder file = BuildSaveGame();
  // Each entry points at the field in the game's own table. The tables stay at the same address
  // when they are cleared and filled again, so the pointer gives the value of the latest read.
  const struct {
    const char* field;
    int32_t value;
    const int32_t* stored;
  } cases[] = {
      {"PlayerNation", -1, &PlayerNation},
      {"TurnNation", 10, &TurnNation},  // no nation is human
      {"supply province", -1, &NationTable[7].supplyCenters[3].province},
      {"attackerNation", -1, &OrderExecutionState.attackerNation},
      {"battleProvince", -1, &OrderExecutionState.battleProvince},
      {"nextUnitType", -1, &ResearchClassTable[3][5].nextUnitType},
      {"nextUnitType", 259, &ResearchClassTable[3][5].nextUnitType},  // building type 9
      {"relation", 0, &RelationTable[1][2]},
      {"province control", -1, &ProvinceTable[17].control},
      {"terrain", -1, &ProvinceTable[17].terrain},
      {"carriedBy", -30000, &UnitSlotTable[17][1][5].carriedBy},
      {"carriedBy", -30001, &UnitSlotTable[17][1][5].carriedBy},
      {"carriedBy", 15, &UnitSlotTable[17][1][5].carriedBy},
      {"targetProv", -1, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 159, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 1000, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 9999, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 10000, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 10003, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 10007, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 20000, &UnitSlotTable[17][1][5].targetProv},
      {"targetProv", 20007, &UnitSlotTable[17][1][5].targetProv},
      {"province city", -1, &ProvinceCityTable[17][2]},
      {"production city", 155, &ProductionQueue[155].city},
      {"production city", 159, &ProductionQueue[155].city},
      {"production nation", -1, &ProductionQueue[155].nation},
      {"city control", -1, &CityTable[12].control},
      {"homeNation", -1, &CityTable[12].homeNation},
      {"building kind", -1, &CityBuildingTable[10].kind},
      {"move toCarrierSlot", -10000, &NationOrderTable[6].moves[33].toCarrierSlot},
      {"move fromCarrierSlot", -1, &NationOrderTable[6].moves[33].fromCarrierSlot},
      {"research city", -1, &NationOrderTable[6].research[1].city},
      {"politics targetNation", -1, &NationOrderTable[6].politics[17].targetNation},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = file.bytes();
    PutLayoutLong(bytes, file.Offset(c.field), c.value);
    // Without this a value left by the previous case could hide that the current one was not
    // stored.
    ClearState();
    datatest::ErrorCapture errors;
    EXPECT_TRUE(ReadSaveGameBytes(bytes, true, "kept")) << c.field << " " << c.value;
    EXPECT_TRUE(errors.errors().empty()) << c.field << " " << c.value;
    // Loading without an error is not enough: the number must arrive unchanged, not turned into -1
    // or moved to the nearest valid index.
    EXPECT_EQ(*c.stored, c.value) << c.field;
  }
  // All of them in one file: the last value given for each field.
  std::vector<uint8_t> bytes = file.bytes();
  // Several fields occur more than once in the list. Each later case overwrites both the bytes and
  // the entry here, so for targetProv only 20007 is expected and for carriedBy only 15.
  std::map<std::string, size_t> last;
  for (size_t i = 0; i < std::size(cases); ++i) {
    PutLayoutLong(bytes, file.Offset(cases[i].field), cases[i].value);
    last[cases[i].field] = i;
  }
  ClearState();
  datatest::ErrorCapture errors;
  // Shows that the special values are also accepted beside each other, which the loop above with
  // its single changed value cannot show.
  ASSERT_TRUE(ReadSaveGameBytes(bytes, true, "all kept"));
  EXPECT_TRUE(errors.errors().empty());
  // Goes over the fields and not over the cases, since the earlier values of a repeated field are
  // no longer in the file.
  for (const auto& [field, i] : last) EXPECT_EQ(*cases[i].stored, cases[i].value) << field;
}
