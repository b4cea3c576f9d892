/*
 * Saves the battle's network flags, players, province block and beaten side as bytes, and restores
 * them. BattleStateBytes and ReadBattleStateBytes must keep the same order of fields, since apart
 * from three text tags nothing in the file says what a number is. The reader parses into locals
 * and makes its checks before it touches the game's tables, so a refused file changes nothing.
 * WriteBattleState and ReadBattleState add the file access around these two.
 */
#include <cstring>
#include <string>

#include "game/battle3d/battle/battle.h"
#include "game/data/binary_io.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::battle3d::battle {

namespace d = game::data;

namespace {

// The version written to new files; it has to pass BattleStateVersionAccepted, or the game would
// ignore its own file.
constexpr int32_t kMajor = 1, kMinor = 4, kRevision = 0, kBuild = 38;
constexpr int32_t kBlockBytes = d::kProvinceBlockLongs * 4;

bool ValidProvince(int32_t p) { return p >= 0 && p < d::kProvinceCount; }

// Only reports; the caller still has to return its own failure. A failed write is reported this
// way too.
void Refuse(const char* what) { platform::ReportDataError(kBattleStateFile, 0, "", what); }

// A tag line of the file: its text must be the tag itself.
bool Tag(d::ByteReader& in, const char* tag) {
  char text[32] = {};
  return in.Text(text) && std::strcmp(text, tag) == 0;
}

}  // namespace

// The revision counts only under 1.3: 1.3.2 fails, while 1.4.0 passes with revision 0. The build
// is tested for every version, so 2.0.0 with build 36 is turned down.
bool BattleStateVersionAccepted(int32_t major, int32_t minor, int32_t revision, int32_t build) {
  if (major < 1) return false;
  if (major == 1 && minor < 3) return false;
  if (major == 1 && minor == 3 && revision < 3) return false;
  return build >= 37;
}

std::vector<uint8_t> BattleStateBytes(int32_t province) {
  d::ByteWriter out;
  out.Text("Version");
  for (int32_t v : {kMajor, kMinor, kRevision, kBuild}) out.Long(v);
  out.Long(d::NetworkGame ? 1 : 0);
  out.Long(d::NetworkHost ? 1 : 0);
  out.Text("Players");
  out.Long(d::PlayerNation);
  // The nation at this machine; a machine without one (a computer-only
  // game) writes kMajorCount, whatever "none" it holds.
  out.Long(d::TurnNation >= 0 && d::TurnNation < d::kMajorCount ? d::TurnNation : d::kMajorCount);
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    const d::PlayerSlotRecord& slot = d::PlayerSlotTable[n];
    out.Long(d::NationTable[n].playerControl);
    out.Long(slot.ready == 1 ? 1 : 0);
    out.Long(slot.reportedLatency);
    out.Long(slot.lastHeard);
    out.Long(slot.platformId);
    out.Long(slot.playerNumber);
  }
  out.Text("ProvDatas");
  if (ValidProvince(province)) {
    d::WriteProvinceBlock(out, province);
  } else {
    // Zeros fill the block's place, so the beaten side stays at the same offset for an invalid
    // province.
    for (int32_t k = 0; k < d::kProvinceBlockLongs; ++k) out.Long(0);
  }
  out.Long(d::OrderExecutionState.battleResult);
  return out.bytes();
}

bool WriteBattleState(int32_t province) {
  const std::vector<uint8_t> bytes = BattleStateBytes(province);
  if (platform::fs::ReplaceWriteBytes(kBattleStateFile, bytes)) return true;
  Refuse("the battle state could not be written: the file before it is kept");
  return false;
}

BattleStateResult ReadBattleState(int32_t province) {
  // A missing file is an ordinary outcome and is not reported, unlike one that exists but cannot
  // be read.
  if (!platform::fs::IsFile(kBattleStateFile)) return BattleStateResult::kMissing;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(kBattleStateFile, bytes)) {
    Refuse("the battle state could not be read");
    return BattleStateResult::kRefused;
  }
  return ReadBattleStateBytes(bytes, province);
}

