// A numbered savegame written and read back gives every value it holds back
// to the field it came from. Every field of every record gets a value of its
// own (flags and other two-valued fields differ from each other in at least
// one of the rounds), so that two fields of one type that the writer and the
// reader take in different orders show, as does a field one of them leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/selection.h"
#include "game/data/tables.h"

using namespace game::data;

namespace {

// The values a field may hold in a file the reader accepts: lo .. lo + span - 1.
struct Range {
  // The last accepted value is lo + span - 1. The span must be at least 2, since the filler may
  // give lo + 1 and the scrambler needs a second value to move to.
  int64_t lo, span;
};
// Runs from -400000 to 599999, so negative numbers are written and read back as well.
constexpr Range kAny{-400000, 1000000};
// Index(3) is {-1, 4}, which accepts -1, 0, 1 and 2, so the count itself is already out of range.
constexpr Range Index(int32_t count) { return {-1, count + 1}; }  // a row, or -1 for none
constexpr Range kTwo{0, 2};                                       // flags and such

// Pairs the spelling of a field with its address, so that a loop over a braced list can change the
// field itself and still report it by name.
template <class T>
struct Named {
  const char* name;
  T* field;
};

// Where the walk is: a table and up to three row numbers.
struct Place {
  const char* table = "";
  int a = -1, b = -1, c = -1;
  std::string Text() const {
    std::string s = table;
    for (int n : {a, b, c})
      if (n >= 0) s += "[" + std::to_string(n) + "]";
    return s;
  }
};

// Every value a numbered savegame holds, record by record. The visitor sees
// each field with its name and the values the reader takes for it.
template <class Visitor>
void Walk(Visitor& v) {
// The name is the source text of the argument. A field reached through a loop variable is
// therefore reported as "value", and an index shows as the letter i, not its number.
#define VALUE(field, range) v.Value(#field, field, range)
// A field and its name, for the lists of fields of one kind.
#define NAMED(field) Named<std::remove_reference_t<decltype(field)>>{#field, &(field)}
  {
    v.Record({"properties"});
    SelectionStateRecord& s = SelectionState;
    // A braced list in a range-for must have elements of one type, so only fields of the same type
    // can share a list. A field of another type needs its own list or a VALUE line.
    for (const auto& [name, flag] :
         {NAMED(SinglePlayerGame), NAMED(ComputerOnlyGame), NAMED(LobbyFlag), NAMED(NetworkGame), NAMED(MailGame),
          NAMED(MailMoveFlag), NAMED(LobbyOption1), NAMED(LobbyOption2), NAMED(LobbyOption3), NAMED(BattleGame),
          NAMED(LobbyOption4), NAMED(OrderWindowFlag), NAMED(ReservedFlag), NAMED(ComputerPoliticsDone),
          NAMED(ComputerResearchDone), NAMED(ComputerProductionDone), NAMED(ProductionOneTurn), NAMED(s.unitLimitFlag)})
      v.Value(name, *flag, kTwo);
    VALUE(NetworkGameName, kAny);
    VALUE(DataFolder, kAny);
    VALUE(ScenarioDataFile, kAny);
    VALUE(PhaseTitleText, kAny);
    for (const auto& [name, value] :
         {NAMED(GameId),         NAMED(MaxLatency),      NAMED(GameState),      NAMED(ProgramStage), NAMED(PhaseCode),
          NAMED(EventStep),      NAMED(LobbyValue),      NAMED(TurnDay),        NAMED(TurnMonth),    NAMED(TurnYear),
          NAMED(WindowMode),     NAMED(TurnMarkerValue), NAMED(MapCellsX),      NAMED(MapCellsZ),    NAMED(MapWidth),
          NAMED(MapDepth),       NAMED(ReservedValue),   NAMED(MapObjectValue), NAMED(MapPartValue), NAMED(MapCameraId),
          NAMED(MapCameraValue), NAMED(MapCameraHeight), NAMED(MapInputValue),  NAMED(OrderCounter), NAMED(ReportIndex),
          NAMED(OffensiveIndex), NAMED(s.animationState)})
      v.Value(name, *value, kAny);
    // The loop ends at kObjectNumberRangesSaved rather than at the size of the array, so only that
    // many entries are filled and compared.
    for (int i = 0; i < kObjectNumberRangesSaved; ++i) VALUE(ObjectNumberRanges[i], kAny);
    for (int32_t& value : GalleryValue) VALUE(value, kAny);
    for (int32_t& value : MapSelection) VALUE(value, kAny);
    for (int32_t& value : MapClickState) VALUE(value, kAny);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    VALUE(ScenarioIndex, (Range{0, kScenarioCount}));
    VALUE(PlayerNation, Index(kMajorCount));
    // Runs from 0 to kMajorCount inclusive and has no -1, unlike PlayerNation above, which runs
    // from -1 to kMajorCount - 1.
    VALUE(TurnNation, (Range{0, kMajorCount + 1}));
    for (const auto& [name, value] :
         {NAMED(MapSceneScale), NAMED(WaterLevel), NAMED(MapSceneValue), NAMED(MapSceneFactor), NAMED(HudPosition[0]),
          NAMED(HudPosition[1]), NAMED(MapClickFloat), NAMED(s.animationValue), NAMED(s.dragX), NAMED(s.dragY),
          NAMED(s.dragZ)})
      v.Value(name, *value, kAny);
    for (const auto& [name, value] :
         {NAMED(s.reportValueB),    NAMED(s.reportValueC),   NAMED(s.selectedNation),   NAMED(s.dialogFlagB),
          NAMED(s.dialogFlagC),     NAMED(s.reportValueA),   NAMED(s.selectedProvince), NAMED(s.reportValueD),
          NAMED(s.reportKind),      NAMED(s.dialogAmount),   NAMED(s.reportNation),     NAMED(s.stackSlot),
          NAMED(s.stackProvince),   NAMED(s.stackSide),      NAMED(s.moveMarkerObject), NAMED(s.moveValueB),
          NAMED(s.moveValueA),      NAMED(s.dialogBuilding), NAMED(s.dialogUnits),      NAMED(s.dialogProvince),
          NAMED(s.dialogLoad),      NAMED(s.dialogCity),     NAMED(s.dialogExtra),      NAMED(s.dialogUnitType),
          NAMED(s.dialogListStart), NAMED(s.dialogFlagA)})
      v.Value(name, *value, kAny);
  }
  for (int n = 0; n < kNationCount; ++n) {
    v.Record({"NationTable", n});
    NationRecord& r = NationTable[n];
    VALUE(r.playerControl, kAny);
    for (SupplyCenter& c : r.supplyCenters) {
      VALUE(c.province, Index(kProvinceCount));
      VALUE(c.target, Index(kProvinceCount));
    }
  }
  {
    v.Record({"OrderExecutionState"});
    OrderExecutionRecord& e = OrderExecutionState;
    VALUE(e.attackerNation, Index(kNationCount));
    VALUE(e.defenderNation, Index(kNationCount));
    VALUE(e.battleProvince, Index(kProvinceCount));
    for (const auto& [name, value] :
         {NAMED(e.movesStarted),   NAMED(e.battleCounterA), NAMED(e.battleCounterB), NAMED(e.battleCounterC),
          NAMED(e.BattleSubState), NAMED(e.battleRound),    NAMED(e.attackingSide),  NAMED(e.attackerChoice),
          NAMED(e.defenderChoice), NAMED(e.reserved),       NAMED(e.shotState),      NAMED(e.shotValue),
          NAMED(e.firingSide),     NAMED(e.targetSide),     NAMED(e.firingSlot),     NAMED(e.targetSlot),
          NAMED(e.hitsValue),      NAMED(e.hitValue),       NAMED(e.defenderBonus),  NAMED(e.battleResult)})
      v.Value(name, *value, kAny);
    for (int32_t& value : e.tallies) VALUE(value, kAny);
  }
  for (int n = 0; n < kMajorCount; ++n) {
    v.Record({"StockTable", n});
    VALUE(StockTable[n].pp, kAny);
    VALUE(StockTable[n].oil, kAny);
  }
  for (int n = 0; n < kMajorCount; ++n)
    for (int k = 0; k < kResearchClassCount; ++k) {
      v.Record({"ResearchClassTable", n, k});
      ResearchClassRecord& r = ResearchClassTable[n][k];
      VALUE(r.level, kAny);
      VALUE(r.progress, kAny);
      // One number covers both counts, so it may go past the last unit type by as many rows as
      // there are building types.
      VALUE(r.nextUnitType, Index(kUnitTypeCount + kBuildingTypeCount));
      VALUE(r.costsFactor, kAny);
      for (int32_t& cost : r.costs) VALUE(cost, kAny);
      VALUE(r.monthsToNext, kAny);
    }
  for (int n = 0; n < kNationCount; ++n) {
    v.Record({"SideTable", n});
    VALUE(SideTable[n].status, kAny);
    VALUE(SideTable[n].member, kAny);
  }
  for (int n = 0; n < kMajorCount; ++n) {
    v.Record({"RelationTable", n});
    // Accepts 0, 1 and 2. The span is narrow, so the filler hands out only 0 and 1; the scrambler
    // turns a 1 into a 2.
    for (int32_t& relation : RelationTable[n]) VALUE(relation, (Range{0, 3}));
  }
  for (int n = 0; n < kMajorCount; ++n) {
    v.Record({"NationAdminTable", n});
    NationAdminRecord& a = NationAdminTable[n];
    VALUE(a.playerName, kAny);
    VALUE(a.scoreSincePick, kAny);
    for (const auto& [name, value] :
         {NAMED(a.adminWord), NAMED(a.income), NAMED(a.weightSet), NAMED(a.adminWord2), NAMED(a.lastOrderNumber),
          NAMED(a.maintenance), NAMED(a.cityValueAtPick), NAMED(a.cityValue)})
      v.Value(name, *value, kAny);
  }
  for (int p = 0; p < kProvinceCount; ++p) {
    v.Record({"ProvinceTable", p});
    ProvinceRecord& r = ProvinceTable[p];
    VALUE(r.control, Index(kNationCount));
    VALUE(r.nationality, Index(kNationCount));
    VALUE(r.weather, Index(kWeatherCount));
    VALUE(r.terrain, Index(kTerrainTypeCount));
    VALUE(r.value, kAny);
    VALUE(r.controlMonths, kAny);
    VALUE(r.AIweight, kAny);
    VALUE(r.aiBonus, kAny);
    VALUE(r.eventLock, kTwo);
    // Each slot opens a record of its own, so fields of the province itself have to be visited
    // before this loop. Placed after it, they would be reported under the last slot.
    for (int side = 0; side < kSideCount; ++side)
      for (int k = 0; k < kSlotCount; ++k) {
        v.Record({"UnitSlotTable", p, side, k});
        UnitSlot& s = UnitSlotTable[p][side][k];
        VALUE(s.nation, Index(kNationCount));
        VALUE(s.unitType, Index(kUnitTypeCount));
        VALUE(s.carriedBy, Index(kSlotCount));
        VALUE(s.targetProv, Index(kProvinceCount));
        // These are fields 4 to 7 of the slot, and the filler numbers them from one: 5, 6, 7 and
        // 8, or 0101, 0110, 0111 and 1000 in binary. freshFlag and active differ in the lowest bit
        // and so in round 0, while freshFlag and freeForOrders agree there and differ in round 1.
        for (const auto& [name, flag] : {NAMED(s.freshFlag), NAMED(s.active), NAMED(s.freeForOrders), NAMED(s.marked)})
          v.Value(name, *flag, kTwo);
        for (const auto& [name, value] :
             {NAMED(s.numbers), NAMED(s.loadUsed), NAMED(s.startNumbers), NAMED(s.freeNumbers), NAMED(s.damage),
              NAMED(s.slotState), NAMED(s.targetNumbers)})
          v.Value(name, *value, kAny);
        VALUE(s.experience, kAny);
      }
  }
  for (int p = 0; p < kProvinceCount; ++p) {
    v.Record({"ProvinceCityTable", p});
    for (int32_t& city : ProvinceCityTable[p]) VALUE(city, Index(kCityCount));
  }
  for (int i = 0; i < kProductionQueueSize; ++i) {
    v.Record({"ProductionQueue", i});
    ProductionEntry& e = ProductionQueue[i];
    VALUE(e.nation, Index(kNationCount));
    VALUE(e.unitType, Index(kUnitTypeCount));
    VALUE(e.city, Index(kCityCount));
    VALUE(e.numbers, kAny);
    VALUE(e.weeks, kAny);
  }
  for (int t = 0; t < kUnitTypeCount; ++t) {
    v.Record({"UnitTypeTable", t});
    VALUE(UnitTypeTable[t].productionCounter, kAny);
    for (int32_t& count : UnitTypeTable[t].nationCount) VALUE(count, kAny);
  }
  for (int c = 0; c < kCityCount; ++c) {
    v.Record({"CityTable", c});
    CityRecord& r = CityTable[c];
    VALUE(r.province, Index(kProvinceCount));
    VALUE(r.control, Index(kNationCount));
    VALUE(r.homeNation, Index(kNationCount));
    VALUE(r.vp, kAny);
    VALUE(r.marked, kTwo);
    // A new record for the same city, so that a wrong size or kind is reported under the building
    // table.
    v.Record({"CityBuildingTable", c});
    VALUE(CityBuildingTable[c].size, kAny);
    VALUE(CityBuildingTable[c].kind, Index(kBuildingTypeCount));
  }
  for (int n = 0; n < kMajorCount; ++n) {
    NationOrders& orders = NationOrderTable[n];
    for (int i = 0; i < kOffensiveOrderCount; ++i) {
      v.Record({"offensive order", n, i});
      OffensiveOrder& o = orders.offensives[i];
      VALUE(o.province, Index(kProvinceCount));
      VALUE(o.costPP, kAny);
      VALUE(o.orderNumber, kAny);
    }
    for (int i = 0; i < kMoveOrderCount; ++i) {
      v.Record({"move order", n, i});
      MoveOrder& m = orders.moves[i];
      VALUE(m.fromProvince, Index(kProvinceCount));
      VALUE(m.toProvince, Index(kProvinceCount));
      VALUE(m.fromSide, Index(kSideCount));
      VALUE(m.toSide, Index(kSideCount));
      VALUE(m.fromSlot, Index(kSlotCount));
      VALUE(m.toSlot, Index(kSlotCount));
      VALUE(m.fromCarrierSlot, Index(kSlotCount));
      VALUE(m.toCarrierSlot, Index(kSlotCount));
      VALUE(m.moveDone, kTwo);
      VALUE(m.keepTarget, kTwo);
      for (const auto& [name, value] : {NAMED(m.count), NAMED(m.costOil), NAMED(m.orderNumber), NAMED(m.phase)})
        v.Value(name, *value, kAny);
    }
    for (int i = 0; i < kResearchOrderCount; ++i) {
      v.Record({"research order", n, i});
      ResearchOrder& r = orders.research[i];
      VALUE(r.city, Index(kCityCount));
      // The research is done in city + building, a row of the city buildings.
      VALUE(r.building, (r.city >= 0 ? Range{-r.city, kCityCount} : kAny));
      VALUE(r.researchClass, Index(kResearchClassCount));
      for (const auto& [name, value] : {NAMED(r.level), NAMED(r.costPP), NAMED(r.orderNumber)})
        v.Value(name, *value, kAny);
    }
    for (int i = 0; i < kProductionOrderCount; ++i) {
      v.Record({"production order", n, i});
      ProductionOrder& p = orders.production[i];
      VALUE(p.city, Index(kCityCount));
      VALUE(p.unitType, Index(kUnitTypeCount));
      for (const auto& [name, value] : {NAMED(p.building), NAMED(p.count), NAMED(p.orderNumber), NAMED(p.costPP)})
        v.Value(name, *value, kAny);
    }
    for (int i = 0; i < kPoliticsOrderCount; ++i) {
      v.Record({"politics order", n, i});
      PoliticsOrder& p = orders.politics[i];
      VALUE(p.targetNation, Index(kNationCount));
      VALUE(p.transferNation, Index(kNationCount));
      VALUE(p.transferProvince, Index(kProvinceCount));
      VALUE(p.unitProvince, Index(kProvinceCount));
      VALUE(p.unitSide, Index(kSideCount));
      VALUE(p.unitSlot, Index(kSlotCount));
      VALUE(p.unitNewSlot, Index(kSlotCount));
      for (const auto& [name, value] :
           {NAMED(p.diplomacyKind), NAMED(p.costPP), NAMED(p.strength), NAMED(p.unitCount), NAMED(p.orderNumber)})
        v.Value(name, *value, kAny);
    }
  }
#undef NAMED
#undef VALUE
}

// A value as it is compared and shown: a number, a float (compared bit for
// bit) or a text.
struct Stored {
  enum Kind : uint8_t { kNumber, kFloat, kText } kind;
  int64_t number;
  std::string text;
  bool operator==(const Stored&) const = default;
  std::string Show() const {
    float f;
    // A float keeps its 32 bits in the low half of number, so the cast loses nothing for it. For
    // the other kinds f is computed but not shown.
    const auto bits = static_cast<uint32_t>(number);
    std::memcpy(&f, &bits, sizeof f);
    return kind == kNumber ? std::to_string(number) : kind == kFloat ? std::to_string(f) : "\"" + text + "\"";
  }
};
// Callers cast to int64_t first, because a plain int would convert equally well to this overload
// and to the float one, and the call would be ambiguous.
Stored Store(int64_t v) { return {Stored::kNumber, v, {}}; }
Stored Store(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return {Stored::kFloat, bits, {}};
}
Stored Store(const char* text) { return {Stored::kText, 0, text}; }

// Gives every field its value of the round and keeps what it gave. A field of
// a wide range takes a value that no other field of that range in its record
// has, and that moves from record to record; a field of a narrow range takes
// lo or lo + 1 by one bit of its number in the record, so that any two such
// fields of a record differ in some round.
class Filler {
 public:
  explicit Filler(int round) : round_(round) {}
  void Record(const Place&) {
    // Counts from 1 and is not reset within a round. Its lowest bit flips the narrow values, so
    // the same flag in two successive records holds opposite values and a shift by one row shows.
    ++record_;
    field_ = 0;
  }
  template <class Int>
  void Value(const char*, Int& value, Range range) {
    int64_t v;
    // Narrow ranges need the bit pattern, because the formula for wide ones would fail them:
    // modulo 2 it depends only on whether count_ + round_ is even, so two flags an even distance
    // apart would be equal in all rounds.
    if (range.span <= 64) {
      // In the first record, record_ is 1 and inverts the bit. Field 0 gives lo in round 0 and lo
      // + 1 in round 1; field 1 gives the reverse. Eight rounds cover bits 0 to 7, which tells
      // apart field numbers up to 254.
      const int64_t bit = ((field_ + 1) >> round_) & 1;
      v = range.lo + (bit ^ (record_ & 1));
    } else {
      // The step 7919 shares no factor with the 1000000 of kAny, so values repeat only after a
      // million fields. In round 0, count 1 gives -392081 and count 127 wraps to -394287. The
      // product is taken in 64 bits because it passes the int32_t limit at a count of about
      // 271000.
      v = range.lo + (static_cast<int64_t>(count_) * 7919 + round_ * 104729) % range.span;
    }
    value = static_cast<Int>(v);
    // Stores what the field holds after the cast, not v, so the expected value is one that the
    // field's own type can represent.
    Next(Store(static_cast<int64_t>(value)));
  }
  // Floats ignore the range. Steps of 0.5 and 0.125 are exact in binary, so neighbouring counts
  // give distinct values with no rounding: count 3 in round 2 gives 1.75.
  void Value(const char*, float& value, Range) {
    value = static_cast<float>(count_) * 0.5f + static_cast<float>(round_) * 0.125f;
    Next(Store(value));
  }
  template <int N>
  void Value(const char*, char (&text)[N], Range) {
    // Round 2 and count 57 give "r2t57". Clearing the array first and copying at most N - 1
    // characters keeps a terminating zero even where the text is cut short.
    const std::string s = "r" + std::to_string(round_) + "t" + std::to_string(count_);
    std::memset(text, 0, N);
    std::memcpy(text, s.data(), std::min<size_t>(s.size(), N - 1));
    Next(Store(text));
  }
  std::vector<Stored>& given() { return given_; }

