/*
 * Runs the text scripts that react to a province changing hands: they test conditions, then alter
 * relations, objective counters, stacks and ownership. RunProvinceEvents finds the script in a
 * list and RunEventFile reads it into the first province block. From there StepProvinceEvents does
 * one step per call, switching EventStep between 1 (read on) and 2 (carry out the block) until it
 * is 0. The cursor in `script` and the values in ProvinceEventState last between calls, so only
 * one script can be under way.
 */
#include "game/flow/event_scripts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::flow {

using namespace game::data;

ProvinceEventRecord ProvinceEventState;

namespace {

const char* const kListFile = "\\ai\\events\\provinces\\ProvList.txt";
const char* const kScriptFolder = "\\ai\\events\\provinces\\";
const char* const kEnd = "-END-";
const char* const kProvincesSection = "---PROVINCES:";
constexpr int32_t kPacingMs = 5000;

EventScriptHooks hooks;

// The open script, read whole: its lines as the file library's ReadString
// gives them (any control byte but tab ends a line; after a CR one more byte
// goes) and the cursor.
struct Script {
  bool open = false;
  std::string file;
  std::vector<std::string> lines;
  // Index of the next line. It is also the 1-based row of the line read last: after lines[0] it is
  // 1, which Row() gives to the reports.
  size_t next = 0;
  bool pausedAtControl = false;  // the last block stopped at "CONTROL:"
  bool skipBlock = false;        // a bad value: the rest of the block is skipped
  bool skipUnit = false;         // a bad value: the rest of the unit is skipped
  bool badOwnerReported = false;

  bool AtEnd() const { return !open || next >= lines.size(); }
  // Has no bounds check, so callers test AtEnd first. The reference points into `lines` and dies
  // with CloseScript.
  const std::string& Next() { return lines[next++]; }
  int Row() const { return static_cast<int>(next); }
};
Script script;

// Blank lines are kept, because entries and groups are counted by position: "A\r\n\r\nB" gives
// "A", "" and "B". A last line without an ending is kept if it has text.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 || c == 9) {
      line += static_cast<char>(c);
      pending = true;
      continue;
    }
    if (c == 13 && i + 1 < text.size()) ++i;
    lines.push_back(line);
    line.clear();
    pending = false;
  }
  if (pending) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

bool Is(const std::string& line, const char* name) { return Trim(line) == name; }

bool ScriptInRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }
bool ScriptIsNation(int32_t n) { return ScriptInRange(n, 0, kNationCount - 1); }
bool ScriptIsMajor(int32_t n) { return ScriptInRange(n, 0, kMajorCount - 1); }
bool IsProvince(int32_t p) { return ScriptInRange(p, 0, kProvinceCount - 1); }
bool InGame(int32_t n) { return ScriptIsNation(n) && NationTable[n].playerControl >= 0; }
// A number outside the nations gives 0, which Neutral takes for neutral, so Neutral(n) alone
// doesn't make n a valid index.
int32_t Member(int32_t n) { return ScriptIsNation(n) ? SideTable[n].member : 0; }
bool Neutral(int32_t n) { return Member(n) != 1 && Member(n) != 2; }
// Covers majors only; a pair with a minor reads as 0, the value Allied requires before it allies
// them.
int32_t Relation(int32_t a, int32_t b) { return ScriptIsMajor(a) && ScriptIsMajor(b) ? RelationTable[a][b] : 0; }

void Report(const std::string& key, const std::string& text) {
  platform::ReportDataError(script.file, script.Row(), key, text);
}

// The value line of a number: its number, or false (reported) when it lies
// outside low-high.
bool ReadChecked(const std::string& key, const std::string& value, int32_t low, int32_t high, int32_t& out) {
  // `out` is written even when the check fails, so callers that pass a kept field put back its
  // "none" value.
  out = ScriptNumber(value);
  if (ScriptInRange(out, low, high)) return true;
  Report(key, "\"" + Trim(value) + "\" is outside " + std::to_string(low) + "-" + std::to_string(high));
  return false;
}

void CloseScript() {
  script.open = false;
  script.lines.clear();
  script.next = 0;
}

// The end of a script: closed, and the province of its last block locked so
// that a later conquest does not run it again.
void FinishScript() {
  CloseScript();
  if (IsProvince(ProvinceEventState.eventProvince)) ProvinceTable[ProvinceEventState.eventProvince].eventLock = 1;
}

