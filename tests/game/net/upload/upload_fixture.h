#pragma once
// The month-end upload on the null network: the sample scenario's tables, a
// few values set by hand, and copies of every synchronised table to compare
// the client's tables with the host's.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/net/control_records.h"
#include "game/net/state_upload.h"
#include "sample_scenario.h"
#include "synced_tables.h"
#include "tests/game/net/net_game_fixture.h"

namespace nettest {

class UploadGame : public NetGame {
 protected:
  void SetUp() override {
    NetGame::SetUp();
    loaded_ = unittest::LoadSampleScenario(scene_);
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports_.push_back(e); });
    gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
    gn::Hooks().applyControlRecord = gn::ApplyControlRecord;
    gn::StateHooksRecord() = {};
    gn::ControlHooksRecord() = {};
    gn::ResetControlRecords();
    gn::ResetUploadCopies();
  }
  void TearDown() override {
    gn::StateHooksRecord() = {};
    gn::ControlHooksRecord() = {};
    gn::ResetControlRecords();
    gn::ResetUploadCopies();
    unittest::UnloadSampleScenario();
    NetGame::TearDown();
  }
  // This machine plays the host for the upload; what the other machine
  // received comes back as the host's messages.
  std::vector<std::vector<uint8_t>> HostUpload() {
    const uint8_t host = gd::NetworkHost;
    gd::NetworkHost = 1;
    gn::UploadGameState();
    if (MemblockExists(gn::kMainBlock)) SendNetMemblock(0, gn::kMainBlock, 1);
    gn::ClearNetBuffers();
    gd::NetworkHost = host;
    return Received();
  }
  // The month's first copy of the upload, read as a client's month end reads
  // it: the tables cleared, the messages read by the month-end wait.
  void ReadMonthEndUpload(const std::vector<std::vector<uint8_t>>& messages) {
    gn::ClearSyncedState();
    for (const auto& m : messages) Deliver(m);
    ASSERT_EQ(gn::WaitForNetRecord(), 1);
  }
  // The month's later copies, read as the client reads them during its
  // order entry: by the tick's reader, after the month-end wait.
  void ReadLateCopy(const std::vector<std::vector<uint8_t>>& messages) {
    for (const auto& m : messages) {
      Deliver(m);
      gn::ReadNetRecords(Now());
    }
  }

  game::data::RecordingMapScene scene_;
  bool loaded_ = false;
};

}  // namespace nettest
