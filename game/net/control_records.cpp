// The control records' collection and actions, readiness, and leaving a
// network game.
#include "game/net/control_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/net.h"
#include "engine/commands/sprite.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::net {

using namespace game::data;

namespace {

// Collects incoming control records into runs, checks who sent them and carries out each finished
// run on the game state, and sends such runs out. ApplyControlRecord looks up the type's rule,
// gathers values and text in one shared collection and, at the run's last field, passes a copy to
// Act, which checks ranges before it changes tables or calls a hook. The hooks are optional: a
// missing one is skipped or replaced by an engine call. Jobs that would disturb the reader, such
// as leaving the game, are put off with RunAfterReading. SendControlValues numbers its fields by
// the same rules, so both directions must change together.
constexpr int32_t kFrontEndMainMenu = 1;
constexpr int32_t kBoxServerEnded = 2;
constexpr int32_t kBoxNotAllReady = 3;
constexpr int32_t kInfoBoxWindow = 0;
constexpr int32_t kOwnSpawnImage = 100;
constexpr int32_t kBattleStartPicture = 89;
constexpr int32_t kObjectNumberLimit = 22000000;
constexpr int32_t kHeightMapRun = 1;  // 1001's height-map flag: the height map comes as an image message

// Who may send a control type: the host alone, or a client too for its own
// nation (1007, 1009, 1016) or for a combatant it owns (1013, checked by the reader).
enum class ControlSender : uint8_t { HostOnly, OwnNation, OwnCombatant };

struct ControlRule {
  // Compared with the field number, not with a count of records: a run acts at the first record
  // whose field is at least this. 0 marks a type that is ignored in both directions.
  int32_t runLength;   // records of a run; 1 for the single types
  bool single;         // acts at every record, whatever its field
  int32_t openField;   // the field of the record that opens a run
  ControlSender sender;
};

// The one place that describes how a type is framed. A battle module, for example, has length 7:
// fields 1 to 6 carry values, field 7 carries the picture's path and sets off the action. Changing
// a length here changes what both the sender and the receiver expect.
ControlRule RuleOf(int32_t type) {
  switch (type) {
    case kControlObjectsPlaced: return {1, true, 1, ControlSender::HostOnly};
    case kControlBattleModule: return {7, false, 1, ControlSender::HostOnly};
    case kControlBattleItem: return {13, false, 1, ControlSender::HostOnly};
    case kControlSpawnCombatant: return {10, false, 1, ControlSender::HostOnly};
    case kControlStartExecution: return {1, false, 1, ControlSender::HostOnly};
    case kControlBattleEnded: return {1, false, 1, ControlSender::HostOnly};
    case kControlStartBattle: return {1, false, 1, ControlSender::HostOnly};
    case kControlGameSaved: return {2, false, 1, ControlSender::OwnNation};
    case kControlServerEnded: return {1, true, 1, ControlSender::HostOnly};
    case kControlNationReady: return {1, true, 1, ControlSender::OwnNation};
    case kControlBattleStarts: return {1, true, 1, ControlSender::HostOnly};
    case kControlCombatantOwner: return {1, true, 1, ControlSender::HostOnly};
    case kControlBuildBattlefield: return {1, true, 1, ControlSender::HostOnly};
    case kControlCombatantDied: return {1, true, 1, ControlSender::OwnCombatant};
    // Four values: the fourth record acts (the target object is the fourth value).
    case kControlCombatantDamage: return {4, false, 1, ControlSender::HostOnly};
    // The capture step sends the point with field 0 and the owner with field 1.
    case kControlCapturePoint: return {1, false, 0, ControlSender::HostOnly};
    case kControlOrdersFinished: return {1, false, 1, ControlSender::OwnNation};
    case kControlGameOver: return {1, false, 1, ControlSender::HostOnly};
    case kControlPlayerLost: return {1, false, 1, ControlSender::HostOnly};
    default: return {0, true, 1, ControlSender::HostOnly};
  }
}

// The run under way. It counts as empty when both counts are 0; type, sender and values may then
// still hold the previous run's data, which the first record of the next run overwrites.
struct Collection {
  int32_t type = 0;
  // -2 matches no table row and also differs from -1.
  int32_t sender = -2;
  float values[kControlValueLimit] = {};
  int32_t valueCount = 0;
  int32_t textCount = 0;
  std::string text;
};

struct ControlState {
  Collection run;
  // The save repeat guard.
  int32_t saveClock = 0;
  // With saveNation and saveCounter this identifies the last save carried out, so that repeated
  // copies of one record save once.
  int32_t saveNation = -1;
  int32_t saveCounter = 0;
  bool saveSeen = false;
  // The month (year x 12 + month + 1; 0 none) of the last client's save the host applied.
  int32_t clientSaveMonth = 0;
};
// Built at the first call, so it does not depend on the order in which static objects are
// initialised.
ControlState& C() {
  static ControlState state;
  return state;
}

ControlHooks& ControlHookRecord() {
  static ControlHooks hooks;
  return hooks;
}

void Report(int32_t type, int32_t senderRow, const std::string& text) {
  ReportRefusedRecord("network control", senderRow, "type " + std::to_string(type), text);
}

// Only the counts are reset, which is enough to mark the collection empty. Type and sender stay
// readable until the next run begins.
void Forget() {
  Collection& r = C().run;
  r.valueCount = 0;
  r.textCount = 0;
}

// A client that sent what it may not send leaves the game once the reader is done.
void DropSender(int32_t type, int32_t senderRow, const std::string& reason) {
  Report(type, senderRow, reason + ": the record is refused");
  // Only the host drops anyone, and not its own row. In the other cases the refused record is just
  // reported.
  if (!NetworkHost || senderRow < 0 || senderRow >= kPlayerSlotCount || senderRow == TurnNation) return;
  const std::string why = "control " + std::to_string(type) + ": " + reason;
  // The reason is captured by value because the job runs after this function's strings are gone.
  RunAfterReading([senderRow, why] {
    if (Hooks().dropPeer) {
      Hooks().dropPeer(senderRow, why);
    } else {
      DropLostPlayer(senderRow, why);
    }
  });
}

bool ControlIsMajor(int32_t v) { return v >= 0 && v < kMajorCount; }
bool IsCombatant(int32_t v) { return v >= 0 && v <= kLastCombatantIndex; }
// Tests that the float is finite and fits an int32_t, which makes the cast defined. A fraction
// passes too: 2.5 gives true, so callers that need a whole number also compare with std::trunc.
bool Whole(float v) { return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f; }
// Cuts fractions off towards zero, 2.7 becoming 2. NaN, infinity and values outside the range
// become 0, which can be a valid row, so the range checks that follow do not catch them.
int32_t Int(float v) { return Whole(v) ? static_cast<int32_t>(v) : 0; }

// TurnNation may lie outside the major nations. Then there is no own row and the platform id
// counts as 0.
PlayerSlotRecord* ControlOwnRow() { return ControlIsMajor(TurnNation) ? &PlayerSlotTable[TurnNation] : nullptr; }
int32_t OwnPlatformId() { return ControlOwnRow() ? ControlOwnRow()->platformId : 0; }

// On a client the host's records carry its own row (platform id 1) or none.
bool SentByHost(int32_t senderRow) {
  if (NetworkHost) return false;
  return senderRow < 0 || senderRow >= kPlayerSlotCount || PlayerSlotTable[senderRow].platformId == 1;
}

// With a hook set, the check whether the image exists is left to the hook.
void DeleteImageIfThere(int32_t image) {
  if (ControlHookRecord().deleteImage) {
    ControlHookRecord().deleteImage(image);
  } else if (ImageExists(image)) {
    DeleteImage(image);
  }
}

void ControlRenderFrame() {
  if (ControlHookRecord().renderFrame) {
    ControlHookRecord().renderFrame();
  } else {
    Sync();
  }
}

// A run of the host within a guaranteed sending run (the relays).
template <typename Queue>
void InSendingRun(Queue&& queue) {
  NetSyncStateRecord& s = NetSyncState;
  // The earlier value is put back at the end, so a relay queued inside a longer sending run does
  // not close that run.
  const uint8_t run = s.sendingRun;
  s.guaranteedSend = 1;
  s.sendingRun = 1;
  queue();
  s.sendingRun = run;
}

// Values in order: slot, height-map flag, two 0/1 switches, quarter for the turn (0 to 3), height
// scale in percent; the text is the picture's path.
void ApplyBattleModule(const Collection& r, int32_t senderRow) {
  const int32_t slot = Int(r.values[0]);
  if (slot < 0 || slot >= kBattleModuleSlots) return Report(r.type, senderRow, "module slot out of range");
  // The scale is sent in percent: 150 becomes 1.5. It is set before the height-map test because it
  // applies whichever way the height map arrives.
  const float scale = r.values[5] / 100.0f;
  if (ControlHookRecord().setBattleHeightScale) ControlHookRecord().setBattleHeightScale(slot, scale);
  if (Int(r.values[1]) == kHeightMapRun) return;  // the height map arrives as an image message
  // The path comes over the network, so it must stay relative to the game's folders before it
  // reaches the code that loads the picture.
  if (r.textCount == 0 || !platform::fs::IsSafeRelativePath(r.text))
    return Report(r.type, senderRow, "module picture outside the game's folders");
  const int32_t turn = Int(r.values[4]);
  if (turn < 0 || turn > 3) return Report(r.type, senderRow, "turn out of range");
  if (ControlHookRecord().composeBattleBitmaps)
    ControlHookRecord().composeBattleBitmaps(r.text.c_str(), slot, 0, Int(r.values[2]) == 1 ? 1 : 0,
                                      Int(r.values[3]) == 1 ? 1 : 0, turn);
}

// Values in order: model, object number, slot, then three each for position, angles and scale; the
// text is handed on to the new scene object.
void ApplyBattleItem(const Collection& r, int32_t senderRow) {
  const int32_t model = Int(r.values[0]);
  int32_t object = Int(r.values[1]);
  const int32_t slot = Int(r.values[2]);
  if (model < 0 || model >= kModelCount) return Report(r.type, senderRow, "model row out of range");
  if (object <= 0 || object >= kObjectNumberLimit) return Report(r.type, senderRow, "object number out of range");
  if (slot < 0 || slot > kBattleModuleSlots) return Report(r.type, senderRow, "module slot out of range");
  // std::isfinite has to be tested as well, since a comparison with NaN is false and NaN would
  // slip past the 1.0e7 limit.
  for (int i = 3; i < 12; ++i)
    if (!std::isfinite(r.values[i]) || std::fabs(r.values[i]) > 1.0e7f)
      return Report(r.type, senderRow, "position, angle or scale not a number or out of range");
  ControlHooks& h = ControlHookRecord();
  // A number already in use here is replaced by a free one from the same side of the kRangeFree
  // boundary. Without the matching hook the number becomes 0 and the item is refused before its
  // model is loaded.
  if (h.objectExists && h.objectExists(object)) {
    if (object >= ObjectNumberRanges[kRangeFree]) {
      object = h.findFreeBattleObjectNumber ? h.findFreeBattleObjectNumber("item") : 0;
    } else {
      object = h.nextFreeUnitObjectNumber ? h.nextFreeUnitObjectNumber() : 0;
    }
    if (object <= 0) return Report(r.type, senderRow, "no free object number");
  }
  if (h.loadModel) h.loadModel(model);
  const float position[3] = {r.values[3], r.values[4], r.values[5]};
  const float angles[3] = {r.values[6], r.values[7], r.values[8]};
  const float scale[3] = {r.values[9], r.values[10], r.values[11]};
  if (h.createSceneObject) h.createSceneObject(model, object, slot, position, angles, scale, r.text.c_str());
}

// Seven row numbers followed by three reals that are passed on as they come. aimAt and spawn may
// be -1; the other numbers must name an existing row.
void ApplySpawn(const Collection& r, int32_t senderRow) {
  const int32_t nation = Int(r.values[0]), province = Int(r.values[1]), side = Int(r.values[2]),
                slot = Int(r.values[3]), aimAt = Int(r.values[4]), index = Int(r.values[5]),
                spawn = Int(r.values[6]);
  if (nation < 0 || nation >= kNationCount || province < 0 || province >= kProvinceCount || side < 0 ||
      side >= kSideCount || slot < 0 || slot >= kSlotCount || !IsCombatant(index) ||
      (aimAt != -1 && !IsCombatant(aimAt)) || spawn < -1 || spawn >= kBattleCapturePoints)
    return Report(r.type, senderRow, "spawn names a row out of range");
  const auto& owner = Hooks().combatantOwner;
  const int32_t id = owner ? owner(index) : -1;
  // The test id > 0 matters: without an own row OwnPlatformId is 0, and a combatant whose owner id
  // is 0 would otherwise count as this machine's.
  const int32_t own = id > 0 && id == OwnPlatformId() ? 1 : 0;
  ControlHooks& h = ControlHookRecord();
  if (h.spawnCombatant)
    h.spawnCombatant(nation, province, side, slot, own, aimAt, index, spawn, r.values[7], r.values[8], r.values[9]);
  if (h.setRemoteUpdate) h.setRemoteUpdate(index);
  if (own) DeleteImageIfThere(kOwnSpawnImage);
}

// Runs on the host for a client's save and on clients for the host's relay. The order of checks
// matters: sender, repeat, own save, then the host's counter and month tests. A repeat therefore
// ends quietly and is not reported as a second save in the month.
void ApplySave(const Collection& r, int32_t senderRow) {
  const int32_t nation = Int(r.values[0]);
  const int32_t counter = Int(r.values[1]);
  if (!ControlIsMajor(nation)) return Report(r.type, senderRow, "nation out of range");
  if (NetworkHost && nation != senderRow) return DropSender(r.type, senderRow, "a client speaks only for its own nation");
  // A client accepts any nation's save from the host, because the host relays the saves of others
  // under their nation.
  if (!NetworkHost && !SentByHost(senderRow) && nation != senderRow)
    return Report(r.type, senderRow, "a client speaks only for its own nation");
  ControlState& c = C();
  const int32_t now = TimerMilliseconds();
  if (c.saveSeen && c.saveNation == nation && c.saveCounter == counter && now - c.saveClock < kSaveRepeatWindow) {
    // Each repeat restarts the window, so a steady stream of copies stays suppressed for as long
    // as the gaps are shorter than kSaveRepeatWindow.
    c.saveClock = now;
    return;
  }
  // The host relays to everyone, so the client that saved gets its own record back and must not
  // save again.
  if (nation == TurnNation) return;
  if (NetworkHost) {
    // Every machine saves with the same counter: a client's save names the
    // counter before it, which is this machine's. A client saves at most once
    // a month, so that it cannot keep the host and the others saving.
    if (counter != SaveCounter)
      return Report(r.type, senderRow,
                    "save counter " + std::to_string(counter) + " is not the next save's (" +
                        std::to_string(SaveCounter) + "): not saved");
    // Year 1940 with TurnMonth 4 gives 1940 x 12 + 4 + 1 = 23285. The added 1 keeps the result
    // above 0, which stands for no save yet. One value serves all clients together: after one
    // client's save, another client's in the same month is refused too.
    const int32_t month = TurnYear * 12 + TurnMonth + 1;
    if (c.clientSaveMonth == month) return Report(r.type, senderRow, "a second save in one month: not saved");
    c.clientSaveMonth = month;
    InSendingRun([&] {
      SendNetRecord(0, kControlGameSaved, 0, 0, 0, 1, nation, 0.0f, "");
      SendNetRecord(0, kControlGameSaved, 0, 0, 0, 2, counter, 0.0f, "");
    });
  }
  if (ControlHookRecord().saveGameForPeer) ControlHookRecord().saveGameForPeer(counter);
  // The guard is armed only here, so a refused save leaves the previous entry in place.
  c.saveSeen = true;
  c.saveClock = now;
  c.saveNation = nation;
  c.saveCounter = counter;
}

// Field 2 also starts the battle on this machine from the stored execution state; any other field
// that acts only does the preparation around it.
void ApplyStartBattle(int32_t field) {
  ControlHooks& h = ControlHookRecord();
  SelectionState.replayBusy = 0;
  RemoteStepPauseStart = 0;
  WindowMode = kInfoBoxWindow;
  OrderWindowFlag = 1;
  if (field == 2 && GameState != 3) {
    // Cleared before the battle starts, so that a 1 left from an earlier kControlBattleStarts is
    // not taken for this battle's signal.
    if (h.setBattleStartSignal) h.setBattleStartSignal(0);
    const OrderExecutionRecord& e = OrderExecutionState;
    if (h.startBattle) h.startBattle(e.battleProvince, e.attackerNation, e.defenderNation, 1);
  }
  // Read again rather than remembered, so a change of GameState made by startBattle counts.
  if (GameState != 3) {
    if (h.focusCameraOnBattle) h.focusCameraOnBattle();
    if (h.hideMouse) {
      h.hideMouse();
    } else {
      HideMouse();
    }
  }
}

// The record does not kill by itself: a combatant that still has health here is left alone. That
// also absorbs a repeated report once a living combatant has taken the index.
void ApplyCombatantDied(int32_t combatant, int32_t senderRow) {
  if (!IsCombatant(combatant)) return Report(kControlCombatantDied, senderRow, "combatant out of range");
  ControlHooks& h = ControlHookRecord();
  const float health = h.combatantHealth ? h.combatantHealth(combatant) : 0.0f;
  if (health > 0.0f) return;
  // Read before the removal, while the combatant's data is still there; the replacement is spawned
  // for this nation.
  const int32_t nation = h.combatantNation ? h.combatantNation(combatant) : -1;
  if (h.removeCombatant) h.removeCombatant(combatant);
  if (nation >= 0 && nation < kNationCount && h.spawnRandomCombatant)
    h.spawnRandomCombatant(OrderExecutionState.battleProvince, nation, 0);
}

// Values in order: combatant, a real passed on to the hit, target combatant or -1, target object.
// A combatant without health is not hit again.
void ApplyDamage(const Collection& r, int32_t senderRow) {
  const int32_t combatant = Int(r.values[0]);
  if (!IsCombatant(combatant)) return Report(r.type, senderRow, "combatant out of range");
  const int32_t target = Int(r.values[2]);
  if (target != -1 && !IsCombatant(target)) return Report(r.type, senderRow, "target out of range");
  ControlHooks& h = ControlHookRecord();
  const float health = h.combatantHealth ? h.combatantHealth(combatant) : 0.0f;
  if (health <= 0.0f) return;
  if (h.hitCombatant) h.hitCombatant(combatant, r.values[1], target, Int(r.values[3]));
}

void ApplyFinished(int32_t nation, int32_t senderRow) {
  if (!ControlIsMajor(nation)) return Report(kControlOrdersFinished, senderRow, "nation out of range");
  if (NetworkHost && nation != senderRow)
    return DropSender(kControlOrdersFinished, senderRow, "a client speaks only for its own nation");
  if (!NetworkHost && !SentByHost(senderRow) && nation != senderRow)
    return Report(kControlOrdersFinished, senderRow, "a client speaks only for its own nation");
  PlayerSlotTable[nation].finished = 1;
  // Only the host relays, so the record cannot circle between machines. The three copies are
  // harmless because each one just sets the same flag to 1.
  if (NetworkHost) {
    InSendingRun([nation] {
      for (int i = 0; i < 3; ++i) SendNetRecord(0, kControlOrdersFinished, 0, 0, 0, 1, nation, 0.0f, "");
    });
  }
}

void ApplyPlayerLost(int32_t nation, int32_t senderRow) {
  if (!ControlIsMajor(nation)) return Report(kControlPlayerLost, senderRow, "nation out of range");
  // The box comes before the row is cleared, so it can still use what the row holds.
  if (ControlHookRecord().showLostPlayerBox) {
    ControlHookRecord().showLostPlayerBox(nation);
  } else {
    ShowLostPlayerBox(nation);
  }
  PlayerSlotTable[nation].platformId = 0;
  PlayerSlotTable[nation].playerNumber = 0;
  // A nation in the game goes to the computer; one the scenario leaves out (-1) stays out.
  if (NationTable[nation].playerControl > 0) NationTable[nation].playerControl = 0;
  // Comes last so that it works from the cleared row.
  RefreshNetSenders();
}

// Some types read the collected values, others the last record's own field and integer. A type
// that uses field as data, not as a position, must be single in RuleOf.
void Act(const Collection& r, int32_t field, int32_t integer, int32_t senderRow) {
  ControlHooks& h = ControlHookRecord();
  const int32_t value1 = Int(r.values[0]);
  switch (r.type) {
    case kControlObjectsPlaced:
      ++NetSyncState.control1000Count;
      return;
    case kControlBattleModule:
      return ApplyBattleModule(r, senderRow);
    case kControlBattleItem:
      return ApplyBattleItem(r, senderRow);
    case kControlSpawnCombatant:
      return ApplySpawn(r, senderRow);
    case kControlStartExecution:
      if (!ControlIsMajor(value1)) return Report(r.type, senderRow, "row out of range");
      PlayerSlotTable[value1].ready = 1;
      // A client starts only when row 0 is ready as well. The test is repeated at every such
      // record, so the order in which the rows arrive does not matter.
      if (NetworkGame && !NetworkHost && PhaseCode >= 14 && PlayerSlotTable[0].ready && h.startTurnExecution)
        h.startTurnExecution();
      return;
    case kControlBattleEnded:
      // Stored before the end is requested, so the result is already in place when the hook runs.
      OrderExecutionState.battleResult = value1;
      if (h.requestBattleEnd) h.requestBattleEnd();
      return;
    case kControlStartBattle:
      return ApplyStartBattle(field);
    case kControlGameSaved:
      return ApplySave(r, senderRow);
    case kControlServerEnded:
      // Deferred because leaving clears the network buffers and the collection while the reader
      // may still be working through them. The front-end state is looked at when the job runs, so
      // a game-over record read in the same pass counts; it is saved because LeaveGameToMenu sets
      // the main menu.
      RunAfterReading([] {
        // When the game's result came first, the player keeps the end-of-game
        // screen: the host's leaving only ends the session behind it.
        const bool over = FrontEndState == kFrontEndGameOver;
        if (!over && ControlHookRecord().showStatusBox) ControlHookRecord().showStatusBox(kBoxServerEnded);
        LeaveGameToMenu();
        if (over) FrontEndState = kFrontEndGameOver;
      });
      return;
    case kControlNationReady:
      if (!ControlIsMajor(integer)) return Report(r.type, senderRow, "nation out of range");
      if (NetworkHost && integer != senderRow)
        return DropSender(r.type, senderRow, "a client speaks only for its own nation");
      PlayerSlotTable[integer].ready = 1;
      return;
    case kControlBattleStarts:
      if (h.setBattleStartSignal) h.setBattleStartSignal(1);
      if (h.resetBattleRadar) h.resetBattleRadar();
      DeleteImageIfThere(kBattleStartPicture);
      if (h.deleteSprite) {
        h.deleteSprite(kBattleStartPicture);
      } else if (SpriteExists(kBattleStartPicture)) {
        DeleteSprite(kBattleStartPicture);
      }
      return;
    case kControlCombatantOwner:
      if (!IsCombatant(integer)) return Report(r.type, senderRow, "combatant out of range");
      // Here field is the nation and integer the combatant. With field 2, only the machine whose
      // TurnNation is 2 enters its own platform id as the owner.
      if (field == TurnNation && h.setCombatantOwner) h.setCombatantOwner(integer, OwnPlatformId());
      return;
    case kControlBuildBattlefield:
      if (h.buildBattlefield) h.buildBattlefield(OrderExecutionState.battleProvince);
      // Rows without a player start as ready, so that waiting for all rows depends on the players
      // alone. Both 0 and -1 mean no player.
      for (PlayerSlotRecord& row : PlayerSlotTable) row.ready = row.playerNumber <= 0 ? 1 : 0;
      return;
    case kControlCombatantDied:
      return ApplyCombatantDied(integer, senderRow);
    case kControlCombatantDamage:
      return ApplyDamage(r, senderRow);
    case kControlCapturePoint: {
      const int32_t point = value1, nation = Int(r.values[1]);
      if (point < 0 || point >= kBattleCapturePoints || nation < 0 || nation >= kNationCount)
        return Report(r.type, senderRow, "capture point or nation out of range");
      if (h.setCapturePointOwner) h.setCapturePointOwner(point, nation);
      return;
    }
    case kControlOrdersFinished:
      return ApplyFinished(value1, senderRow);
    case kControlGameOver:
      if (integer < 1 || integer > 3) return Report(r.type, senderRow, "result out of range");
      FrontEndState = kFrontEndGameOver;
      OrderWindowFlag = 0;
      VictoryResult = integer;
      return;
    case kControlPlayerLost:
      return ApplyPlayerLost(value1, senderRow);
    default:
      return;
  }
}

}  // namespace