// Starts a script with no values from the one before. -1 stands for "none" in the number fields,
// as 0 is a valid province, nation and unit type.
void ResetState() {
  ProvinceEventRecord& e = ProvinceEventState;
  e.enemyAction = e.alliedAction = 0;
  e.eventProvince = e.eventControl = e.eventUnitType = e.eventUnitOwner = e.eventTransferNation = -1;
  e.eventStrength = 0;
  e.eventSection.clear();  // each script starts outside the province blocks
  e.eventSide = e.eventSlot = 0;
  script.pausedAtControl = script.skipBlock = script.skipUnit = script.badOwnerReported = false;
}

bool OpenScript(const std::string& name, const std::string& text) {
  CloseScript();
  if (text.size() > kMaxEventFileBytes) {
    platform::ReportDataError(name, 0, "", "longer than " + std::to_string(kMaxEventFileBytes) + " bytes; not run");
    return false;
  }
  script.file = name;
  script.lines = SplitLines(text);
  script.open = true;
  return true;
}

bool ReadGameFile(const std::string& path, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::IsFile(path) || !platform::fs::ReadWholeFile(path, bytes)) return false;
  if (bytes.size() > kMaxEventFileBytes) {
    platform::ReportDataError(path, 0, "", "longer than " + std::to_string(kMaxEventFileBytes) + " bytes; not read");
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  // A script saved as UTF-8 by a Windows editor begins with a byte-order
  // mark: its text is read in the game's single-byte code page without it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text = platform::fs::Utf8ToCp1252(text.substr(3));
  return true;
}

// ---- Relations ------------------------------------------------------------------

// Pays major a the price of a war on b and records the order; the PP go back
// when the order is refused.
void RecordWarOrder(int32_t a, int32_t b) {
  if (!ScriptIsMajor(a) || !ScriptIsNation(b)) return;
  const int32_t cost = ComputeDiplomacyCost(a, b, 1);
  // The credit stands in the stock while DeclareWar runs, and only a result of 0 takes it back
  // out.
  StockTable[a].pp += cost;
  if (DeclareWar(a, b, 2) == 0) StockTable[a].pp -= cost;
}

void Alliance(int32_t a, int32_t b) {
  // b is a side here, not a nation: 1 sends a neutral nation to -1000, anything else to 1000. A
  // nation already in side 1 or 2 keeps its status.
  if (Neutral(a) && InGame(a)) SideTable[a].status = b == 1 ? -1000.0f : 1000.0f;
}

// Records an order only between different sides not yet at war, then pushes a status away from the
// opponent's side. A neutral a against a b of side 2 goes to -1000, the value Alliance uses for
// side 1. When both are neutral only a moves. When neither is, a's tendency decides b's status
// unless it is 0, in which case b's decides a's, at exactly -100 or 100.
void War(int32_t a, int32_t b) {
  const bool atWar = Relation(a, b) == 2 || Relation(b, a) == 2;
  if (Member(a) != Member(b) && !atWar && InGame(b)) RecordWarOrder(a, b);
  if (Neutral(a)) {
    SideTable[a].status = Member(b) == 2 ? -1000.0f : 1000.0f;
  } else if (Neutral(b)) {
    SideTable[b].status = Member(a) == 2 ? -1000.0f : 1000.0f;
  } else if (SideTable[a].tendency != 0) {
    if (SideTable[a].tendency == -100) SideTable[b].status = 1000.0f;
    if (SideTable[a].tendency == 100) SideTable[b].status = -1000.0f;
  } else {
    if (SideTable[b].tendency == -100) SideTable[a].status = 1000.0f;
    if (SideTable[b].tendency == 100) SideTable[a].status = -1000.0f;
  }
}

void Allied(int32_t a, int32_t b) {
  if (!InGame(a) || Relation(a, b) != 0 || Relation(b, a) != 0) return;
  // A nation already on a side can ally only within that side; a neutral one may join either, and
  // its status then goes to that side's end.
  if (!Neutral(a) && Member(b) != Member(a)) return;
  if (ScriptIsMajor(a) && ScriptIsMajor(b)) RelationTable[a][b] = RelationTable[b][a] = 1;
  if (Neutral(a)) {
    if (Member(b) == 1) SideTable[a].status = -1000.0f;
    if (Member(b) == 2) SideTable[a].status = 1000.0f;
  }
  if (Neutral(b)) {
    if (Member(a) == 1) SideTable[b].status = -1000.0f;
    if (Member(a) == 2) SideTable[b].status = 1000.0f;
  }
  // Each partner takes over the other's wars: if a is at war with major 3 and b is not, b gets a
  // war order against 3.
  for (int32_t i = 0; i < kMajorCount; ++i) {
    if (Relation(a, i) == 2 && Relation(b, i) != 2) RecordWarOrder(b, i);
    if (Relation(b, i) == 2 && Relation(a, i) != 2) RecordWarOrder(a, i);
  }
}

