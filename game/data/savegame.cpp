/*
 * Encodes the running game as one binary savegame and reads it back whole or not at all. Writing
 * fills four buffers (header, body, tail and the nations' orders) and hands them in that order to
 * one replacing write. Reading puts the same fields, in the same order, straight into the global
 * tables and checks index values on the way. A TableSnapshot taken beforehand undoes a refused or
 * check-only read. Fields carry no names in the file, so each writer and its reader must change
 * together.
 */
#include "game/data/savegame.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

namespace {

// An index field: -1 (none) or a row of a table of `count` rows.
bool IsRowIndex(int32_t value, int32_t count) { return value >= -1 && value < count; }

// RelationTable codes: 0 none, 1 allied, 2 at war.
bool IsRelation(int32_t value) { return value >= 0 && value <= 2; }

// A research class reaches a unit type 0-249 or 250 + a building type next.
bool IsResearchItem(int32_t value) { return IsRowIndex(value, kUnitTypeCount + kBuildingTypeCount); }

// carriedBy: a carrier slot, -1, or waiting for a "Transport" or "CV".
bool IsCarrier(int32_t value) {
  // The two waiting values are accepted besides the slot numbers because such a stack has no
  // carrier yet.
  return IsRowIndex(value, kSlotCount) || value == kWaitingForTransport || value == kWaitingForCarrier;
}

// A stack's target: -1 none, a province, a scenario landing code 1000-9999,
// or the computer player's codes 10000 + k (objective k reserved) and
// 20000 + k (aircraft supporting objective k).
constexpr int32_t kLandingCodeFirst = 1000, kLandingCodeLast = 9999;
constexpr int32_t kObjectiveReserved = 10000, kObjectiveSupport = 20000;
// Each objective range holds kSupplyCenterCount codes: 10002 is objective 2 reserved and 20002 the
// aircraft supporting it.
bool IsStackTarget(int32_t value) {
  auto objective = [value](int32_t base) { return value >= base && value < base + kSupplyCenterCount; };
  return IsRowIndex(value, kProvinceCount) || (value >= kLandingCodeFirst && value <= kLandingCodeLast) ||
         objective(kObjectiveReserved) || objective(kObjectiveSupport);
}

// TurnNation: a major, or 10 when no nation is human.
constexpr int32_t kNoHumanNation = kMajorCount;

// ---- Keeping the tables whole across a refused read ---------------------------

struct Region {
  // Points at a global, so it stays valid for the whole run and owns nothing.
  void* data;
  size_t size;
};
// Must be given the object or array itself: for a pointer, sizeof would yield the size of the
// pointer and the snapshot would miss the data.
#define VALTORIA_REGION(x) Region{static_cast<void*>(&(x)), sizeof(x)}

// Everything a savegame read may change, SaveFileVersion aside; the nations'
// orders only for a read that takes them.
std::vector<Region> ReadRegions(bool withOrders) {
  // A variable that a reader starts to fill has to be added here, or a refused read would leave it
  // changed. SaveCounter is absent because ReadProperties drops the stored one. The regions are
  // copied as raw bytes, so they must not hold types that own memory.
  std::vector<Region> regions = {
      VALTORIA_REGION(SinglePlayerGame), VALTORIA_REGION(ComputerOnlyGame), VALTORIA_REGION(LobbyFlag),
      VALTORIA_REGION(NetworkGame), VALTORIA_REGION(NetworkGameName), VALTORIA_REGION(GameId),
      VALTORIA_REGION(MailGame), VALTORIA_REGION(MailMoveFlag), VALTORIA_REGION(MaxLatency),
      VALTORIA_REGION(LobbyOption1), VALTORIA_REGION(LobbyOption2), VALTORIA_REGION(LobbyOption3),
      VALTORIA_REGION(BattleGame), VALTORIA_REGION(LobbyOption4), VALTORIA_REGION(GameState),
      VALTORIA_REGION(ProgramStage), VALTORIA_REGION(PhaseCode), VALTORIA_REGION(EventStep),
      VALTORIA_REGION(OrderWindowFlag), VALTORIA_REGION(LobbyValue), VALTORIA_REGION(ScenarioIndex),
      VALTORIA_REGION(DataFolder), VALTORIA_REGION(ScenarioDataFile), VALTORIA_REGION(PlayerNation),
      VALTORIA_REGION(TurnNation), VALTORIA_REGION(TurnDay), VALTORIA_REGION(TurnMonth), VALTORIA_REGION(TurnYear),
      VALTORIA_REGION(WindowMode), VALTORIA_REGION(TurnMarkerValue), VALTORIA_REGION(MapSceneScale),
      VALTORIA_REGION(MapCellsX), VALTORIA_REGION(MapCellsZ), VALTORIA_REGION(MapWidth), VALTORIA_REGION(MapDepth),
      VALTORIA_REGION(WaterLevel), VALTORIA_REGION(MapSceneValue), VALTORIA_REGION(ReservedValue),
      VALTORIA_REGION(MapObjectValue), VALTORIA_REGION(ObjectNumberRanges), VALTORIA_REGION(MapPartValue),
      VALTORIA_REGION(MapCameraId), VALTORIA_REGION(MapCameraValue), VALTORIA_REGION(MapCameraHeight),
      VALTORIA_REGION(MapInputValue), VALTORIA_REGION(ReservedFlag), VALTORIA_REGION(MapSceneFactor),
      VALTORIA_REGION(GalleryValue), VALTORIA_REGION(HudPosition), VALTORIA_REGION(MapSelection),
      VALTORIA_REGION(MapClickState), VALTORIA_REGION(MapClickFloat), VALTORIA_REGION(OrderCounter),
      VALTORIA_REGION(ReportIndex), VALTORIA_REGION(ComputerPoliticsDone), VALTORIA_REGION(ComputerResearchDone),
      VALTORIA_REGION(ComputerProductionDone), VALTORIA_REGION(OffensiveIndex), VALTORIA_REGION(PhaseTitleText),
      VALTORIA_REGION(ProductionOneTurn), VALTORIA_REGION(SelectionState), VALTORIA_REGION(NationTable),
      VALTORIA_REGION(OrderExecutionState), VALTORIA_REGION(StockTable), VALTORIA_REGION(ResearchClassTable),
      VALTORIA_REGION(SideTable), VALTORIA_REGION(RelationTable), VALTORIA_REGION(NationAdminTable),
      VALTORIA_REGION(ProvinceTable), VALTORIA_REGION(UnitSlotTable), VALTORIA_REGION(ProvinceCityTable),
      VALTORIA_REGION(ProductionQueue), VALTORIA_REGION(UnitTypeTable), VALTORIA_REGION(CityTable),
      VALTORIA_REGION(CityBuildingTable),
  };
  // Left out for a savegame without orders and for a header-only read, which do not touch that
  // table.
  if (withOrders) regions.push_back(VALTORIA_REGION(NationOrderTable));
  return regions;
}
#undef VALTORIA_REGION

// A copy of every region; Restore puts them back.
class TableSnapshot {
 public:
  explicit TableSnapshot(bool withOrders) : regions_(ReadRegions(withOrders)) {
    // Summing the sizes first allows a single allocation for the whole copy.
    size_t total = 0;
    for (const Region& r : regions_) total += r.size;
    bytes_.reserve(total);  // copied straight in, not zeroed first
    for (const Region& r : regions_) {
      const auto* from = static_cast<const uint8_t*>(r.data);
      bytes_.insert(bytes_.end(), from, from + r.size);
    }
  }
  // Walks the regions in the order in which the constructor copied them, so each offset matches.
  // The copy itself is not used up.
  void Restore() const {
    size_t at = 0;
    for (const Region& r : regions_) {
      std::memcpy(r.data, bytes_.data() + at, r.size);
      at += r.size;
    }
  }