ControlHooks& ControlHooksRecord() { return ControlHookRecord(); }

int32_t ControlRunLength(int32_t type) { return RuleOf(type).runLength; }

int32_t CollectedControlValues() { return C().run.valueCount; }

// Also clears the repeat guard and the month of the last client save, so a new session starts
// without the limits of the previous one.
void ResetControlRecords() {
  C() = {};
  ForgetOffensiveAnnouncements();
}

// Values are stored in order of arrival, not by field number, so a sender must send a run in
// ascending order. For types a client may send, whether the sender may speak for the nation is
// checked later in the handlers.
void ApplyControlRecord(int32_t type, int32_t field, int32_t kind, int32_t integer, float real, const char* text,
                        int32_t senderRow) {
  const ControlRule rule = RuleOf(type);
  // Returns before the collection is touched, so an unknown type does not break a run under way.
  if (rule.runLength == 0) return;  // not used
  if (NetworkHost && rule.sender == ControlSender::HostOnly) {
    Forget();
    return DropSender(type, senderRow, "only the host sends this control record");
  }
  Collection& r = C().run;
  const bool empty = r.valueCount == 0 && r.textCount == 0;
  // A run is cut off by a new opening field, another type or another sender. If module fields 1 to
  // 3 are followed by field 1, the three values are dropped and the new record begins a fresh run.
  if (!empty && (field == rule.openField || type != r.type || senderRow != r.sender)) {
    // The last record of the run under way never came: its values would
    // spoil this run.
    Report(r.type, r.sender, "control run missing its last record: dropped");
    Forget();
  }
  if (r.valueCount == 0 && r.textCount == 0) {
    // Zeroing here lets a handler read values that were not sent as 0 instead of finding those of
    // the previous run.
    std::memset(r.values, 0, sizeof r.values);
    r.text.clear();
    r.type = type;
    r.sender = senderRow;
  }
  if (kind == kKindInteger || kind == kKindReal) {
    if (r.valueCount >= kControlValueLimit) {
      Forget();
      return Report(type, senderRow, "control run of more than 20 values: refused");
    }
    r.values[r.valueCount++] = kind == kKindInteger ? static_cast<float>(integer) : real;
  } else if (kind == kKindText) {
    ++r.textCount;
    // A later text replaces an earlier one. The length is capped at kTextRead, so the text need
    // not end in a zero within that limit.
    r.text = text ? std::string(text, strnlen(text, kTextRead)) : std::string();
  }
  // With length 4, fields 1 to 3 wait and field 4 goes on. A capture point has length 1 and opens
  // at 0, so field 0 waits and field 1 acts.
  if (!rule.single && field < rule.runLength) return;
  // The collection is emptied before the action, so a handler that returns early leaves nothing
  // behind for the next record.
  const Collection run = r;
  Forget();
  Act(run, field, integer, senderRow);
}