void Status(int32_t a, int32_t b) {
  if (!Neutral(a)) return;
  const int64_t range = std::llabs(static_cast<int64_t>(b) * 10);
  const int32_t n = range > 2147483647 ? 2147483647 : static_cast<int32_t>(range);
  // The factor is DiplomacyFactor / 1000. For b = -20 the draw is made with 200; a draw of 150 at
  // DiplomacyFactor 1 lowers the status by 0.15.
  const float change = static_cast<float>(RandomInteger(n)) * (DiplomacyFactor * 0.1f / 100.0f);
  if (b < 0)
    SideTable[a].status -= change;
  else
    SideTable[a].status += change;
}

// ---- Convoy centres --------------------------------------------------------------

struct CounterRef {
  const char* name;
  int32_t major;
  int32_t objective;
};
// A name may stand in several entries, and each one gets its own draw: "Iran" changes two counters
// of major 3.
const CounterRef kCounters[] = {
    {"NorthAfrica", 0, 0}, {"NorthAfrica", 1, 0}, {"Scandinavia", 0, 1}, {"Scandinavia", 0, 2},
    {"Egypt", 3, 1},       {"Iran", 3, 2},        {"Iran", 3, 3},        {"NorthRussia", 3, 4},
};

// ---- Stacks --------------------------------------------------------------------


void DeleteObjectIfThere(int32_t object) {
  if (object > 0 && hooks.deleteObject) hooks.deleteObject(object);
}

bool MarkerPosition(int32_t p, float& x, float& y, float& z) {
  x = y = z = 0.0f;
  const int32_t marker = ProvinceTable[p].markerObject;
  if (marker <= 0 || !Engine().objectPosition) return false;
  Engine().objectPosition(marker, x, y, z);
  return true;
}

void Refit(int32_t p, int32_t side, const UnitSlot& s) {
  if (Map().fitUnitObjectOnMap)
    Map().fitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, p,
                             side, s.carriedBy);
}

bool Ship(const UnitSlot& s) {
  return ScriptInRange(s.unitType, 0, kUnitTypeCount - 1) && ScriptInRange(UnitTypeTable[s.unitType].categoryCode, 5, 12);
}

int32_t Retreat(int32_t p, int32_t side, int32_t slot) {
  return Units().chooseRetreatProvince ? Units().chooseRetreatProvince(p, side, slot) : -1;
}

// 1 when the paced destruction happened, 0 while it waits.
int32_t Destroy(int32_t p, int32_t side, int32_t slot) {
  return Units().destroyUnitsInSlot ? Units().destroyUnitsInSlot(p, side, slot) : 1;
}

// Slots run fastest; after the last slot of the last side eventSide equals kSideCount, which ends
// the scan in ExecuteProvinceEvent until a "PROV:" resets it.
void AdvanceCursor() {
  ProvinceEventRecord& e = ProvinceEventState;
  if (++e.eventSlot >= kSlotCount) {
    e.eventSlot = 0;
    ++e.eventSide;
  }
}

}  // namespace

void SetEventScriptHooks(EventScriptHooks h) { hooks = std::move(h); }
const EventScriptHooks& CurrentEventScriptHooks() { return hooks; }

EventScriptHooks EventScriptCommandHooks() {
  EventScriptHooks h;
  h.objectSizeXScaled = [](int32_t object) { return ObjectExist(object) ? ObjectSizeXEx(object, 1) : 0.0f; };
  h.particlesExist = [](int32_t id) { return ParticlesExist(id); };
  h.deleteParticles = [](int32_t id) { DeleteParticles(id); };
  h.deleteObject = [](int32_t object) {
    if (ObjectExist(object)) DeleteObject(object);
  };
  return h;
}

// Reads the leading number and ignores what follows: "12 men" gives 12. Empty text or a word such
// as "abc" gives 0, which is inside every range that starts at 0.
int32_t ScriptNumber(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return 0;
  return TruncSaturated(v);
}

bool EventScriptOpen() { return script.open; }

void ResetProvinceEvents() {
  CloseScript();
  ResetState();
  // Without this StepProvinceEvents would go on with a script that is closed.
  EventStep = 0;
}