 private:
  // The order of this list is the layout of bytes_.
  std::vector<Region> regions_;
  std::vector<uint8_t> bytes_;
};

// ---- Sections -------------------------------------------------------------------

void WriteProperties(ByteWriter& out) {
  // The sequence below is the file format. Moving, adding or dropping a field shifts everything
  // after it and needs the same change in ReadProperties.
  const SelectionStateRecord& s = SelectionState;
  out.Flag(SinglePlayerGame);
  out.Flag(ComputerOnlyGame);
  out.Flag(LobbyFlag);
  out.Flag(NetworkGame);
  out.Text(NetworkGameName);
  out.Long(GameId);
  // Written although a read discards it; the reader still has to step over its place.
  out.Long(SaveCounter);
  out.Flag(MailGame);
  out.Flag(MailMoveFlag);
  out.Long(MaxLatency);
  out.Flag(LobbyOption1);
  out.Flag(LobbyOption2);
  out.Flag(LobbyOption3);
  out.Flag(BattleGame);
  out.Flag(LobbyOption4);
  out.Long(GameState);
  out.Long(ProgramStage);
  out.Long(PhaseCode);
  out.Long(EventStep);
  out.Flag(OrderWindowFlag);
  out.Long(LobbyValue);
  out.Long(ScenarioIndex);
  out.Text(DataFolder);
  out.Text(ScenarioDataFile);
  out.Long(PlayerNation);
  out.Long(TurnNation);
  out.Long(TurnDay);
  out.Long(TurnMonth);
  out.Long(TurnYear);
  out.Long(WindowMode);
  out.Long(TurnMarkerValue);
  out.Float(MapSceneScale);
  out.Long(MapCellsX);
  out.Long(MapCellsZ);
  out.Long(MapWidth);
  out.Long(MapDepth);
  out.Float(WaterLevel);
  out.Float(MapSceneValue);
  out.Long(ReservedValue);
  out.Long(MapObjectValue);
  // Only the first five of the number ranges belong to the file.
  for (int i = 0; i < kObjectNumberRangesSaved; ++i) out.Long(ObjectNumberRanges[i]);
  out.Long(MapPartValue);
  out.Long(MapCameraId);
  out.Long(MapCameraValue);
  out.Long(MapCameraHeight);
  out.Long(MapInputValue);
  out.Flag(ReservedFlag);
  out.Float(MapSceneFactor);
  for (int32_t v : GalleryValue) out.Long(v);
  for (float v : HudPosition) out.Float(v);
  for (int32_t v : MapSelection) out.Long(v);
  for (int32_t v : MapClickState) out.Long(v);
  out.Float(MapClickFloat);
  out.Long(OrderCounter);
  out.Long(ReportIndex);
  out.Flag(ComputerPoliticsDone);
  out.Flag(ComputerResearchDone);
  out.Flag(ComputerProductionDone);
  out.Long(OffensiveIndex);
  out.Text(PhaseTitleText);
  out.Flag(ProductionOneTurn);
  out.Long(s.animationState);
  out.Flag(s.unitLimitFlag);
  out.Float(s.animationValue);
  out.Float(s.dragX);
  out.Float(s.dragY);
  out.Float(s.dragZ);
  // The same sequence stands as a list of pointers in ReadProperties, and the two must match item
  // by item.
  for (int32_t v : {s.reportValueB, s.reportValueC, s.selectedNation, s.dialogFlagB, s.dialogFlagC, s.reportValueA,
                    s.selectedProvince, s.reportValueD, s.reportKind, s.dialogAmount, s.reportNation, s.stackSlot,
                    s.stackProvince, s.stackSide, s.moveMarkerObject, s.moveValueB, s.moveValueA, s.dialogBuilding,
                    s.dialogUnits, s.dialogProvince, s.dialogLoad, s.dialogCity, s.dialogExtra, s.dialogUnitType,
                    s.dialogListStart, s.dialogFlagA})
    out.Long(v);
}

// Reads in place; the caller keeps a snapshot. Errors name the first fault.
bool ReadProperties(ByteReader& in, std::string& error) {
  // Fills the globals directly, so after a false return they may be half old and half new until
  // the caller restores its snapshot.
  SelectionStateRecord& s = SelectionState;
  // Takes a value that must be read to keep the position in the file but is not wanted.
  int32_t dropped = 0;
  in.Flag(SinglePlayerGame);
  in.Flag(ComputerOnlyGame);
  in.Flag(LobbyFlag);
  in.Flag(NetworkGame);
  in.Text(NetworkGameName);
  in.Long(GameId);
  in.Long(dropped);  // the save counter is not taken back
  in.Flag(MailGame);
  in.Flag(MailMoveFlag);
  in.Long(MaxLatency);
  in.Flag(LobbyOption1);
  in.Flag(LobbyOption2);
  in.Flag(LobbyOption3);
  in.Flag(BattleGame);
  in.Flag(LobbyOption4);
  in.Long(GameState);
  in.Long(ProgramStage);
  in.Long(PhaseCode);
  in.Long(EventStep);
  in.Flag(OrderWindowFlag);
  in.Long(LobbyValue);
  in.Long(ScenarioIndex);
  in.Text(DataFolder);
  in.Text(ScenarioDataFile);
  in.Long(PlayerNation);
  in.Long(TurnNation);
  in.Long(TurnDay);
  in.Long(TurnMonth);
  in.Long(TurnYear);
  in.Long(WindowMode);
  in.Long(TurnMarkerValue);
  in.Float(MapSceneScale);
  in.Long(MapCellsX);
  in.Long(MapCellsZ);
  in.Long(MapWidth);
  in.Long(MapDepth);
  in.Float(WaterLevel);
  in.Float(MapSceneValue);
  in.Long(ReservedValue);
  in.Long(MapObjectValue);
  // The entries beyond the saved ones keep their present values.
  for (int i = 0; i < kObjectNumberRangesSaved; ++i) in.Long(ObjectNumberRanges[i]);
  in.Long(MapPartValue);
  in.Long(MapCameraId);
  in.Long(MapCameraValue);
  in.Long(MapCameraHeight);
  in.Long(MapInputValue);
  in.Flag(ReservedFlag);
  in.Float(MapSceneFactor);
  for (int32_t& v : GalleryValue) in.Long(v);
  for (float& v : HudPosition) in.Float(v);
  for (int32_t& v : MapSelection) in.Long(v);
  for (int32_t& v : MapClickState) in.Long(v);
  in.Float(MapClickFloat);
  in.Long(OrderCounter);
  in.Long(ReportIndex);
  in.Flag(ComputerPoliticsDone);
  in.Flag(ComputerResearchDone);
  in.Flag(ComputerProductionDone);
  in.Long(OffensiveIndex);
  in.Text(PhaseTitleText);
  in.Flag(ProductionOneTurn);
  in.Long(s.animationState);
  in.Flag(s.unitLimitFlag);
  in.Float(s.animationValue);
  in.Float(s.dragX);
  in.Float(s.dragY);
  in.Float(s.dragZ);
  for (int32_t* v : {&s.reportValueB, &s.reportValueC, &s.selectedNation, &s.dialogFlagB, &s.dialogFlagC,
                     &s.reportValueA, &s.selectedProvince, &s.reportValueD, &s.reportKind, &s.dialogAmount,
                     &s.reportNation, &s.stackSlot, &s.stackProvince, &s.stackSide, &s.moveMarkerObject,
                     &s.moveValueB, &s.moveValueA, &s.dialogBuilding, &s.dialogUnits, &s.dialogProvince,
                     &s.dialogLoad, &s.dialogCity, &s.dialogExtra, &s.dialogUnitType, &s.dialogListStart,
                     &s.dialogFlagA})
    in.Long(*v);
  // One test after the last field covers them all. It has to come before the range checks, which
  // would otherwise judge values that were never read.
  if (!in.ok()) {
    error = "savegame ends early";
    return false;
  }
  // Here -1 is refused too, since a loaded game needs a real row of ScenarioTable.
  if (ScenarioIndex < 0 || ScenarioIndex >= kScenarioCount) {
    error = "scenario index " + std::to_string(ScenarioIndex) + " is not a scenario";
    return false;
  }
  // Both texts come out of the file, and DataFolder later becomes the start of paths that are read
  // and created.
  if (!platform::fs::IsSafeRelativePath(DataFolder) || !platform::fs::IsSafeRelativePath(ScenarioDataFile)) {
    error = "data folder or scenario data file leaves the game's folders";
    return false;
  }
  // -1, for no player nation, is accepted.
  if (!IsRowIndex(PlayerNation, kMajorCount)) {
    error = "player nation " + std::to_string(PlayerNation) + " is not a major nation";
    return false;
  }
  // Unlike the player nation, -1 is refused here, while 10 is allowed and stands for no human
  // nation.
  if (TurnNation < 0 || TurnNation > kNoHumanNation) {
    error = "turn nation " + std::to_string(TurnNation) + " is not a major nation";
    return false;
  }
  return true;
}

// Each nation's control value is followed by all its supply centres as pairs of province and
// target; ReadNations relies on the fixed number of them, as no count is written.
void WriteNations(ByteWriter& out) {
  for (const NationRecord& n : NationTable) {
    out.Long(n.playerControl);
    for (const SupplyCenter& c : n.supplyCenters) {
      out.Long(c.province);
      out.Long(c.target);
    }
  }
}

bool ReadNations(ByteReader& in, std::string& error) {
  for (NationRecord& n : NationTable) {
    in.Long(n.playerControl);
    for (SupplyCenter& c : n.supplyCenters) {
      in.Long(c.province);
      in.Long(c.target);
      // Testing ok() first keeps a file that ends early from being reported as one with a wrong
      // province.
      if (in.ok() && (!IsRowIndex(c.province, kProvinceCount) || !IsRowIndex(c.target, kProvinceCount))) {
        error = "supply centre outside the provinces";
        return false;
      }
    }
  }
  if (!in.ok()) error = "savegame ends early";
  return in.ok();
}

// Fields 1-22 in record order, then 31, 27, 28, 23, 24, 29, 30, 25, 26.
std::vector<int32_t*> ExecutionFields() {
  // Returns addresses so that WriteBody and ReadBody share one list and cannot drift apart.
  OrderExecutionRecord& e = OrderExecutionState;
  // battleResult comes before the tallies, and the tallies follow as 4, 5, 0, 1, 6, 7, 2, 3.
  // Sorting them would misread existing savegames. resultMarker and withdrawalPending are left out
  // on purpose, as they are not saved.
  return {&e.attackerNation, &e.movesStarted,  &e.battleCounterA, &e.defenderNation, &e.battleCounterB,
          &e.battleCounterC, &e.battleProvince, &e.BattleSubState, &e.battleRound,   &e.attackingSide,
          &e.attackerChoice, &e.defenderChoice, &e.reserved,       &e.shotState,      &e.shotValue,
          &e.firingSide,     &e.targetSide,     &e.firingSlot,     &e.targetSlot,     &e.hitsValue,
          &e.hitValue,       &e.defenderBonus,  &e.battleResult,   &e.tallies[4],     &e.tallies[5],
          &e.tallies[0],     &e.tallies[1],     &e.tallies[6],     &e.tallies[7],     &e.tallies[2],
          &e.tallies[3]};
}

// Goes nation by nation through the major nations and class by class within each, without counts,
// so the table sizes are part of the format.
void WriteResearch(ByteWriter& out) {
  for (int n = 0; n < kMajorCount; ++n)
    for (const ResearchClassRecord& r : ResearchClassTable[n]) {
      out.Long(r.level);
      out.Long(r.progress);
      out.Long(r.nextUnitType);
      out.Long(r.costsFactor);
      for (int32_t c : r.costs) out.Long(c);
      out.Long(r.monthsToNext);
    }
}

void WriteAdmin(ByteWriter& out) {
  for (const NationAdminRecord& a : NationAdminTable) {
    out.Long(a.adminWord);
    out.Text(a.playerName);
    out.Long(a.income);
    out.Long(a.weightSet);
    out.Long(a.adminWord2);
    out.Long(a.lastOrderNumber);
    out.Long(a.maintenance);
    int32_t bits;
    // The score's 32 bits are copied unchanged into an integer and written as such; ReadBody
    // copies them back the same way.
    std::memcpy(&bits, &a.scoreSincePick, sizeof bits);
    out.Long(bits);
    out.Long(a.cityValueAtPick);
    out.Long(a.cityValue);
  }
}

// Writes the sections from "OrderExecution:" to "CityBuildings:".
void WriteBody(ByteWriter& out) {
  // Ends with the "Admin:" section. WriteTail goes on with the provinces, and ReadBody reads both
  // as one run.
  out.Text("OrderExecution:");
  for (int32_t* v : ExecutionFields()) out.Long(*v);
  out.Text("Stocks:");
  for (int n = 0; n < kMajorCount; ++n) {
    out.Long(StockTable[n].pp);
    out.Long(StockTable[n].oil);
  }
  out.Text("Research:");
  WriteResearch(out);
  out.Text("Relations:");
  for (const SideRecord& s : SideTable) {
    out.Float(s.status);
    out.Long(s.member);
  }
  out.Text("Status:");
  for (const auto& row : RelationTable)
    for (int32_t v : row) out.Long(v);
  out.Text("Admin:");
  WriteAdmin(out);
}

// Can return false with the error still empty when the file runs out; ReadWhole then supplies the
// message. Values are stored before they are checked, so the caller must restore the tables on
// false.
bool ReadBody(ByteReader& in, int32_t build, std::string& error) {
  // Receives each section name merely to move past it.
  char tag[64];
  in.Text(tag);
  for (int32_t* v : ExecutionFields()) in.Long(*v);
  in.Text(tag);
  for (int n = 0; n < kMajorCount; ++n) {
    in.Long(StockTable[n].pp);
    in.Long(StockTable[n].oil);
  }
  in.Text(tag);
  for (int n = 0; n < kMajorCount; ++n)
    for (ResearchClassRecord& r : ResearchClassTable[n]) {
      in.Long(r.level);
      in.Long(r.progress);
      in.Long(r.nextUnitType);
      in.Long(r.costsFactor);
      for (int32_t& c : r.costs) in.Long(c);
      in.Long(r.monthsToNext);
      // Checked at once, so that the message can name the kind of fault and the read stops there.
      if (in.ok() && !IsResearchItem(r.nextUnitType)) {
        error = "research class names a unit type outside the table";
        return false;
      }
    }
  in.Text(tag);
  for (SideRecord& s : SideTable) {
    in.Float(s.status);
    in.Long(s.member);
  }
  in.Text(tag);
  for (auto& row : RelationTable)
    for (int32_t& v : row) {
      in.Long(v);
      if (in.ok() && !IsRelation(v)) {
        error = "relation " + std::to_string(v) + " is none of 0, 1 and 2";
        return false;
      }
    }
  in.Text(tag);
  for (NationAdminRecord& a : NationAdminTable) {
    in.Long(a.adminWord);
    in.Text(a.playerName);
    in.Long(a.income);
    in.Long(a.weightSet);
    in.Long(a.adminWord2);
    in.Long(a.lastOrderNumber);
    in.Long(a.maintenance);
    int32_t bits = 0;
    // The score is replaced only if the word was really read.
    if (in.Long(bits)) std::memcpy(&a.scoreSincePick, &bits, sizeof bits);
    in.Long(a.cityValueAtPick);
    in.Long(a.cityValue);
  }
  const OrderExecutionRecord& e = OrderExecutionState;
  // The execution fields were read at the start of the body but are judged here, before the long
  // province section. -1 is valid in each of the three and means none.
  if (in.ok() && (!IsRowIndex(e.battleProvince, kProvinceCount) || !IsRowIndex(e.attackerNation, kNationCount) ||
                  !IsRowIndex(e.defenderNation, kNationCount))) {
    error = "execution state names a province or nation outside the tables";
    return false;
  }
  in.Text(tag);
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (!ReadProvinceBlock(in, p, build)) {
      // ReadProvinceBlock returns false for a short file as well as for a bad value, and ok()
      // tells the two apart.
      if (in.ok()) error = "province " + std::to_string(p) + " holds a value outside its tables";
      return false;
    }
  in.Text(tag);
  for (auto& row : ProvinceCityTable)
    for (int32_t& v : row) {
      in.Long(v);
      // -1 marks an unused place in the province's list of cities.
      if (in.ok() && !IsRowIndex(v, kCityCount)) {
        error = "province city outside the city table";
        return false;
      }
    }
  in.Text(tag);
  for (ProductionEntry& p : ProductionQueue) {
    // The order of these five matches the list in WriteTail.
    for (int32_t* v : {&p.nation, &p.unitType, &p.numbers, &p.city, &p.weeks}) in.Long(*v);
    // An entry of the scenario state holds its province in the city field.
    if (in.ok() && (!IsRowIndex(p.nation, kNationCount) || !IsRowIndex(p.unitType, kUnitTypeCount) ||
                    !IsRowIndex(p.city, std::max(kCityCount, kProvinceCount)))) {
      error = "production entry outside the tables";
      return false;
    }
  }
  in.Text(tag);
  for (UnitTypeRecord& t : UnitTypeTable) {
    // Only the counters are in the savegame; the other fields of the unit type keep what they held
    // before the read.
    in.Long(t.productionCounter);
    for (int32_t& v : t.nationCount) in.Long(v);
  }
  in.Text(tag);
  for (CityRecord& c : CityTable) {
    in.Long(c.province);
    in.Long(c.vp);
    in.Long(c.control);
    in.Flag(c.marked);
    in.Long(c.homeNation);
    // The victory points are taken as they come, but the province must be a row or -1, because
    // other code looks cities up by it.
    if (in.ok() && !IsRowIndex(c.province, kProvinceCount)) {
      error = "city outside the provinces";
      return false;
    }
    if (in.ok() && (!IsRowIndex(c.control, kNationCount) || !IsRowIndex(c.homeNation, kNationCount))) {
      error = "city held by or home to a nation outside the table";
      return false;
    }
  }
  in.Text(tag);
  for (CityBuildingRecord& b : CityBuildingTable) {
    in.Long(b.size);
    in.Long(b.kind);
    if (in.ok() && !IsRowIndex(b.kind, kBuildingTypeCount)) {
      error = "city building of an unknown kind";
      return false;
    }
  }
  // No range check failed, so what is left to tell is whether the bytes sufficed.
  return in.ok();
}

// Continues directly behind WriteBody; the sections must keep this order, as ReadBody does not
// search for them by name.
void WriteTail(ByteWriter& out) {
  out.Text("Province:");
  for (int32_t p = 0; p < kProvinceCount; ++p) WriteProvinceBlock(out, p);
  out.Text("CitysProv:");
  for (const auto& row : ProvinceCityTable)
    for (int32_t v : row) out.Long(v);
  out.Text("ProdUnits:");
  for (const ProductionEntry& p : ProductionQueue)
    for (int32_t v : {p.nation, p.unitType, p.numbers, p.city, p.weeks}) out.Long(v);
  out.Text("UnitType:");
  for (const UnitTypeRecord& t : UnitTypeTable) {
    out.Long(t.productionCounter);
    for (int32_t v : t.nationCount) out.Long(v);
  }
  out.Text("Citys:");
  for (const CityRecord& c : CityTable) {
    out.Long(c.province);
    out.Long(c.vp);
    out.Long(c.control);
    out.Flag(c.marked);
    out.Long(c.homeNation);
  }
  out.Text("CityBuildings:");
  for (const CityBuildingRecord& b : CityBuildingTable) {
    out.Long(b.size);
    out.Long(b.kind);
  }
}

// "Version:" to "Nations:" in place. Returns false for a refused version
// (error empty), a short header or a value out of range (error set).
bool ReadHeader(ByteReader& in, std::string& error) {
  char tag[64];
  // A build of 1 stands in where the file has none: 1.0.1 keeps it, while 1.0.2 and 1.1.0 carry
  // their own.
  int32_t major = 0, minor = 0, patch = 0, build = 1;
  in.Text(tag);
  in.Long(major);
  in.Long(minor);
  in.Long(patch);
  // Files of 1.0.0 and 1.0.1 carry no build.
  if (in.ok() && (major > 1 || minor > 0 || patch >= 2)) in.Long(build);
  if (!in.ok()) {
    error = "savegame ends early";
    return false;
  }
  // Set before the version is judged, and it is not part of the snapshot. After a refused
  // ReadSaveGame it therefore still tells the caller which version the file had.
  SaveFileVersion = SaveVersion{major, minor, patch, build};
  // Leaves the error empty, which the callers take as the sign to refuse without a report.
  if (!VersionAccepted(major, minor, patch) || !BuildAccepted(build)) return false;
  in.Text(tag);
  if (!ReadProperties(in, error)) return false;
  in.Text(tag);
  if (!ReadNations(in, error)) return false;
  return true;
}

// Header plus sections 4-16 in place; the caller restores on false.
bool ReadWhole(ByteReader& in, bool orders, std::string& error) {
  // The order matters: the body is read with the build number that ReadHeader has just stored.
  bool ok = ReadHeader(in, error) && ReadBody(in, SaveFileVersion.build, error);
  // Stops at the first nation whose orders are refused, since the position in the file is of no
  // use after that.
  for (int32_t n = 0; ok && orders && n < kMajorCount; ++n)
    if (!ReadNationOrders(in, n, SaveFileVersion.build)) {
      // If the bytes simply ran out, the test below replaces this message.
      error = "orders of nation " + std::to_string(n) + " hold a value outside the tables";
      ok = false;
    }
  // A refused version leaves the error empty: no fault of the file.
  if (!in.ok()) error = "savegame ends early";
  return ok && in.ok();
}

// Reads the bytes whole or not at all (keep false: never). The version
// check's refusal is no fault of the file: only short and corrupt files are
// reported.
bool ReadBytes(const std::vector<uint8_t>& bytes, bool withOrders, const std::string& label, bool keep) {
  // Kept apart from the snapshot, because an actual load leaves the new version in place even when
  // it is refused, and only a check puts the old one back.
  SaveVersion versionBefore = SaveFileVersion;
  // Must be taken before the first byte is read, as the readers overwrite the tables straight
  // away.
  TableSnapshot snapshot(withOrders);
  ByteReader in(bytes);
  std::string error;
  bool ok = ReadWhole(in, withOrders, error);
  if (!ok && !error.empty()) platform::ReportDataError(label, 0, "", error + "; the savegame was not loaded");
  // A check restores after success too. The tables hold the file's values in between, so nothing
  // else may use them during the call.
  if (!ok || !keep) snapshot.Restore();
  if (!keep) SaveFileVersion = versionBefore;
  // For a check this still tells whether the file would load.
  return ok;
}

bool ReadFile(int32_t number, int32_t temporary, bool keep) {
  std::string path = SaveGamePath(number, temporary);
  std::vector<uint8_t> bytes;
  // A file that cannot be read gives false without a report.
  if (!platform::fs::ReadWholeFile(path, bytes)) return false;  // a regular file only
  // Whether orders are expected follows from the number and the temporary mark, not from the file,
  // so the same pair must be used as for writing.
  return ReadBytes(bytes, SaveGameCarriesOrders(number, temporary), path, keep);
}

}  // namespace