 private:
  void Next(Stored v) {
    // Room for 262144 values at once, which saves repeated moves of the list as it grows.
    if (given_.empty()) given_.reserve(1 << 18);
    given_.push_back(std::move(v));
    ++field_;
    // Unlike field_, this runs on across records, which is what makes wide values differ from one
    // record to the next.
    ++count_;
  }
  int round_;
  int64_t record_ = 0;
  int32_t field_ = 0;
  int32_t count_ = 0;
  std::vector<Stored> given_;
};

// Moves every field to another value, so that a field the reader leaves alone shows.
struct Scrambler {
  void Record(const Place&) {}
  template <class Int>
  void Value(const char*, Int& value, Range range) {
    // Steps to the next value and wraps at the end of the range, so what the scrambler leaves
    // stays acceptable: a flag of 1 becomes 0, and the last row of an Index range becomes -1.
    value = static_cast<Int>(range.lo + (static_cast<int64_t>(value) - range.lo + 1) % range.span);
  }
  void Value(const char*, float& value, Range) { value += 1.0f; }
  template <int N>
  void Value(const char*, char (&text)[N], Range) {
    std::memset(text, 0, N);
    // The filler's texts begin with 'r', so this one cannot be mistaken for a text that was read
    // back.
    text[0] = 'x';
  }
};

// Compares every field with what the filler gave it.
class Checker {
 public:
  // Keeps a reference to the filler's list, so the filler has to outlive the checker.
  explicit Checker(const std::vector<Stored>& given) : given_(given) {}
  void Record(const Place& place) { place_ = place; }
  template <class Int>
  void Value(const char* name, const Int& value, Range) {
    Compare(name, Store(static_cast<int64_t>(value)));
  }
  void Value(const char* name, const float& value, Range) { Compare(name, Store(value)); }
  template <int N>
  void Value(const char* name, const char (&text)[N], Range) {
    Compare(name, Store(text));
  }
  int wrong() const { return wrong_; }