std::string FindProvinceEventScript(const std::string& listName, const std::string& listText, int32_t province,
                                    int32_t previousHolder) {
  const std::vector<std::string> lines = SplitLines(listText);
  // An entry takes six lines, with the province on its second, the previous holder on its fourth
  // and the script on its fifth; the sixth may be missing at the end of the file. The second entry
  // starts at index 6, so its province is lines[7], reported as row 8.
  for (size_t i = 0; i + 5 <= lines.size(); i += 6) {
    const int row = static_cast<int>(i) + 1;
    const int32_t p = ScriptNumber(lines[i + 1]);
    const int32_t h = ScriptNumber(lines[i + 3]);
    if (!IsProvince(p)) {
      platform::ReportDataError(listName, row + 1, "province", "\"" + lines[i + 1] + "\" is outside 0-159; entry passed");
      continue;
    }
    if (!ScriptIsNation(h)) {
      platform::ReportDataError(listName, row + 3, "nation", "\"" + lines[i + 3] + "\" is outside 0-39; entry passed");
      continue;
    }
    if (p != province || h != previousHolder) continue;
    const std::string name = Trim(lines[i + 4]);
    if (name.empty() || !platform::fs::IsSafeRelativePath(name)) {
      platform::ReportDataError(listName, row + 4, "script", "\"" + name + "\" leaves the game's folders; not run");
      return "";
    }
    return name;
  }
  return "";
}

void RunProvinceEvents(int32_t p, int32_t h, int32_t /*newHolder*/) {
  if (!IsProvince(p) || ProvinceTable[p].eventLock == 1) return;
  const std::string list = std::string(DataFolder) + kListFile;
  std::string listText;
  if (!ReadGameFile(list, listText)) return;
  const std::string name = FindProvinceEventScript(list, listText, p, h);
  if (name.empty()) return;
  // Tested after the lookup, so the report appears only for a province that has a script of its
  // own. A pending script must keep its cursor and values, hence no ResetState before this point.
  if (script.open) {
    platform::ReportDataError(list, 0, "script",
                              "\"" + name + "\" of province " + std::to_string(p) +
                                  " not run: another script is still pending");
    return;
  }
  const std::string path = std::string(DataFolder) + kScriptFolder + name;
  std::string text;
  if (!ReadGameFile(path, text)) return;
  ResetState();
  if (OpenScript(path, text)) RunEventFile();
}

void RunEventScriptText(const std::string& name, const std::string& text) {
  ResetState();
  if (OpenScript(name, text)) RunEventFile();
}

int32_t RunEventFile() {
  ProvinceEventRecord& e = ProvinceEventState;
  while (!script.AtEnd()) {
    const std::string& line = script.Next();
    if (Is(line, "CONDITION:")) {
      // eventProvince is still -1 here, so a failed condition closes the script without locking a
      // province, and a later conquest can try again.
      if (ReadConditionSection() == 0) break;
    } else if (Is(line, "RELATION:")) {
      ReadRelationSection();
    } else if (Is(line, "CONVOY-CENTER:")) {
      ReadConvoyCenterSection();
    } else if (Is(line, "EXISTING UNITS:")) {
      ReadExistingUnitsSection();
    } else if (Is(line, kProvincesSection)) {
      e.eventSection = kProvincesSection;
    }
    if (e.eventSection == kProvincesSection) {
      if (ReadProvinceEventBlock() == 1) {
        EventStep = script.pausedAtControl ? 2 : 1;
        return 0;
      }
      EventStep = 0;
      e.eventSection.clear();
      break;
    }
  }
  FinishScript();
  return 0;
}

// Gives 1 when "-END-" is reached with every condition met, 0 at the first that fails or when the
// script runs out. Groups have three lines: one that is only compared with "-END-", the nation and
// the keyword. An unknown keyword counts as met.
int32_t ReadConditionSection() {
  for (;;) {
    std::string group[3];
    for (int i = 0; i < 3; ++i) {
      if (script.AtEnd()) return 0;
      group[i] = script.Next();
      if (Is(group[i], kEnd)) return 1;
    }
    const int32_t n = ScriptNumber(group[1]);
    if (!ScriptIsNation(n)) {
      platform::ReportDataError(script.file, script.Row() - 1, "CONDITION",
                                "nation \"" + Trim(group[1]) + "\" is outside 0-39; the condition fails");
      return 0;
    }
    const std::string keyword = Trim(group[2]);
    bool holds = true;
    if (keyword == "NEUTRAL") {
      holds = Neutral(n);
    } else if (keyword == "NOT EXIST" || keyword == "EXIST") {
      bool holdsOne = false;
      for (int32_t p = 0; p < kProvinceCount && !holdsOne; ++p)
        holdsOne = ProvinceTable[p].markerObject > 0 && ProvinceTable[p].control == n;
      holds = keyword == "EXIST" ? holdsOne : !holdsOne;
    }
    if (!holds) return 0;
  }
}