// Number 3 with temporary 0 carries orders; number 0, or temporary 1 with any number, does not.
bool SaveGameCarriesOrders(int32_t number, int32_t temporary) { return temporary != 1 && number > 0; }

// Number 3 gives saves\games\gameVLT3.sav. For the temporary savegame the number is ignored.
std::string SaveGamePath(int32_t number, int32_t temporary) {
  if (temporary == 1) return kTemporarySaveGame;
  return "saves\\games\\gameVLT" + std::to_string(number) + ".sav";
}

std::string SaveBackupPath(int32_t number) { return "saves\\temp\\tmp" + std::to_string(number) + ".sav"; }

// A province block is read and written in one go (its size is fixed): a
// value at a time, each checked against the end or growing the buffer, cost
// most of a savegame's reading and writing.
void WriteProvinceBlock(ByteWriter& bytes, int32_t province) {
  // An invalid province adds no bytes at all.
  if (province < 0 || province >= kProvinceCount) return;
  // The space for the whole block is claimed at once, so the fields written below must fill
  // exactly kProvinceBlockLongs x 4 bytes. A new field needs that constant and ReadProvinceBlock
  // changed as well.
  BlockWriter out(bytes.Append(kProvinceBlockLongs * 4));
  const ProvinceRecord& p = ProvinceTable[province];
  for (int32_t v : {p.control, p.nationality, p.weather, p.value, p.controlMonths, p.terrain, p.AIweight}) out.Long(v);
  out.Flag(p.eventLock);
  out.Long(p.aiBonus);
  for (const auto& side : UnitSlotTable[province])
    for (const UnitSlot& s : side) {
      out.Long(s.nation);
      out.Long(s.unitType);
      out.Long(s.numbers);
      out.Flag(s.freshFlag);
      out.Long(s.carriedBy);
      out.Long(s.loadUsed);
      out.Flag(s.active);
      out.Long(s.startNumbers);
      out.Flag(s.freeForOrders);
      out.Flag(s.marked);
      for (int32_t v : {s.freeNumbers, s.damage, s.slotState, s.targetProv, s.targetNumbers}) out.Long(v);
      out.Float(s.experience);
    }
}

