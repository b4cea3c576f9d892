// Nation order records from arbitrary bytes, through the reader into the real
// applier. The first byte chooses who sent the message (odd: the host of this
// client of nation 3; even: the client of nation 3 of this host), the second
// the phase (0, 1 or 2: the main offensive's phases and one after). Whatever
// arrives, every row stays one the order file reader takes back, the host
// changes no row but the sender's, and a client never changes its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "game/data/binary_io.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

constexpr int32_t kHostNation = 0;
constexpr int32_t kClientNation = 3;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Start() {
  static engine::core::ModuleLinkTable links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  gn::RecordHooks& h = gn::Hooks();
  h.applyStateCategory = gn::ApplyStateCategory;
  h.dropPeer = [](int32_t, const std::string&) {};
  h.leaveHost = [](const std::string&) {};
  h.wait = [](int32_t) {};
  h.renderFrame = [] {};
  gn::StateHooksRecord().applyNationOrderRecord = gn::ApplyNationOrderRecord;
  gn::OrderUploadHooksRecord().showAnnouncement = [](const std::string&) {};
  gn::OrderUploadHooksRecord().playAnnouncementSound = [] {};
  return true;
}

bool RowReadsBack(int32_t nation) {
  gd::ByteWriter out;
  gd::WriteNationOrders(out, nation);
  gd::ByteReader in(out.bytes());
  const gd::NationOrders kept = gd::NationOrderTable[nation];
  const bool ok = gd::ReadNationOrders(in, nation, 38);
  gd::NationOrderTable[nation] = kept;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  (void)started;
  if (size < 2 || size > (1u << 16)) return 0;
  std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
  gd::NetSyncState = {};
  gd::ResetAllOrders();
  // Nobody is allied: the announcement (which runs the network tick) stays out.
  for (auto& row : gd::RelationTable)
    for (int32_t& v : row) v = 2;
  gd::NetworkGame = 1;
  gd::PhaseCode = data[1] % 3;
  const bool fromHost = data[0] % 2 == 1;
  gd::PlayerSlotTable[kHostNation].platformId = 1;
  gd::PlayerSlotTable[kHostNation].playerNumber = 1;
  gd::PlayerSlotTable[kClientNation].platformId = 2;
  gd::PlayerSlotTable[kClientNation].playerNumber = 2;
  gn::NetSender sender;
  if (fromHost) {
    gd::NetworkHost = 0;
    gd::TurnNation = gd::PlayerNation = kClientNation;
    sender = {1, 1, kHostNation, gn::SenderRole::Host};
  } else {
    gd::NetworkHost = 1;
    gd::TurnNation = gd::PlayerNation = kHostNation;
    sender = {2, 2, kClientNation, gn::SenderRole::Client};
  }
  auto before = std::make_unique<gd::NationOrders[]>(gd::kMajorCount);
  std::memcpy(before.get(), gd::NationOrderTable, sizeof gd::NationOrderTable);
  const int32_t length = static_cast<int32_t>(size - 2);
  if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
  MakeMemblock(gn::kReadBlock, length > 0 ? length : 1);
  if (length > 0) std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), data + 2, size - 2);
  int32_t passes = 0;
  while (gn::WalkNetMessage(sender, 1000) == 1) {
    if (++passes > length / gn::kShortRecord + 1) __builtin_trap();
    gd::NetSyncState.stopReading = 0;
  }
  gd::NetSyncState.readPosition = 0;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    Check(RowReadsBack(n));
    const bool mayChange = fromHost ? n != kClientNation : n == kClientNation;
    if (!mayChange) Check(std::memcmp(&before[n], &gd::NationOrderTable[n], sizeof(gd::NationOrders)) == 0);
  }
  gn::ClearNetBuffers();
  gd::NetworkGame = 0;
  return 0;
}