// Looks at finished, not at ready. The own nation is passed over, and with no other nation to wait
// for the result is 1. It stops at the first unfinished nation, so the box appears at most once.
uint8_t AreAllClientsReady(int32_t showBox) {
  for (int32_t n = 0; n < kMajorCount; ++n) {
    if (n == TurnNation) continue;
    const bool counted =
        PlayerSlotTable[n].playerNumber > 0 || (ComputerOnlyGame && NationTable[n].playerControl > 0);
    if (!counted || PlayerSlotTable[n].finished) continue;
    if (showBox == 1 && ControlHookRecord().showStatusBox) ControlHookRecord().showStatusBox(kBoxNotAllReady);
    return 0;
  }
  return 1;
}

void LeaveGameToMenu() {
  ControlHooks& h = ControlHookRecord();
  // The notice must go out while the session and the host flag still exist. Each copy gets a
  // network tick and a pause to leave the queue before the next one follows.
  if (NetworkGame && NetworkHost) {
    NetWait(kLeaveNoticeDelay);
    NetSyncStateRecord& s = NetSyncState;
    s.guaranteedSend = 1;
    s.sendingRun = 1;
    for (int i = 0; i < 3; ++i) {
      SendNetRecord(0, kControlServerEnded, 0, 0, 0, 1, 0, 0.0f, "");
      RunNetTick();
      ControlRenderFrame();
      NetWait(kLeaveNoticePause);
    }
    s.guaranteedSend = 0;
    s.sendingRun = 0;
  }
  if (h.showLoadingScreen) h.showLoadingScreen(1);
  if (h.resetMapScene) h.resetMapScene(1);
  // Player rows are cleared before RefreshNetSenders below, which then no longer finds the old
  // players.
  for (PlayerSlotRecord& row : PlayerSlotTable) {
    row.reportedLatency = 0;
    row.ready = 0;
    row.playerNumber = -1;
    row.platformId = 0;
  }
  NetworkHost = 0;
  NetworkGame = 0;
  LobbyFlag = 0;
  ChosenSaveSlot = -1;
  NetworkGameName[0] = 0;
  ClearNetBuffers();
  ResetControlRecords();
  ResetUploadCopies();
  RefreshNetSenders();
  NetSyncState.stopReading = 0;
  NetSyncState.readPosition = 0;
  // The session is left only after the local state is reset, with a wait on either side of the
  // call.
  if (NetSessionActive()) {
    NetWait(kLeaveSessionDelay);
    LeaveNetSession();
    NetWait(kLeaveSessionAfter);
  }
  FrontEndState = kFrontEndMainMenu;
}