void ReadRelationSection() {
  for (;;) {
    std::string group[4];
    for (int i = 0; i < 4; ++i) {
      if (script.AtEnd()) return;
      group[i] = script.Next();
      if (Is(group[i], kEnd)) return;
    }
    const int32_t a = ScriptNumber(group[1]);
    if (!ScriptIsNation(a)) {
      platform::ReportDataError(script.file, script.Row() - 2, "RELATION",
                                "nation \"" + Trim(group[1]) + "\" is outside 0-39; the section ends");
      return;
    }
    const std::string keyword = Trim(group[2]);
    // Its meaning depends on the keyword: a side for ALLIANCE, a nation for WAR and ALLIED, a
    // signed amount for STATUS. Only the nation is range-checked.
    const int32_t b = ScriptNumber(group[3]);
    if (keyword == "ALLIANCE") {
      Alliance(a, b);
    } else if (keyword == "WAR" || keyword == "ALLIED") {
      if (!ScriptIsNation(b) || b == a) {
        Report(keyword, "nation \"" + Trim(group[3]) + "\" is outside 0-39 or the nation itself; group passed");
        continue;
      }
      if (keyword == "WAR")
        War(a, b);
      else
        Allied(a, b);
    } else if (keyword == "STATUS") {
      Status(a, b);
    }
  }
}

void ReadConvoyCenterSection() {
  for (;;) {
    if (script.AtEnd()) return;
    const std::string name = Trim(script.Next());
    if (name == kEnd || script.AtEnd()) return;
    const std::string direction = Trim(script.Next());
    if (direction == kEnd) return;
    // Only LESS subtracts; any other word adds.
    const bool less = direction == "LESS";
    for (const CounterRef& c : kCounters) {
      if (name != c.name) continue;
      const int32_t change = RandomInteger(30);
      ObjectiveCounterTable[c.major][c.objective] += less ? -change : change;
    }
  }
}

// An action line belongs to the heading above it. "ALLIED", "retreat", "ENEMY", "destroyed" sets
// alliedAction to retreat and enemyAction to destroyed. "ALLIED" must come first, since the
// section ends one line after "ENEMY"; a following "-END-" is then passed over by RunEventFile.
void ReadExistingUnitsSection() {
  ProvinceEventRecord& e = ProvinceEventState;
  int32_t* group = nullptr;
  bool enemy = false;
  while (!script.AtEnd()) {
    const std::string line = Trim(script.Next());
    if (line == kEnd) return;
    if (line == "ALLIED") {
      group = &e.alliedAction;
      enemy = false;
      continue;
    }
    if (line == "ENEMY") {
      group = &e.enemyAction;
      enemy = true;
      continue;
    }
    if (group) {
      if (line == "retreat") *group = kEventActionRetreat;
      if (line == "new owner") *group = kEventActionNewOwner;
      if (line == "destroyed") *group = kEventActionDestroyed;
    }
    if (enemy) return;  // the line after "ENEMY" closes the section
  }
}