BattleStateResult ReadBattleStateBytes(const std::vector<uint8_t>& bytes, int32_t province) {
  d::ByteReader in(bytes);
  int32_t version[4] = {};
  if (!Tag(in, "Version")) {
    Refuse("no \"Version\" line");
    return BattleStateResult::kRefused;
  }
  for (int32_t& v : version) in.Long(v);
  // This comes before the version test, because a version cut short could otherwise pass for an
  // older one and be ignored without a report.
  if (!in.ok()) {
    Refuse("the file ends inside its version");
    return BattleStateResult::kRefused;
  }
  if (!BattleStateVersionAccepted(version[0], version[1], version[2], version[3]))
    return BattleStateResult::kVersionIgnored;

  int32_t network = 0, host = 0, playerNation = 0, ownNation = 0;
  BattleStatePlayer players[d::kMajorCount];
  in.Long(network);
  in.Long(host);
  // The tag results are kept and judged together with the reader's state once the whole head has
  // been read.
  const bool playersTag = Tag(in, "Players");
  in.Long(playerNation);
  in.Long(ownNation);
  for (BattleStatePlayer& p : players)
    for (int32_t* v : {&p.control, &p.ready, &p.latency, &p.fourth, &p.platformId, &p.playerNumber}) in.Long(*v);
  const bool blockTag = Tag(in, "ProvDatas");
  if (!in.ok() || !playersTag || !blockTag) {
    Refuse("the file is short or its lines are not where they belong");
    return BattleStateResult::kRefused;
  }
  if (!ValidProvince(province)) {
    Refuse("the battle province is out of range");
    return BattleStateResult::kRefused;
  }
  auto major = [](int32_t n) { return n >= 0 && n < d::kMajorCount; };
  // The player's nation must be a real one, but the nation at this machine may also be
  // kMajorCount, which the writer stores for a machine without one.
  if (!major(playerNation) || (!major(ownNation) && ownNation != d::kMajorCount)) {
    Refuse("a nation is out of range");
    return BattleStateResult::kRefused;
  }
  for (const BattleStatePlayer& p : players)
    if (p.control < -1 || p.control > 1) {
      Refuse("a player control is out of range");
      return BattleStateResult::kRefused;
    }
  // The province block and the beaten side after it must both be there
  // before the block is taken: the block reader applies what it accepts.
  if (in.Remaining() < static_cast<size_t>(kBlockBytes) + 4) {
    Refuse("the file ends inside the province block");
    return BattleStateResult::kRefused;
  }
  // This is the first step that changes the game's data, so any new check that can refuse the file
  // belongs above it.
  if (!d::ReadProvinceBlock(in, province, kBuild)) {
    Refuse("the province block is out of range");
    return BattleStateResult::kRefused;
  }
  int32_t beaten = -1;
  // Needs no check of its own, as the size test above has made sure of these last 4 bytes.
  in.Long(beaten);

  // Only an exact 1 switches a flag on; a stored 2 would be read as 0.
  d::NetworkGame = network == 1 ? 1 : 0;
  d::NetworkHost = host == 1 ? 1 : 0;
  d::PlayerNation = playerNation;
  d::TurnNation = ownNation;
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    const BattleStatePlayer& p = players[n];
    d::PlayerSlotRecord& slot = d::PlayerSlotTable[n];
    d::NationTable[n].playerControl = p.control;
    slot.ready = p.ready == 1 ? 1 : 0;
    slot.reportedLatency = p.latency;
    slot.lastHeard = p.fourth;
    slot.platformId = p.platformId;
    slot.playerNumber = p.playerNumber;
  }
  d::OrderExecutionState.battleResult = beaten;
  return BattleStateResult::kApplied;
}

}  // namespace game::battle3d::battle