// Decodes into local copies and stores them only after every check has passed, so on false the
// province and its slots are untouched.
bool ReadProvinceBlock(ByteReader& bytes, int32_t province, int32_t /*build*/) {
  if (province < 0 || province >= kProvinceCount) return false;
  // Null when too few bytes are left; past this point the block is complete and needs no further
  // end checks.
  const uint8_t* block = bytes.Take(kProvinceBlockLongs * 4);
  if (!block) return false;
  BlockReader in(block);
  ProvinceRecord p = ProvinceTable[province];
  for (int32_t* v : {&p.control, &p.nationality, &p.weather, &p.value, &p.controlMonths, &p.terrain, &p.AIweight})
    in.Long(*v);
  in.Flag(p.eventLock);
  in.Long(p.aiBonus);
  UnitSlot slots[kSideCount][kSlotCount];
  // Starting from the present slots keeps the fields that the block does not carry, since the
  // whole array is copied back at the end.
  std::memcpy(slots, UnitSlotTable[province], sizeof slots);
  bool inRange = IsRowIndex(p.control, kNationCount) && IsRowIndex(p.nationality, kNationCount) &&
                 IsRowIndex(p.terrain, kTerrainTypeCount) && IsRowIndex(p.weather, kWeatherCount);
  for (auto& side : slots)
    for (UnitSlot& s : side) {
      in.Long(s.nation);
      in.Long(s.unitType);
      in.Long(s.numbers);
      in.Flag(s.freshFlag);
      in.Long(s.carriedBy);
      in.Long(s.loadUsed);
      in.Flag(s.active);
      in.Long(s.startNumbers);
      in.Flag(s.freeForOrders);
      in.Flag(s.marked);
      for (int32_t* v : {&s.freeNumbers, &s.damage, &s.slotState, &s.targetProv, &s.targetNumbers}) in.Long(*v);
      in.Float(s.experience);
      // Gathers the verdict while the remaining slots are still decoded; a single bad slot refuses
      // the whole block.
      inRange = inRange && IsRowIndex(s.nation, kNationCount) && IsRowIndex(s.unitType, kUnitTypeCount) &&
                IsCarrier(s.carriedBy) && IsStackTarget(s.targetProv);
    }
  if (!inRange) return false;
  // The object numbers are not in the block: loading a game makes the objects again.
  ProvinceRecord& target = ProvinceTable[province];
  // Copied field by field so that the rest of the record stays as it is.
  target.control = p.control;
  target.nationality = p.nationality;
  target.weather = p.weather;
  target.value = p.value;
  target.controlMonths = p.controlMonths;
  target.terrain = p.terrain;
  target.AIweight = p.AIweight;
  target.eventLock = p.eventLock;
  target.aiBonus = p.aiBonus;
  std::memcpy(UnitSlotTable[province], slots, sizeof slots);
  return true;
}