// Reads key and value lines in pairs. Returns 1 at "-END-" or after "CONTROL:", with the cursor
// kept for the next call, and 0 when the script has run out and is closed. The keys depend on
// order: "PROV:" before "CONTROL:", "CONTROL:" before "UNIT:", and "TYP:" and "TRANS:" before
// "STRENGTH:", which places the unit at once.
int32_t ReadProvinceEventBlock() {
  ProvinceEventRecord& e = ProvinceEventState;
  script.pausedAtControl = false;
  for (;;) {
    if (script.AtEnd()) break;
    const std::string key = Trim(script.Next());
    if (key == kEnd || script.AtEnd()) {
      if (key != kEnd) break;
      script.skipBlock = script.skipUnit = false;
      return 1;
    }
    const std::string value = script.Next();
    if (Is(value, kEnd)) {
      script.skipBlock = script.skipUnit = false;
      return 1;
    }
    if (key == "PROVINCE:") {
      // eventProvince still names the block before, so its province is tidied before "PROV:"
      // replaces it. The value of this pair is not used.
      if (IsProvince(e.eventProvince) && Units().cleanUpBattleProvince) Units().cleanUpBattleProvince(e.eventProvince);
      script.skipBlock = script.skipUnit = false;
      continue;
    }
    if (script.skipBlock) continue;
    if (key == "PROV:") {
      int32_t p;
      if (!ReadChecked(key, value, 0, kProvinceCount - 1, p)) {
        e.eventProvince = -1;
        script.skipBlock = true;
        continue;
      }
      e.eventProvince = p;
      if (Map().viewObjectForPhase) Map().viewObjectForPhase(MapCameraId, ProvinceTable[p].markerObject);
      e.eventSide = e.eventSlot = 0;
    } else if (key == "CONTROL:") {
      int32_t n;
      if (!ReadChecked(key, value, -1, kNationCount - 1, n)) {
        script.skipBlock = true;
        continue;
      }
      if (!IsProvince(e.eventProvince)) {
        Report(key, "the block names no province (\"PROV:\" 0-159); block passed");
        script.skipBlock = true;
        continue;
      }
      e.eventControl = n;
      // A nation out of the game (below 0) is brought in with 0, which makes InGame true for it
      // from now on.
      if (ScriptIsNation(n) && NationTable[n].playerControl < 0) NationTable[n].playerControl = 0;
      script.pausedAtControl = true;
      EventStep = 2;  // the block is carried out before reading goes on
      return 1;
    } else if (key == "UNIT:") {
      e.eventUnitType = -1;
      // Copied now, so a unit before any "CONTROL:" has owner -1 and is refused at "STRENGTH:".
      e.eventUnitOwner = e.eventControl;
      e.eventStrength = 0;
      e.eventTransferNation = -1;
      script.skipUnit = false;
    } else if (script.skipUnit) {
      continue;
    } else if (key == "TYP:") {
      if (!ReadChecked(key, value, 0, kUnitTypeCount - 1, e.eventUnitType)) {
        e.eventUnitType = -1;
        script.skipUnit = true;
      }
    } else if (key == "TRANS:") {
      if (!ReadChecked(key, value, -1, kNationCount - 1, e.eventTransferNation)) {
        e.eventTransferNation = -1;
        script.skipUnit = true;
      }
    } else if (key == "STRENGTH:") {
      if (!ReadChecked(key, value, 0, kMaxEventStrength, e.eventStrength)) {
        e.eventStrength = 0;
        script.skipUnit = true;
        continue;
      }
      if (!IsProvince(e.eventProvince)) {
        Report(key, "the unit has no province; not placed");
        continue;
      }
      if (!ScriptIsNation(e.eventUnitOwner)) {
        Report(key, "the unit has no owner (\"CONTROL:\" 0-39 before \"UNIT:\"); not placed");
        continue;
      }
      if (!ScriptInRange(e.eventUnitType, 0, kUnitTypeCount - 1)) {
        Report(key, "the unit has no type (\"TYP:\" 0-249); not placed");
        continue;
      }
      PlaceEventUnits(e.eventProvince, e.eventUnitType, e.eventUnitOwner, e.eventTransferNation, e.eventStrength);
    }
  }
  FinishScript();  // the end of the script closes it, whoever reads
  return 0;
}

