// Remote calls: a client replays the host's visible steps by calling the same
// rule with the same values. Each call is checked whole (sender, values,
// indices) before anything changes; a refused call is reported, ends the
// message it came in and drops its sender.
#include "game/net/remote_calls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/net/net_tick.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::net {

using namespace game::data;

namespace {

constexpr int32_t kLastPhaseCode = 60;
constexpr int32_t kBattleRunning = 2;  // the battle sub-state of a begun battle

// Both ends belong to the range, hence the count minus 1 in the index tests below.
bool In(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }
bool IsNation(int32_t n) { return In(n, 0, kNationCount - 1); }
bool CallIsMajor(int32_t n) { return In(n, 0, kMajorCount - 1); }
bool IsProvince(int32_t p) { return In(p, 0, kProvinceCount - 1); }
bool IsSide(int32_t s) { return In(s, 0, kSideCount - 1); }
bool IsSlot(int32_t k) { return In(k, 0, kSlotCount - 1); }
bool IsCity(int32_t c) { return In(c, 0, kCityCount - 1); }
bool IsUnitType(int32_t t) { return In(t, 0, kUnitTypeCount - 1); }
bool IsPhase(int32_t p) { return In(p, 0, kLastPhaseCode); }
// The range is tested before the table is read, so a nation of -1 simply counts as not human.
bool Human(int32_t n) { return IsNation(n) && NationTable[n].playerControl > 0; }

// A float that becomes an integer: finite and inside the 32-bit range.
bool CallIntegerFloat(float f) { return std::isfinite(f) && f > -2147483648.0f && f < 2147483648.0f; }

// Callers add or subtract in 64 bits and narrow here, so 2147483647 plus 5 stays 2147483647
// instead of overflowing.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Only calls 102 and 120 bring a window mode from the peer. The politics report mode is missing
// here because the handlers set it themselves.
bool PeerWindowMode(int32_t mode) {
  return mode == 0 || In(mode, kBattleBoxFirstMode, kBattleBoxLastMode) || mode == kResearchReportMode;
}

// A camera a peer may turn: the map's own or one that exists.
bool PeerCamera(int32_t camera) { return camera >= 0 && (camera == MapCameraId || CameraExist(camera) == 1); }

// An object a peer may name: none (0 or less) or one in the handed-out range.
bool PeerObjectOrNone(int32_t object) { return object <= 0 || RemoteObjectInRange(object); }

// A battle-box answer may be taken: the box of a pending battle is open.
bool BattleBoxOpen() {
  // Dispatch uses this to ignore late answers, CheckRemoteCall to decide whether the two nations
  // of the battle can be compared. As soon as the sub-state leaves 0, further answers count as
  // late.
  const OrderExecutionRecord& e = OrderExecutionState;
  return GameState != 3 && In(WindowMode, kBattleBoxFirstMode, kBattleBoxLastMode) && e.BattleSubState == 0 &&
         IsProvince(e.battleProvince);
}

std::string DescribeCaller(const NetSender& s) {
  return "network player " + std::to_string(s.number) + " (id " + std::to_string(s.platformId) + ")";
}

// The title is rebuilt only on a real change, after the new code is stored. Calls 106 and 124
// write PhaseCode directly and so do not rebuild it here.
void SetPhase(int32_t phase) {
  const bool changed = PhaseCode != phase;
  PhaseCode = phase;
  if (changed && RemoteHooks().buildPhaseTitleText) RemoteHooks().buildPhaseTitleText();
}

// Clears both halves of the pause. While replayBusy is set, a start of -1 means waiting until
// somebody clears it, and any other start is the clock from which a timed pause runs.
void EndPause() {
  SelectionState.replayBusy = 0;
  RemoteStepPauseStart = 0;
}

void StopMapInput() { OrderWindowFlag = 0; }

// The report picture: picture number 100, image 100 from the data folder.
bool LoadReportPicture(const std::string& name) {
  // The folder is a fixed character array, so its length is bounded by the array and does not
  // depend on an end mark.
  const std::string path = std::string(DataFolder, strnlen(DataFolder, sizeof DataFolder)) + name;
  ReportIndex = kReportPicture;
  if (RemoteHooks().loadReportPicture) {
    RemoteHooks().loadReportPicture(path);
  } else {
    // The old image is removed first so that its number is free for the new one.
    if (ImageExists(kReportPicture) == 1) DeleteImage(kReportPicture);
    LoadImage(path.c_str(), kReportPicture);
  }
  return true;
}

std::string PoliticsPicture(int32_t acting, int32_t target) {
  // The acting nation picks the picture if it is 0 to 9, otherwise the target does. The double
  // remainder keeps the digit between 0 and 9: acting -1 with target 13 gives politics3.jpg.
  const int32_t nation = In(acting, 0, 9) ? acting : target;
  return "\\menues\\infobox\\Politics\\politics" + std::to_string(((nation % 10) + 10) % 10) + ".jpg";
}

// The politics event of the report box: acting, target, points, influence, side, kind.
void SetPoliticsEvent(int32_t acting, int32_t target, int32_t points, float influence, int32_t side, int32_t kind) {
  // These fields of the selection are shared with other work: ReplayedMoveRunning also reads
  // animationValue, but only while animationState is 1.
  SelectionStateRecord& sel = SelectionState;
  sel.selectedNation = acting;
  sel.reportNation = target;
  sel.reportValueB = points;
  sel.animationValue = influence;
  sel.dialogCity = side;
  sel.reportKind = kind;
}

// The map camera above the badge of a city that a nation's joining named.
void LookAtCity(int32_t city) {
  // JoinSide returns -1 when no hook is set, and that result is passed straight in here, so a city
  // outside the table means that the camera stays where it is.
  if (!IsCity(city)) return;
  const int32_t badge = CityTable[city].badgeObject;
  if (badge <= 0 || ObjectExist(badge) != 1 || !RemoteHooks().viewPositionFromAbove) return;
  RemoteHooks().viewPositionFromAbove(MapCameraId, ObjectPositionX(badge), ObjectPositionY(badge),
                                      ObjectPositionZ(badge), 500.0f, 500.0f);
}

int32_t JoinSide(int32_t nation, int32_t side, int32_t instigator) {
  return RemoteHooks().joinSide ? RemoteHooks().joinSide(nation, side, instigator) : -1;
}

void Ally(int32_t a, int32_t b, int32_t relation) {
  // The relation is written in both directions so that the table stays symmetric. Despite the
  // name, any relation can be set: a nation won over by politics gets 1, a declaration of war sets
  // 2. A pair with a minor nation is passed over.
  if (CallIsMajor(a) && CallIsMajor(b)) RelationTable[a][b] = RelationTable[b][a] = relation;
}

void Pay(int32_t nation, int32_t points) {
  // An acting nation of -1 pays nothing. The difference is formed in 64 bits before it is
  // narrowed.
  if (IsNation(nation)) StockTable[nation].pp = Saturate(int64_t{StockTable[nation].pp} - points);
}

// The speech of a declaration of war as sound 28, when the nation has one
// inside the game's folders.
void PlayWarSpeech(int32_t nation) {
  if (!CallIsMajor(nation)) return;
  const char* field = NationAdminTable[nation].warSpeechFile;
  const std::string file(field, strnlen(field, sizeof NationAdminTable[nation].warSpeechFile));
  // A name of three characters or fewer counts as no speech, and nothing is reported.
  if (file.size() <= 3) return;
  // The name comes from game data and is joined to the data folder below, so a path that would
  // leave the folders is reported and not loaded.
  if (!platform::fs::IsSafeRelativePath(file)) {
    platform::ReportDataError("network", nation, "warSpeechFile",
                              "the war speech lies outside the game's folders: " + file);
    return;
  }
  const std::string path = std::string(DataFolder, strnlen(DataFolder, sizeof DataFolder)) + file;
  if (SoundExists(kWarSpeechSound) == 1) DeleteSound(kWarSpeechSound);
  LoadSound(path.c_str(), kWarSpeechSound);
  // If the file did not load, the war goes on without a speech; setting a volume or playing would
  // address a sound that does not exist.
  if (SoundExists(kWarSpeechSound) != 1) return;
  // A volume setting outside 0 to 100 is not applied, and the sound plays at the volume it has.
  if (In(GameSettings.soundVolume, 0, 100)) SetSoundVolume(kWarSpeechSound, GameSettings.soundVolume);
  PlaySound(kWarSpeechSound);
}

// The province of a stack's losses (112): value 9 names it plus 1; a peer
// that leaves it 0 means the battle province.
int32_t LossesProvince(const int32_t* v) { return v[8] >= 1 ? v[8] - 1 : OrderExecutionState.battleProvince; }

// The reasons of each type's values, empty when they may be used.
std::string CheckValues(int32_t type, const int32_t* v, const float* f) {
  // Turns a failed test into its reason. Each case stops at its first failed test, so the reason
  // names the earliest bad value. Apply uses many of these values as table indices without testing
  // them again, so a new call needs its ranges here as well as its case there.
  auto need = [](bool ok, const char* what) { return ok ? std::string() : std::string(what); };
  std::string r;
  switch (type) {
    case 101:
      if (!(r = need(IsNation(v[0]), "nation out of range")).empty()) return r;
      if (!(r = need(IsProvince(v[1]) && IsSide(v[2]) && IsSlot(v[3]), "stack out of range")).empty()) return r;
      if (!(r = need(IsProvince(v[5]), "target province out of range")).empty()) return r;
      // A side or slot of -1 is let through for a move without a carrier.
      return need(In(v[6], -1, kSideCount - 1) && In(v[7], -1, kSlotCount - 1), "carrier out of range");
    case 102:
      if (!(r = need(PeerWindowMode(v[0]), "window mode a peer does not set")).empty()) return r;
      if (!(r = need(PeerCamera(v[1]), "camera out of range")).empty()) return r;
      if (!(r = need(PeerObjectOrNone(v[2]), "object out of range")).empty()) return r;
      if (!(r = need(IsNation(v[3]) && IsNation(v[4]), "nation out of range")).empty()) return r;
      if (!(r = need(IsProvince(v[5]), "province out of range")).empty()) return r;
      return need(IsPhase(v[6]), "phase code out of range");
    case 103:
      if (!(r = need(IsNation(v[0]), "nation out of range")).empty()) return r;
      return need(In(v[1], 1, 3), "battle choice out of range");
    case 104:
      // Numbers of 0 or less pass as no object, and Apply skips them.
      return need(PeerObjectOrNone(v[0]) && PeerObjectOrNone(v[1]) && PeerObjectOrNone(v[2]), "object out of range");
    case 105:
      return need(PeerObjectOrNone(v[1]) && PeerObjectOrNone(v[2]) && PeerObjectOrNone(v[3]), "object out of range");
    case 106:
      if (!(r = need(IsPhase(v[0]), "phase code out of range")).empty()) return r;
      // A province of -1 is accepted here, so Apply tests the province again before it readies the
      // stacks of a battle.
      if (!(r = need(In(v[3], -1, kProvinceCount - 1), "province out of range")).empty()) return r;
      return need(In(v[4], -1, kSideCount - 1) && In(v[5], -1, kSlotCount - 1), "stack out of range");
    case 107:
      return {};
    case 108:
      // The first object is the one that gets moved, so it must be a real one; the two markers may
      // be left out.
      if (!(r = need(v[0] > 0 && RemoteObjectInRange(v[0]), "object out of range")).empty()) return r;
      return need(PeerObjectOrNone(v[1]) && PeerObjectOrNone(v[2]), "marker out of range");
    case 109:
      if (!(r = need(IsProvince(v[0]), "province out of range")).empty()) return r;
      return need(In(v[1], -1, kNationCount - 1), "holder out of range");
    case 110:
      if (!(r = need(PeerObjectOrNone(v[0]), "object out of range")).empty()) return r;
      if (!(r = need(In(v[1], -1, kUnitTypeCount - 1) && In(v[2], -1, kUnitTypeCount - 1), "unit type out of range"))
               .empty())
        return r;
      return need(IsSide(v[4]) && IsSlot(v[5]) && IsSide(v[6]) && IsSlot(v[7]), "stack out of range");
    case 111:
      if (!(r = need(PeerObjectOrNone(v[0]), "object out of range")).empty()) return r;
      return need(In(v[1], -1, kUnitTypeCount - 1) && In(v[2], -1, kUnitTypeCount - 1), "unit type out of range");
    case 112:
      // The province can depend on the current battle, not just on the call: with value 9 at 0 and
      // battleProvince at -1 the call is refused, while a value 9 of 5 names province 4 whatever
      // battle is pending. Apply works it out with the same function, so nothing may change
      // battleProvince between check and use.
      if (!(r = need(IsProvince(LossesProvince(v)), "no battle province")).empty()) return r;
      return need(IsSide(v[0]) && IsSlot(v[1]) && IsSide(v[2]) && IsSlot(v[3]), "stack out of range");
    case 113:
      if (!(r = need(In(v[0], -1, kUnitTypeCount - 1), "unit type out of range")).empty()) return r;
      if (!(r = need(IsProvince(v[1]) && IsSide(v[2]) && IsSlot(v[3]), "stack out of range")).empty()) return r;
      if (!(r = need(IsCity(v[4]), "city out of range")).empty()) return r;
      return need(In(v[6], 0, kBuildingTypeCount - 1), "building kind out of range");
    case 114:
      if (!(r = need(IsNation(v[0]), "nation out of range")).empty()) return r;
      if (!(r = need(IsProvince(v[1]), "target province out of range")).empty()) return r;
      if (!(r = need(In(v[2], -1, kSideCount - 1) && In(v[3], -1, kSlotCount - 1), "carrier out of range")).empty())
        return r;
      if (!(r = need(IsProvince(v[4]) && IsSide(v[5]) && IsSlot(v[6]), "stack out of range")).empty()) return r;
      return need(IsPhase(v[8]), "phase code out of range");
    case 115:
      if (!(r = need(IsNation(v[0]), "nation out of range")).empty()) return r;
      // Sides -1 and 0 are valid and mean that nobody joins; Apply calls JoinSide from 1 upwards.
      if (!(r = need(In(v[2], -1, 2), "side out of range")).empty()) return r;
      if (!(r = need(In(v[3], -1, kNationCount - 1), "instigator out of range")).empty()) return r;
      return need(IsPhase(v[4]), "phase code out of range");
    case 116:
      if (!(r = need(IsProvince(v[0]) && IsSide(v[1]) && IsSlot(v[2]), "stack out of range")).empty()) return r;
      if (!(r = need(IsNation(v[3]), "nation out of range")).empty()) return r;
      return need(IsPhase(v[5]), "phase code out of range");
    case 117:
      if (!(r = need(IsProvince(v[0]), "province out of range")).empty()) return r;
      if (!(r = need(IsCity(v[1]), "city out of range")).empty()) return r;
      return need(IsPhase(v[2]), "phase code out of range");
    case 118:
      // The acting nation may be -1, in which case nobody pays and the player's nation is not
      // switched to it. The target indexes SideTable and must exist.
      if (!(r = need(In(v[0], -1, kNationCount - 1), "acting nation out of range")).empty()) return r;
      if (!(r = need(IsNation(v[1]), "target nation out of range")).empty()) return r;
      if (!(r = need(In(v[4], -1, 2), "side out of range")).empty()) return r;
      if (!(r = need(IsPhase(v[5]), "phase code out of range")).empty()) return r;
      return need(std::isfinite(f[6]), "status not a number");
    case 119:
      // The acting nation must be a major one and cannot declare war on itself.
      if (!(r = need(CallIsMajor(v[0]), "acting nation out of range")).empty()) return r;
      if (!(r = need(IsNation(v[1]) && v[1] != v[0], "target nation out of range")).empty()) return r;
      if (!(r = need(In(v[3], 0, 2), "side out of range")).empty()) return r;
      return need(IsPhase(v[4]), "phase code out of range");
    case 120:
      if (!(r = need(CallIsMajor(v[0]), "nation out of range")).empty()) return r;
      if (!(r = need(In(v[1], 0, kResearchClassCount - 1), "research class out of range")).empty()) return r;
      if (!(r = need(v[4] >= 0, "picture number out of range")).empty()) return r;
      if (!(r = need(PeerWindowMode(v[6]), "window mode a peer does not set")).empty()) return r;
      return need(IsPhase(v[7]), "phase code out of range");
    case 121:
      return {};
    case 122:
      if (!(r = need(IsNation(v[0]), "nation out of range")).empty()) return r;
      if (!(r = need(IsCity(v[3]), "city out of range")).empty()) return r;
      if (!(r = need(In(v[2], -1, kSlotCount - 1), "building out of range")).empty()) return r;
      return need(IsUnitType(v[4]), "unit type out of range");
    case 123:
      return {};
    case 124:
      return need(IsPhase(v[0]), "phase code out of range");
    case 125:
      return need(IsProvince(v[0]), "province out of range");
    case 126:
      if (!(r = need(IsProvince(v[0]), "province out of range")).empty()) return r;
      return need(IsSide(v[1]), "losing side out of range");
    case 127:
      return need(In(v[0], 0, 3), "battle sub-state out of range");
    case 128:
      if (!(r = need(IsProvince(v[0]) && IsSide(v[1]) && IsSlot(v[2]), "stack out of range")).empty()) return r;
      return need(PeerObjectOrNone(v[3]), "object out of range");
    case 129:
      return need(In(v[0], -1, kSideCount - 1) && In(v[1], -1, kSlotCount - 1) && In(v[2], -1, kSideCount - 1) &&
                      In(v[3], -1, kSlotCount - 1),
                  "stack out of range");
    default:
      return {};
  }
}

// ---- Handlers ----------------------------------------------------------------

// 101, 114: the stack's move markers and count, the mover, the pause's end when
// the move cannot be made.
void ReplayMove(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target,
                int32_t carrierSide, int32_t carrierSlot, int32_t keepTarget, bool bothMarkers) {
  // The stack is made active and given its free count before the mover runs. Call 101 also marks
  // it; call 114 leaves that mark alone.
  UnitSlot& s = UnitSlotTable[province][side][slot];
  s.active = 1;
  if (bothMarkers) s.marked = 1;
  s.freeNumbers = count;
  // In a battle phase the host moves a stack only when its own readiness test
  // passed: a withdrawal from the running battle carries the host's withdrawal
  // mark, which its battle steps set and no record brings. The replay stands
  // in for that mark while the mover tests it and leaves the client's as it was.
  uint8_t& withdrawal = OrderExecutionState.withdrawalPending;
  const uint8_t withdrawalBefore = withdrawal;
  // Only call 101 in phases 51 to 53 borrows the mark. In other phases the mover sees the client's
  // own value.
  if (bothMarkers && PhaseCode >= 51 && PhaseCode <= 53) withdrawal = 1;
  int32_t moved = 0;
  if (RemoteHooks().moveStackAlongPath)
    moved = RemoteHooks().moveStackAlongPath(nation, province, side, slot, count, target, carrierSide, carrierSlot, 0,
                                             keepTarget);
  // Put back directly after the mover, whether or not it moved anything, so the borrowed mark
  // never outlives the call.
  withdrawal = withdrawalBefore;
  // Dispatch has set a pause that lasts until it is cleared. With no units on their way, or no
  // mover hook at all, nothing further would clear it and the reader would stand still up to its
  // ceiling, so it ends here.
  if (moved == 0) EndPause();
}

// Files one answer and starts the battle once both sides are ready. A side without a human player
// is ready at once: if a human attacks a computer nation, the single answer 2 starts the battle
// with 2. With two humans the first answer only waits and the pause stays on; the answer that
// arrives last is the one handed to startPendingBattle. A nation that is not the attacking one is
// filed as the defending one.
void BattleChoice(int32_t nation, int32_t choice) {
  OrderExecutionRecord& e = OrderExecutionState;
  (nation == e.attackerNation ? e.attackerChoice : e.defenderChoice) = choice;
  const bool attackerReady = e.attackerChoice > 0 || !Human(e.attackerNation);
  const bool defenderReady = e.defenderChoice > 0 || !Human(e.defenderNation);
  if (!attackerReady || !defenderReady) return;
  if (RemoteHooks().startPendingBattle) RemoteHooks().startPendingBattle(choice);
  EndPause();
}

void PoliticsStatus(const int32_t* v, const float* f) {
  const int32_t acting = v[0], target = v[1], side = v[4];
  SetPoliticsEvent(acting, target, v[2], f[3], side, 1);
  SetPhase(v[5]);
  // The call carries the resulting status, not a change to it, so it replaces the client's value.
  SideTable[target].status = f[6];
  if (IsNation(acting)) PlayerNation = acting;
  Pay(acting, v[2]);
  const float status = SideTable[target].status;
  // Below 100 in both directions only the status and the payment change: 99.5 returns here, while
  // 100 or -100 goes on to the joining, the camera and the report.
  if (status < 100.0f && status > -100.0f) return;
  Ally(acting, target, 1);
  LookAtCity(JoinSide(target, side, -1));
  LoadReportPicture(PoliticsPicture(acting, target));
  WindowMode = kPoliticsReportMode;
  StopMapInput();
  // Overrides the acting nation set above, so after a joining the target is the nation on view.
  PlayerNation = target;
}

// A declaration of war. The target leans to the other side than the acting
// nation: an Axis member's target stands at +100 (Allies), any other's at -100.
void DeclarationOfWar(const int32_t* v) {
  const int32_t acting = v[0], target = v[1], side = v[3];
  SetPoliticsEvent(acting, target, v[2], 0.0f, side, 2);
  SetPhase(v[4]);
  PlayerNation = acting;
  Pay(acting, v[2]);
  // The membership of the acting nation decides both the target's status and the side it joins:
  // for an acting member of side 1 the target gets +100 and joins 2, for anyone else it gets -100
  // and joins 1.
  const bool axis = SideTable[acting].member == 1;
  SideTable[target].status = axis ? 100.0f : -100.0f;
  const int32_t joining = axis ? 2 : 1;
  Ally(acting, target, 2);
  // A target that already belongs to the opposite side is not joined a second time, and the camera
  // then stays put.
  if (SideTable[target].member != joining) LookAtCity(JoinSide(target, side, acting));
  LoadReportPicture(PoliticsPicture(acting, target));
  PlayWarSpeech(acting);
  WindowMode = kPoliticsReportMode;
  StopMapInput();
}

// The report fields and the window are filled first, then the class advances and the nation pays,
// so the stored progress changes even when no window is shown.
void Research(const int32_t* v) {
  SelectionStateRecord& sel = SelectionState;
  sel.reportValueD = v[1];
  sel.reportValueA = v[2];
  sel.reportValueB = v[3];
  sel.dialogUnitType = v[5];
  ReportIndex = v[4];
  WindowMode = v[6];
  SetPhase(v[7]);
  ResearchClassRecord& c = ResearchClassTable[v[0]][v[1]];
  c.progress = Saturate(int64_t{c.progress} + v[2]);
  // A level is gained only above 12, and the surplus is kept: 10 plus 5 gives 15, so the level
  // rises by 1 and 3 remains, while exactly 12 stays at 12. One call raises the level by at most
  // 1.
  if (c.progress > 12) {
    c.level = Saturate(int64_t{c.level} + 1);
    c.progress -= 12;
  }
  Pay(v[0], v[3]);
  // Mode 0 means that no report opens, so map input and the player's nation are left as they were.
  if (WindowMode > 0) {
    StopMapInput();
    PlayerNation = v[0];
  }
}

// Runs after CheckRemoteCall has accepted the values. v holds them cut to integers and f as sent,
// for positions, scales and status. The rules are reached through hooks that may be unset: the
// state written here directly changes even then, and the step behind the missing hook is left out.
void Apply(int32_t type, const int32_t* v, const float* f) {
  RemoteCallHooks& h = RemoteHooks();
  OrderExecutionRecord& e = OrderExecutionState;
  switch (type) {
    case 101:
      // Set before the mover runs. Call 101 passes its ninth value this way, whereas call 114
      // hands its tenth value to the mover as an argument.
      SelectionState.moveKeepsTarget = v[8] == 1 ? 1 : 0;
      ReplayMove(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], 0, true);
      break;
    case 102:
      e.attackerNation = v[3];
      e.defenderNation = v[4];
      e.battleProvince = v[5];
      SetPhase(v[6]);
      // Answers count from 1 upwards, so -1 makes both sides undecided again; an answer left from
      // the previous battle would otherwise start this one too early.
      e.attackerChoice = e.defenderChoice = -1;
      WindowMode = v[0];
      StopMapInput();
      for (int32_t image : {100, 101})
        if (ImageExists(image) == 1) DeleteImage(image);
      if (v[2] > 0 && h.viewObjectForPhase) h.viewObjectForPhase(v[1], v[2]);
      // An animationState of 2 holds a client's reader, so the leftover state is cleared along
      // with the shot animation.
      SelectionState.animationState = 0;
      if (h.setShotAnimation) h.setShotAnimation(0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
    case 103:
      BattleChoice(v[0], v[1]);
      break;
    case 104:
      // An object may already be gone on this machine, so each one is looked up before it is
      // hidden.
      for (int i = 0; i < 3; ++i)
        if (v[i] > 0 && ObjectExist(v[i]) == 1) HideObject(v[i]);
      break;
    case 105:
      if (h.setShotAnimation) h.setShotAnimation(v[0], v[1], v[2], v[3], f[4], f[5], f[6], f[7]);
      SharedScratch.scale[2] = f[7];
      break;
    case 106:
      // Writes the phase without the title rebuild that SetPhase would cause.
      PhaseCode = v[0];
      e.BattleSubState = v[1];
      e.battleProvince = v[3];
      e.targetSide = v[4];
      e.targetSlot = v[5];
      // A battle the host has begun: the shots that follow land on stacks set
      // up as the host's are. Inside a first-person battle the map's stacks
      // stay as that battle's own set-up left them.
      if (v[1] == kBattleRunning && IsProvince(v[3]) && GameState != 3 && h.readyBattleStacks)
        h.readyBattleStacks(v[3]);
      break;
    case 107:
      break;
    case 108:
      // The markers are placed relative to this object, so without it the whole step is dropped
      // and the message reads on.
      if (ObjectExist(v[0]) != 1) break;
      PositionObject(v[0], f[3], f[4], f[5]);
      for (int32_t marker : {v[1], v[2]})
        if (marker > 0 && ObjectExist(marker) == 1 && h.placeMarkerOnObject) h.placeMarkerOnObject(v[0], marker, 0, 1);
      break;
    case 109:
      if (h.changeProvinceOwner) h.changeProvinceOwner(v[0], v[1], 1);
      break;
    case 110:
      // The firing and the target stack stay recorded after the effect; call 127 sets all four
      // fields back to -1.
      e.firingSide = v[4];
      e.firingSlot = v[5];
      e.targetSide = v[6];
      e.targetSlot = v[7];
      if (h.playFireEffect) h.playFireEffect(v[0], v[1], v[2], v[3]);
      break;
    case 111:
      if (h.playHitEffect) h.playHitEffect(v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    case 112: {
      const int32_t province = LossesProvince(v);
      int32_t leftOver = v[7];
      // A negative eighth value also asks for the camera: with -1 the view turns to the marker of
      // the stack in values 3 and 4, and the losses are then applied with 0 left over.
      if (leftOver < 0) {
        const int32_t marker = UnitSlotTable[province][v[2]][v[3]].markerObject;
        if (marker > 0 && h.viewObjectForPhase) h.viewObjectForPhase(MapCameraId, marker);
        leftOver = 0;
      }
      if (h.applyBattleLosses) h.applyBattleLosses(province, v[0], v[1], v[2], v[3], v[4], v[5], v[6], leftOver);
      break;
    }
    case 113:
      if (h.strikeCityBuilding) h.strikeCityBuilding(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      break;
    case 114:
      SetPhase(v[8]);
      // The values stand in another order than in call 101: the target is the second, the stack
      // the fifth to seventh and the count the eighth. The phase is set first because ReplayMove
      // reads PhaseCode.
      ReplayMove(v[0], v[4], v[5], v[6], v[7], v[1], v[2], v[3], v[9] == 1 ? 1 : 0, false);
      break;
    case 115:
      SideTable[v[0]].tendency = v[1];
      SetPhase(v[4]);
      // With side -1 or 0 only the tendency and the phase change. The city returned by a joining
      // is not used here, so the camera stays.
      if (v[2] >= 1) JoinSide(v[0], v[2], v[3]);
      if (Human(PlayerNation)) {
        WindowMode = kPoliticsReportMode;
        StopMapInput();
        SetPoliticsEvent(-1, v[0], 0, 0.0f, v[2], 1);
        if (h.formatPoliticsEventText) h.formatPoliticsEventText();
      }
      break;
    case 116: {
      SetPhase(v[5]);
      // The holder is read and the decision to show the report is made before transferUnits runs,
      // so they go by the state before the transfer. Only a human TurnNation that receives the
      // units or holds the province sees the report.
      const int32_t holder = ProvinceTable[v[0]].control;
      const bool shown = Human(TurnNation) && (TurnNation == v[3] || TurnNation == holder);
      if (shown) LoadReportPicture("\\menues\\infobox\\Politics\\UnitTransfer.JPG");
      if (h.transferUnits) h.transferUnits(v[0], v[1], v[2], v[3], v[4], 0);
      if (shown) {
        WindowMode = kPoliticsReportMode;
        StopMapInput();
        SelectionState.selectedNation = v[3];
        PlayerNation = v[3];
      }
      break;
    }
    case 117: {
      SetPhase(v[2]);
      // Decided before transferProvince, since the test asks who controls the city and the
      // province now. The transfer itself runs whether or not the report is shown.
      const bool shown = Human(TurnNation) && (CityTable[v[1]].control == TurnNation ||
                                                ProvinceTable[v[0]].control == TurnNation);
      if (shown) LoadReportPicture("\\menues\\infobox\\Politics\\ProvinceTransfer.JPG");
      if (h.transferProvince) h.transferProvince(v[1], 0);
      if (shown) {
        WindowMode = kPoliticsReportMode;
        StopMapInput();
      }
      break;
    }
    case 118:
      PoliticsStatus(v, f);
      break;
    case 119:
      DeclarationOfWar(v);
      break;
    case 120:
      Research(v);
      break;
    case 121:
      if (h.advanceProductionQueue) h.advanceProductionQueue();
      break;
    case 122:
      if (h.buyUnits) h.buyUnits(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
      break;
    case 123:
      WindowMode = 0;
      if (h.payMaintenance) {
        // The hook replaces the plain payment, so maintenance is paid once and not by both.
        h.payMaintenance();
      } else {
        PayMaintenance();
      }
      // Makes the reader stop right behind this record and keep its position in the message. Later
      // calls of ReadNetRecords return at once while the flag is set, unless they come from the
      // month end's wait.
      NetSyncState.stopReading = 1;
      break;
    case 124:
      PhaseCode = v[0];
      if (h.beginOrderExecution) h.beginOrderExecution();
      break;
    case 125:
      if (h.cleanUpBattleProvince) h.cleanUpBattleProvince(v[0]);
      break;
    case 126:
      e.battleProvince = v[0];
      e.battleResult = v[1];
      // The first-person battle is left while GameState is still 3, then the battle is concluded,
      // and only then is the state set to 1. Setting it earlier would make this test fail and skip
      // the leaving.
      if (GameState == 3 && h.leaveFirstPersonBattle) h.leaveFirstPersonBattle();
      if (h.concludeBattle) h.concludeBattle(static_cast<float>(v[0]), static_cast<float>(v[1]));
      GameState = 1;
      break;
    case 127:
      e.BattleSubState = v[0];
      e.battleResult = v[1];
      e.battleRound = v[2];
      // A new sub-state starts with no stack firing or aimed at, so the stacks of the last shot do
      // not carry over.
      e.firingSide = e.firingSlot = e.targetSide = e.targetSlot = -1;
      break;
    case 128: {
      if (h.setShotAnimationObject) h.setShotAnimationObject(v[3], v[4] == 1 ? 1 : 0);
      // Only the stack's place and the animated object come from the call. Everything else is
      // taken from this machine's own slot, so the slot has to be up to date when the call
      // arrives.
      const UnitSlot& s = UnitSlotTable[v[0]][v[1]][v[2]];
      if (h.fitUnitObjectOnMap)
        h.fitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, v[0],
                             0, s.carriedBy);
      break;
    }
    case 129:
      // The uncut floats go to the hook; the range check looked at their integer parts.
      if (h.setBattleTurn) h.setBattleTurn(f[0], f[1], f[2], f[3]);
      break;
    default:
      break;
  }
}

// Reports a refused call, ends the message it came in and drops its sender
// (a client leaves the game, a host is left) once the reader has returned.
void RefuseCall(const NetSender& sender, int32_t type, const std::string& reason, bool fromReader) {
  // Goes through the shared count, so the line is written only while the sender's budget lasts and
  // the refusal adds to the limit for one message.
  ReportRefusedRecord(DescribeCaller(sender), sender.row, "type " + std::to_string(type), reason);
  // Deleting the block is how the refusal reaches the walker: WalkMessageRecords finds the block
  // gone after the call and ends the message. Values that did not come from the read block must
  // leave it alone, as it may hold another message.
  if (fromReader && MemblockExists(kReadBlock) == 1) DeleteMemblock(kReadBlock);
  const std::string why = "record type " + std::to_string(type) + ": " + reason;
  if (sender.role == SenderRole::Client && sender.row >= 0) {
    // The row and the reason are copied into the step because it may run after the reader has
    // finished, when the sender reference can already describe someone else. Outside the reader
    // the step runs at once.
    const int32_t row = sender.row;
    RunAfterReading([row, why] {
      if (Hooks().dropPeer) {
        Hooks().dropPeer(row, why);
      } else {
        DropLostPlayer(row, why);
      }
    });
  } else if (sender.role == SenderRole::Host) {
    RunAfterReading([why] {
      if (Hooks().leaveHost) {
        Hooks().leaveHost(why);
      } else {
        LeaveLostGame(why);
      }
    });
  }
}

// Returns false only for a refused call. A type outside the remote calls and a late battle-box
// answer both return true without changing anything, so the message carries on.
bool Dispatch(int32_t type, const float values[kRemoteValueCount], const NetSender& sender, bool fromReader) {
  if (type < kFirstRemoteCall || type > kLastRemoteCall) return true;
  const std::string reason = CheckRemoteCall(type, values, sender);
  if (!reason.empty()) {
    RefuseCall(sender, type, reason, fromReader);
    return false;
  }
  // A battle-box answer that comes when no box is open (a late copy) does nothing.
  if (type == 103 && !BattleBoxOpen()) return true;
  int32_t v[kRemoteValueCount];
  // The conversion is defined because the check above has already turned away values that are not
  // finite or do not fit.
  for (int i = 0; i < kRemoteValueCount; ++i) v[i] = static_cast<int32_t>(values[i]);
  switch (type) {
    // These calls wait for something of open length, the end of a move or the answers to a battle
    // box. The pause is set before Apply because ReplayMove and BattleChoice may end it again at
    // once; set afterwards, it would undo that and hold the reader up to its ceiling.
    case 101: case 103: case 114:
      SelectionState.replayBusy = 1;
      RemoteStepPauseStart = -1;
      break;
    // These steps get a timed pause so that a client can see them before the next record is read:
    // with a start of 10000 and a SideSwitchPause of 1500 the reader goes on at 11500, or later if
    // animationState is still 2. Types in neither list set no pause.
    case 102: case 110: case 111: case 112: case 113: case 116: case 117: case 118: case 119: case 120:
      SelectionState.replayBusy = 1;
      RemoteStepPauseStart = TimerMilliseconds();
      break;
    default:
      break;
  }
  Apply(type, v, values);
  return true;
}

}  // namespace

// One set of hooks for the whole program, created at the first call. Hooks are empty until
// somebody fills them, which is why the handlers test each one before use.
RemoteCallHooks& RemoteHooks() {
  static RemoteCallHooks hooks;
  return hooks;
}

// The upper end is the counter or the number before the free range, whichever is greater, and a
// terrain start above 0 cuts it off. With units from 1000, counter 1500, free 2001 and terrain
// 1800, the numbers 1000 to 1799 pass. Numbers below 1 never do.
bool RemoteObjectInRange(int32_t object) {
  const int32_t first = std::max(ObjectNumberRanges[kRangeUnits], 1);
  const int32_t last = std::max(ObjectNumberRanges[kRangeCounter], ObjectNumberRanges[kRangeFree] - 1);
  const int32_t terrain = ObjectNumberRanges[kRangeTerrain];
  if (object < first || object > last) return false;
  return terrain <= 0 || object < terrain;
}

// Changes nothing and returns the reason, empty when the call may run. The floats are tested
// before they are cut to integers, and the sender is judged before the ranges, so a client's
// forbidden call is refused for its type whatever its values are.
std::string CheckRemoteCall(int32_t type, const float values[kRemoteValueCount], const NetSender& sender) {
  // Types outside the remote calls are not judged here; Dispatch ignores them in the same way.
  if (type < kFirstRemoteCall || type > kLastRemoteCall) return {};
  if (sender.role == SenderRole::Unknown) return "sender has no player slot";
  for (int i = 0; i < kRemoteValueCount; ++i)
    if (!CallIntegerFloat(values[i])) return "value not a number or out of range";
  int32_t v[kRemoteValueCount];
  for (int i = 0; i < kRemoteValueCount; ++i) v[i] = static_cast<int32_t>(values[i]);
  if (sender.role == SenderRole::Client) {
    if (type != 103) return "only the host sends remote call " + std::to_string(type);
    // The sender's row is its nation number, so the first value must equal it.
    if (v[0] != sender.row) return "a client answers a battle box only for its own nation";
  }
  std::string reason = CheckValues(type, v, values);
  if (!reason.empty()) return reason;
  // Compared only while the box is open. After that the two nations may belong to another battle,
  // and a late answer should be ignored by Dispatch rather than cost the client its place.
  if (type == 103 && sender.role == SenderRole::Client && BattleBoxOpen() &&
      v[0] != OrderExecutionState.attackerNation && v[0] != OrderExecutionState.defenderNation)
    return "the nation takes no part in the pending battle";
  return {};
}

// For values that did not come out of the read block: check, pause and effects are the same, but a
// refusal leaves that block in place. The result is false only for a refusal.
bool DispatchRemoteValues(int32_t type, const float values[kRemoteValueCount], const NetSender& sender) {
  return Dispatch(type, values, sender, false);
}

void DispatchRemoteCall(int32_t block, int32_t position) {
  // A position whose long record would run past the block is passed over silently, without a
  // refusal and without dropping anyone.
  if (MemblockExists(block) != 1 || position < 0 || position + kLongRecord > MemblockSize(block)) return;
  const int32_t type = MemblockWord(block, position + 1);
  float values[kRemoteValueCount];
  // The type word stands at offset 1 and the ten floats follow from offset 3, four bytes each,
  // which matches the layout in TakeRecordApart.
  for (int i = 0; i < kRemoteValueCount; ++i) values[i] = MemblockFloat(block, position + 3 + 4 * i);
  // The sender is the one of the message being walked, so this relies on WalkNetMessage having set
  // it. Only a record from the read block may end that message when it is refused.
  Dispatch(type, values, CurrentNetSender(), block == kReadBlock);
}

// Lets the host send the state around a move for the two move calls; other types, other machines
// and a missing value array do nothing.
void SendTargetsBeforeMove(int32_t type, const float* values) {
  if (!NetworkGame || !NetworkHost || values == nullptr) return;
  if (type != kRemoteBattleMove && type != kRemotePhaseMove) return;
  int32_t v[kRemoteValueCount];
  for (int32_t i = 0; i < kRemoteValueCount; ++i) {
    // One value that is not finite or lies beyond a thousand million ends the function before
    // anything is sent, and it keeps the conversion below within 32 bits.
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1.0e9f) return;
    v[i] = static_cast<int32_t>(values[i]);
  }
  // The places as the handlers read them (see Apply). The units stop in the
  // province the mover placed them in, which lies short of the order's
  // target when their path is longer than they can go in one move.
  const SelectionStateRecord& sel = SelectionState;
  const int32_t ordered = type == kRemoteBattleMove ? v[5] : v[1];
  // While a move is running and has a province, that province replaces the ordered one: if the
  // order names province 40 but the units stop in 37, the targets go out for 37. Otherwise the
  // ordered province is used.
  const int32_t target = sel.animationState == 1 && sel.dialogProvince >= 0 ? sel.dialogProvince : ordered;
  if (type == kRemoteBattleMove) {
    SendMoveTargets(v[1], v[2], v[3], target);
  } else {
    SendMoveTargets(v[4], v[5], v[6], target);
  }
}

// Packs the call as a record for the addressee and does not apply it on this machine. The array
// reference makes the compiler insist on exactly kRemoteValueCount values.
void QueueGameAction(int32_t addressee, int32_t type, const float (&values)[kRemoteValueCount]) {
  if (!NetworkGame) return;
  // Outside this range the receiver's table would read the number as another kind of record with
  // another layout, so it is reported and dropped here.
  if (type < kTypeFirstRemoteCall || type > kTypeLastRemoteCall) {
    platform::ReportDataError("network", TurnNation, "type " + std::to_string(type),
                              "a remote call of a type outside 101-999 is not sent");
    return;
  }
  PackNetRecord(addressee, type, 0, 0, 0, 0, 0, 0.0f, "", -1, -1, values);
}

}  // namespace game::net