// On 1 the properties and nations read from the header stay in the globals, and the reader stands
// at the body. On 0 the globals are put back, but SaveFileVersion keeps the version if one was
// read. A refused version is not reported.
int32_t ReadSaveHeader(ByteReader& in) {
  // The header holds no orders, so their table need not be copied.
  TableSnapshot snapshot(false);
  std::string error;
  if (ReadHeader(in, error)) return 1;
  if (!error.empty()) platform::ReportDataError("savegame", 0, "", error);
  snapshot.Restore();
  return 0;
}

namespace {

// The savegame in its four parts: header, body, tail and the nations' orders
// (empty where the savegame carries none).
struct SaveGameParts {
  // Kept separate so that each can be handed to the file as one chunk; their order here is the
  // order in the file.
  ByteWriter head, body, tail, orders;
};

void EncodeParts(int32_t number, int32_t temporary, SaveGameParts& parts) {
  parts.head.Text("Version:");
  // The build is always written, but ReadHeader expects one only from 1.0.2 on, so the version
  // constants must not fall below that.
  for (int32_t v : {kVersionMajor, kVersionMinor, kVersionPatch, kVersionBuild}) parts.head.Long(v);
  parts.head.Text("Propertys:");
  WriteProperties(parts.head);
  parts.head.Text("Nations:");
  WriteNations(parts.head);
  WriteBody(parts.body);
  WriteTail(parts.tail);
  // Otherwise the orders part stays empty, which both users of the parts accept.
  if (SaveGameCarriesOrders(number, temporary))
    for (int32_t n = 0; n < kMajorCount; ++n) WriteNationOrders(parts.orders, n);
}

}  // namespace