// Deals with one stack per call and returns 1 after it. 0 means either that a destruction is still
// pacing or that the scan is over; a further call after the end finds no stacks and skips the
// ownership change once control matches.
int32_t ExecuteProvinceEvent() {
  ProvinceEventRecord& e = ProvinceEventState;
  const int32_t p = e.eventProvince;
  if (!IsProvince(p)) return 0;
  const ProvinceRecord& prov = ProvinceTable[p];
  if (e.eventSide < 0 || e.eventSlot < 0) e.eventSide = e.eventSlot = 0;
  while (e.eventSide < kSideCount) {
    const int32_t side = e.eventSide, slot = e.eventSlot;
    UnitSlot& s = UnitSlotTable[p][side][slot];
    if (s.numbers <= 0 || s.markerObject <= 0 || s.nation == e.eventControl) {
      AdvanceCursor();
      continue;
    }
    // Allied only if the province's own nation, its holder and the stack share one side: 1, 1, 1
    // takes alliedAction, 1, 1, 2 takes enemyAction. It reads prov.control live, so ownership may
    // change only after the last stack.
    const bool allied = Member(prov.nationality) == Member(prov.control) && Member(prov.control) == Member(s.nation);
    const int32_t action = allied ? e.alliedAction : e.enemyAction;
    if (action == kEventActionRetreat || action == kEventActionDestroyed) {
      // A ship marked for destruction escapes if a province will take it. A retreat without a
      // refuge falls through to Destroy below.
      if (action == kEventActionDestroyed && Ship(s)) {
        const int32_t r = Retreat(p, side, slot);
        if (IsProvince(r)) {
          if (Units().retreatUnit) Units().retreatUnit(p, side, slot, r);
          AdvanceCursor();  // past the emptied slot
          return 1;
        }
      } else if (action == kEventActionRetreat) {
        const int32_t r = Retreat(p, side, slot);
        if (IsProvince(r)) {
          if (Units().retreatUnit) Units().retreatUnit(p, side, slot, r);
          AdvanceCursor();
          return 1;
        }
      }
      // The cursor stays on the slot, so the next call goes on with the same destruction.
      if (Destroy(p, side, slot) == 0) return 0;
      AdvanceCursor();
      return 1;
    }
    if (action == kEventActionNewOwner) {
      if (!ScriptIsNation(e.eventControl)) {
        if (!script.badOwnerReported)
          Report("CONTROL:", "\"new owner\" needs a nation 0-39 in \"CONTROL:\"; stacks passed over");
        script.badOwnerReported = true;
        AdvanceCursor();
        continue;
      }
      s.nation = e.eventControl;
      Refit(p, side, s);
      AdvanceCursor();
      return 1;
    }
    AdvanceCursor();  // action 0: passed over
  }
  if (ScriptIsNation(e.eventControl) && e.eventControl != prov.control && Units().changeProvinceOwner)
    Units().changeProvinceOwner(p, e.eventControl, 0);
  if (Units().cleanUpBattleProvince) Units().cleanUpBattleProvince(p);
  return 0;
}

void PlaceEventUnits(int32_t p, int32_t type, int32_t owner, int32_t trans, int32_t strength) {
  if (!IsProvince(p) || !ScriptIsNation(owner)) return;
  // A major in `trans` supplies the units, and a shortfall isn't made up: 10 wanted and 6 found
  // places 6. For a minor or -1 the units are created without a source.
  if (ScriptIsMajor(trans)) {
    strength = DrawUnitsFromNation(p, trans, type, strength);
    if (strength == 0) return;
  }
  if (!ScriptInRange(type, 0, kUnitTypeCount - 1) || strength < 1) return;
  // Comes after the draw, which can itself empty slots of this province. Empty slots may still
  // hold old object numbers, which must not pass to a new stack.
  for (int32_t k = 0; k < kSlotCount; ++k) {
    UnitSlot& s = UnitSlotTable[p][0][k];
    if (s.numbers > 0) continue;
    if (s.unitObject > 0 && hooks.particlesExist && hooks.particlesExist(s.unitObject) && hooks.deleteParticles)
      hooks.deleteParticles(s.unitObject);
    s.markerObject = s.unitObject = s.secondMarkerObject = 0;
  }
  const int32_t k = FirstFreeSlot(p, 0);
  if (k < 0) return;
  UnitSlot& s = UnitSlotTable[p][0][k];
  s.nation = owner;
  s.numbers = s.startNumbers = s.freeNumbers = strength;
  s.unitType = type;
  s.freshFlag = 1;
  s.active = 1;
  s.loadUsed = 0;
  s.carriedBy = -1;
  s.damage = 0;
  s.slotState = -1;
  // A minor's stack gets no objects here. ExecuteProvinceEvent and DrawUnitsFromNation pass over a
  // stack whose markerObject is 0.
  if (!ScriptIsMajor(owner) || !Map().placeUnitObjects) return;
  float x, y, z;
  MarkerPosition(p, x, y, z);
  Map().placeUnitObjects(p, 0, k, owner, strength, type, x, y, z, 1.0f, 0);
  // Copied straight away, as SharedScratch is common to other code and its words may be
  // overwritten.
  s.markerObject = SharedScratch.words[3];
  s.unitObject = SharedScratch.words[4];
  s.secondMarkerObject = SharedScratch.words[5];
}

