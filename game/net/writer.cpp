// The writer: records into memory block 1 (main) or 2 (overflow), growing in
// steps of 30 long records, flushing at once only when both are full.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/net/link_keeper.h"
#include "game/net/net_records.h"
#include "game/net/records_internal.h"
#include "game/net/remote_calls.h"
#include "platform/data_error.h"

namespace game::net {

using namespace game::data;

NetOutputBufferState NetOutputBuffer = {};

namespace {

// Enlarges a buffer by one step through the scratch block.
void Grow(int32_t block, int32_t used, int32_t& size) {
  const int32_t grown = size + kBufferStep;
  MakeMemblock(kScratchBlock, grown);
  if (used > 0) CopyMemblock(block, kScratchBlock, 0, 0, used);
  DeleteMemblock(block);
  MakeMemblock(block, grown);
  if (used > 0) CopyMemblock(kScratchBlock, block, 0, 0, used);
  DeleteMemblock(kScratchBlock);
  size = grown;
}

// Sends the main buffer at once and starts a new one of the largest size.
}  // namespace

void NetWait(int32_t ms) {
  if (Hooks().wait) {
    Hooks().wait(ms);
  } else {
    WaitMilliseconds(ms);
  }
}

namespace {

void Flush(int32_t addressee) {
  NetWait(200);
  RecordHooks& h = Hooks();
  if (NetworkHost && PhaseCode == 60) {
    if (h.showLoadingScreen) h.showLoadingScreen();
  } else if (h.renderFrame) {
    h.renderFrame();
  } else {
    Sync();
  }
  {
    // A load may hold the link meanwhile (its thread services the transport).
    std::lock_guard<std::mutex> lock(NetLinkMutex());
    SendNetMemblock(addressee != 0 ? NetSyncState.hostPlayer : 0, kMainBlock, NetSyncState.guaranteedSend ? 1 : 0);
  }
  if (MemblockExists(kMainBlock)) DeleteMemblock(kMainBlock);
  MakeMemblock(kMainBlock, kBufferLimit);
  NetOutputBuffer.mainUsed = 0;
  NetOutputBuffer.mainSize = kBufferLimit;
}

// Keeps only the records below the battle range in a buffer (the host's
// throttle in a battle at high latency); the used bytes after it.
int32_t DropBattleRecords(int32_t block, int32_t used) {
  if (used <= 0 || !MemblockExists(block)) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(block));
  std::vector<uint8_t> kept;
  kept.reserve(static_cast<size_t>(used));
  int32_t position = 0;
  while (position + 3 <= used) {
    const int32_t type = bytes[position + 1] | (bytes[position + 2] << 8);
    const int32_t length = WrittenRecordLength(bytes + position, used - position);
    if (length <= 0) break;
    if (type < kTypeFirstBattle) kept.insert(kept.end(), bytes + position, bytes + position + length);
    position += length;
  }
  auto* out = reinterpret_cast<uint8_t*>(GetMemblockPtr(block));
  std::memset(out, 0, static_cast<size_t>(used));
  if (!kept.empty()) std::memcpy(out, kept.data(), kept.size());
  return static_cast<int32_t>(kept.size());
}

void WriteRecord(int32_t block, int32_t at, int32_t addressee, int32_t type, int32_t index, int32_t sub1,
                 int32_t sub2, int32_t field, int32_t integer, float real, const char* text, int32_t command,
                 int32_t object, const float values[10], int32_t& length) {
  WriteMemblockByte(block, at, addressee & 0xFF);
  WriteMemblockWord(block, at + 1, type & 0xFFFF);
  if (type == kTypeEngineCommand) {
    WriteMemblockWord(block, at + 3, object & 0xFFFF);
    WriteMemblockByte(block, at + 5, command & 0xFF);
    for (int i = 0; i < 8; ++i) WriteMemblockFloat(block, at + 6 + 4 * i, values ? values[i] : 0.0f);
    length = kLongRecord;
    return;
  }
  if (type >= kTypeFirstRemoteCall && type <= kTypeLastRemoteCall) {
    for (int i = 0; i < 10; ++i) WriteMemblockFloat(block, at + 3 + 4 * i, values ? values[i] : 0.0f);
    length = kLongRecord;
    return;
  }
  WriteMemblockWord(block, at + 3, index & 0xFFFF);
  WriteMemblockByte(block, at + 5, sub1 & 0xFF);
  WriteMemblockByte(block, at + 6, sub2 & 0xFF);
  WriteMemblockByte(block, at + 7, field & 0xFF);
  if (text && text[0] != 0) {
    WriteMemblockByte(block, at + 8, kKindText);
    for (int i = 0; i < kTextLimit && text[i] != 0; ++i) {
      WriteMemblockByte(block, at + 9 + i, static_cast<uint8_t>(text[i]));
    }
    length = kLongRecord;
  } else if (real == 0.0f) {
    WriteMemblockByte(block, at + 8, kKindInteger);
    WriteMemblockFloat(block, at + 9, static_cast<float>(integer));
    length = kShortRecord;
  } else {
    WriteMemblockByte(block, at + 8, kKindReal);
    WriteMemblockFloat(block, at + 9, std::trunc(real * 1000.0f));
    length = kShortRecord;
  }
}

}  // namespace