// Fields count up from the type's opening field and the text takes the one after the last value.
// Six values and a path for a battle module give fields 1 to 7, and field 7 makes the receiver
// act; a run that ends earlier only waits there. A null values pointer sends zeros.
void SendControlValues(int32_t addressee, int32_t type, const float* values, int32_t count, const char* text) {
  const ControlRule rule = RuleOf(type);
  if (rule.runLength == 0) return;
  const bool hasText = text && text[0] != 0;
  int32_t field = rule.openField;
  for (int32_t i = 0; i < count && i < kControlValueLimit; ++i, ++field) {
    const float v = values ? values[i] : 0.0f;
    // 2.0 goes out as the integer 2, while 2.5 goes out as a real. So does a whole number outside
    // the integer range, such as 3000000000.
    if (Whole(v) && std::trunc(v) == v) {
      SendNetRecord(addressee, type, 0, 0, 0, field, static_cast<int32_t>(v), 0.0f, "");
    } else {
      SendNetRecord(addressee, type, 0, 0, 0, field, 0, v, "");
    }
  }
  if (hasText) SendNetRecord(addressee, type, 0, 0, 0, field, 0, 0.0f, text);
}

void SendControlRecord(int32_t type, int32_t value1, int32_t value2) {
  // The nation must go first: the receiver acts on field 2 and expects the nation as value 0 and
  // the counter as value 1.
  if (type == kControlGameSaved) {
    SendNetRecord(0, type, 0, 0, 0, 1, value1, 0.0f, "");
    SendNetRecord(0, type, 0, 0, 0, 2, value2, 0.0f, "");
    return;
  }
  const float values[2] = {static_cast<float>(value1), static_cast<float>(value2)};
  // For a single type only value1 is sent, since a second record would act a second time.
  SendControlValues(0, type, values, RuleOf(type).single ? 1 : std::max(1, RuleOf(type).runLength));
}

}  // namespace game::net