// Takes up to `strength` units from nation n's stacks, nearest province first, and returns how
// many it got. Three passes widen the choice from the same type to the same class to the same
// category code, so a far exact match comes before a near loose one.
int32_t DrawUnitsFromNation(int32_t p, int32_t n, int32_t type, int32_t strength) {
  SharedScratch.words[0] = type;
  if (!IsProvince(p) || !ScriptIsNation(n) || !ScriptInRange(type, 0, kUnitTypeCount - 1) || strength < 1) return 0;
  // The search radius is four times the terrain object's X size: 500 gives 2000, and only
  // distances below that count. Without the callback the reach is 0 and nothing is drawn.
  const float size = hooks.objectSizeXScaled ? hooks.objectSizeXScaled(ObjectNumberRanges[kRangeTerrain]) : 0.0f;
  const int32_t reach = TruncSaturated(4.0 * static_cast<double>(size));
  float px, py, pz;
  const bool placed = MarkerPosition(p, px, py, pz);
  bool considered[kProvinceCount] = {};
  for (int32_t q = 0; q < kProvinceCount; ++q) {
    if (q == p) continue;
    float qx, qy, qz;
    if (ProvinceTable[q].markerObject <= 0 || !placed || !MarkerPosition(q, qx, qy, qz)) continue;
    const float dx = qx - px, dz = qz - pz;
    ProvinceTable[q].reachMark = TruncSaturated(std::sqrt(dx * dx + dz * dz));
    considered[q] = true;
  }
  // 1 rather than 0, since the search below accepts only distances above `last`, which starts at
  // 0.
  ProvinceTable[p].reachMark = 1;
  considered[p] = true;

  const UnitTypeRecord& wanted = UnitTypeTable[type];
  int32_t taken = 0;
  for (int32_t pass = 1; pass <= 3; ++pass) {
    int32_t last = 0;
    for (;;) {
      int32_t best = -1;
      for (int32_t q = 0; q < kProvinceCount; ++q) {
        const int32_t d = ProvinceTable[q].reachMark;
        if (!considered[q] || d <= last || d >= reach) continue;
        if (best < 0 || d < ProvinceTable[best].reachMark) best = q;
      }
      if (best < 0) break;
      last = ProvinceTable[best].reachMark;
      for (int32_t side = 0; side < kSideCount; ++side) {
        for (int32_t k = 0; k < kSlotCount; ++k) {
          UnitSlot& s = UnitSlotTable[best][side][k];
          // Stacks that are carried or have a load are left alone, so no carrier is parted from
          // its cargo.
          if (s.nation != n || s.numbers <= 0 || s.markerObject <= 0 || !ScriptInRange(s.unitType, 0, kUnitTypeCount - 1) ||
              s.carriedBy >= 0 || s.loadUsed >= 1)
            continue;
          const UnitTypeRecord& t = UnitTypeTable[s.unitType];
          const bool match = pass == 1   ? s.unitType == type
                             : pass == 2 ? t.unitClass == wanted.unitClass
                                         : t.categoryCode == wanted.categoryCode;
          if (!match) continue;
          const int32_t need = strength - taken;
          // A larger stack is split: with 10 wanted, 6 taken and 7 here, need is 4, 3 stay and 10
          // is returned. freeNumbers stops at 0 and startNumbers never exceeds what is left.
          if (s.numbers > need) {
            s.numbers -= need;
            s.freeNumbers = s.freeNumbers - need < 0 ? 0 : s.freeNumbers - need;
            if (s.startNumbers > s.numbers) s.startNumbers = s.numbers;
            Refit(best, side, s);
            return strength;
          }
          taken += s.numbers;
          s.numbers = s.freeNumbers = s.startNumbers = 0;
          DeleteObjectIfThere(s.markerObject);
          DeleteObjectIfThere(s.unitObject);
          DeleteObjectIfThere(s.secondMarkerObject);
          s.markerObject = s.unitObject = s.secondMarkerObject = 0;
          if (taken >= strength) return strength;
        }
      }
    }
  }
  return taken;
}

// Does one read or one execution step and returns the new state; 0 means no script is waiting.
int32_t StepProvinceEvents(int32_t frameTime) {
  if (EventStep == 1) {
    if (ReadProvinceEventBlock() == 0) EventStep = 0;
  } else if (EventStep == 2) {
    // A result of 0 alone isn't enough: reading resumes only when frameTime is at least 5000 ms
    // past BattleStepTime, so 12000 lets it go on from 17000. It continues behind the "CONTROL:"
    // pair, where the block's units follow.
    if (ExecuteProvinceEvent() == 0 && static_cast<int64_t>(frameTime) - BattleStepTime >= kPacingMs) EventStep = 1;
  }
  return EventStep;
}

}  // namespace game::flow