int32_t WrittenRecordLength(const uint8_t* record, int32_t available) {
  if (available < 3) return -1;
  const int32_t type = record[1] | (record[2] << 8);
  if (type == kTypeEngineCommand || type == kTypeReserved ||
      (type >= kTypeFirstRemoteCall && type <= kTypeLastRemoteCall)) {
    return available >= kLongRecord ? kLongRecord : -1;
  }
  if (available < kShortRecord) return -1;
  if (record[8] == kKindText) return available >= kLongRecord ? kLongRecord : -1;
  return kShortRecord;
}

void PackNetRecord(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                   int32_t integer, float real, const char* text, int32_t command, int32_t object,
                   const float values[10]) {
  // A move's remote call follows the attack orders its choice of slot reads.
  SendTargetsBeforeMove(type, values);
  NetOutputBufferState& b = NetOutputBuffer;
  const bool run = NetSyncState.sendingRun != 0;
  const bool battle = BattleRunning();
  const int32_t startSize = run && !battle ? kBufferLimit : kBufferStep;

  if (!MemblockExists(kMainBlock)) {
    if (MemblockExists(kOverflowBlock)) {
      const int32_t used = b.overflowUsed;
      MakeMemblock(kMainBlock, used + kBufferStep);
      if (used > 0) CopyMemblock(kOverflowBlock, kMainBlock, 0, 0, used);
      DeleteMemblock(kOverflowBlock);
      b.mainUsed = used;
      b.mainSize = used + kBufferStep;
      b.overflowUsed = b.overflowSize = 0;
    } else {
      MakeMemblock(kMainBlock, startSize);
      b.mainUsed = 0;
      b.mainSize = startSize;
    }
  }

  int32_t block = kMainBlock;
  if (b.mainUsed + kLongRecord <= b.mainSize) {
  } else if (b.mainUsed + kLongRecord <= kBufferLimit) {
    Grow(kMainBlock, b.mainUsed, b.mainSize);
  } else {
    if (!MemblockExists(kOverflowBlock)) {
      MakeMemblock(kOverflowBlock, startSize);
      b.overflowUsed = 0;
      b.overflowSize = startSize;
    }
    if (b.overflowUsed + kLongRecord > kBufferLimit) {
      // Both buffers full. A dropped record can leave a peer short of a step
      // for good, so outside a sending run too the main buffer goes out now.
      if (!run) {
        platform::ReportDataError("network", TurnNation, "type " + std::to_string(type),
                                  "both send buffers full outside a sending run: sent at once");
      }
      Flush(addressee);
    } else {
      if (b.overflowUsed + kLongRecord > b.overflowSize) Grow(kOverflowBlock, b.overflowUsed, b.overflowSize);
      block = kOverflowBlock;
    }
  }
  int32_t& used = block == kMainBlock ? b.mainUsed : b.overflowUsed;

  if (NetworkHost) {
    if (MaxLatency >= 1000 && battle) {
      // Positions queued before this record are stale; the control records
      // beside them (battle end, capture points) are not.
      used = DropBattleRecords(block, used);
    } else if (MaxLatency >= 10000) {
      NetWait(200);
      MaxLatency -= 300;
    }
  }

  int32_t length = 0;
  WriteRecord(block, used, addressee, type, index, sub1, sub2, field, integer, real, text, command, object, values,
              length);
  used += length;
}

void SendNetRecord(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                   int32_t integer, float real, const char* text) {
  if (!NetworkGame) return;
  PackNetRecord(addressee, type, index, sub1, sub2, field, integer, real, text, -1, -1, nullptr);
}

void SendNetEngineCommand(int32_t addressee, int32_t command, int32_t object, const float values[8]) {
  if (!NetworkGame) return;
  float ten[10] = {};
  if (values) std::memcpy(ten, values, sizeof(float) * 8);
  // The sound routines' steps 25-31 travel as 200-206 in the receiver's layout.
  MapSoundCommand(command, object, ten);
  PackNetRecord(addressee, kTypeEngineCommand, -1, 0, 0, 0, 0, 0.0f, "", command, object, ten);
}

void ClearNetBuffers() {
  for (int32_t block : {kMainBlock, kOverflowBlock, kScratchBlock}) {
    if (MemblockExists(block)) DeleteMemblock(block);
  }
  NetOutputBuffer = {};
}

}  // namespace game::net