std::vector<uint8_t> EncodeSaveGame(int32_t number, int32_t temporary) {
  SaveGameParts parts;
  EncodeParts(number, temporary, parts);
  std::vector<uint8_t> bytes;
  // The order must be the one in which ReadWhole takes the sections.
  for (const ByteWriter* part : {&parts.head, &parts.body, &parts.tail, &parts.orders})
    bytes.insert(bytes.end(), part->bytes().begin(), part->bytes().end());
  return bytes;
}

bool WriteSaveGame(int32_t number, int32_t temporary) {
  std::string path = SaveGamePath(number, temporary);
  // Before a numbered savegame is written, the temporary one is copied to the backup path with the
  // same number. Writing the temporary savegame itself skips this, and so does a game that has
  // none yet.
  if (temporary != 1 && platform::fs::IsFile(kTemporarySaveGame)) {
    std::vector<uint8_t> current;
    std::string backup = SaveBackupPath(number);
    // A failed backup is reported but does not stop the save.
    if (!platform::fs::ReadWholeFile(kTemporarySaveGame, current) || !platform::fs::ReplaceWriteBytes(backup, current))
      platform::ReportDataError(backup, 0, "", "cannot keep the temporary savegame as the backup of this savegame");
  }
  // One chunk a part, so that a write that fails half-way leaves the old file.
  SaveGameParts parts;
  // Everything is encoded in memory before the target file is touched.
  EncodeParts(number, temporary, parts);
  bool ok = platform::fs::ReplaceWrite(path, [&](const platform::fs::ChunkWriter& write) {
    // Empty parts are passed over, such as the orders of a savegame without any. The first chunk
    // that fails ends the write with false.
    for (const ByteWriter* part : {&parts.head, &parts.body, &parts.tail, &parts.orders})
      if (!part->bytes().empty() && !write(part->bytes().data(), part->bytes().size())) return false;
    return true;
  });
  if (!ok) platform::ReportDataError(path, 0, "", "cannot write the savegame; the previous one is kept");
  return ok;
}

// The tables change only if the whole file was accepted.
bool ReadSaveGame(int32_t number, int32_t temporary) { return ReadFile(number, temporary, true); }

// Does the full read, with its reports for faulty files, and then puts everything back, the
// version included.
bool CheckSaveGame(int32_t number, int32_t temporary) { return ReadFile(number, temporary, false); }

// For a savegame already in memory: the caller has to say whether orders follow, and the label
// takes the place of the path in reports.
bool ReadSaveGameBytes(const std::vector<uint8_t>& bytes, bool withOrders, const std::string& label) {
  return ReadBytes(bytes, withOrders, label, true);
}

bool CheckSaveGameBytes(const std::vector<uint8_t>& bytes, bool withOrders, const std::string& label) {
  return ReadBytes(bytes, withOrders, label, false);
}

}  // namespace game::data