 private:
  void Compare(const char* name, const Stored& value) {
    // The position advances whether or not the values match, so one wrong field does not disturb
    // the rest. at() throws if this walk meets more fields than the filler did.
    const Stored& expected = given_.at(next_++);
    if (value == expected) return;
    // The first few are enough to find the fault.
    if (++wrong_ <= 20)
      ADD_FAILURE() << place_.Text() << " " << name << ": read back " << value.Show() << ", written "
                    << expected.Show();
  }
  const std::vector<Stored>& given_;
  Place place_;
  size_t next_ = 0;
  int wrong_ = 0;
};

}  // namespace

TEST(SaveGameRoundTrip, EveryFieldOfEveryRecordComesBackToItsOwnField) {
  // One round for each of the low eight bits of a narrow field's number; fewer rounds would leave
  // some pairs of flags equal throughout.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    datatest::ClearTables();
    ResetAllOrders();
    Filler filler(round);
    Walk(filler);
    ASSERT_TRUE(WriteSaveGame(4, 0));

    // Has to come after the write and before the read. Without it the tables would still hold the
    // filler's values, and a field the reader skipped would compare as equal.
    Scrambler scrambler;
    Walk(scrambler);
    // Set up before the read so that, if it fails, the first captured error text can go into the
    // failure message.
    datatest::ErrorCapture errors;
    ASSERT_TRUE(ReadSaveGame(4, 0)) << (errors.errors().empty() ? "" : errors.errors()[0].text);

    // A mismatch lets the later rounds run, whereas a failed write or read above ends the whole
    // test.
    Checker checker(filler.given());
    Walk(checker);
    EXPECT_EQ(checker.wrong(), 0);
  }
}
