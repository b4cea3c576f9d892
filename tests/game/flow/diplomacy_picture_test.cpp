// The diplomacy window as the player sees it: the sample scenario's nations
// with flags made here, one nation chosen in the politics phase.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/text.h"
#include "flow_test_support.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/order_hooks.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "tests/support/reference_picture.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// The order hooks are process-wide, so SetUp installs the ones made by OrderCommandHooks and
// TearDown takes them out again before the base fixture shuts down.
class DiplomacyPictureTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    StartEngine(true);
    if (!started) return;
    // Cleared before the sample data is loaded, so that files an earlier test wrote to the overlay
    // cannot be read in place of the sample's own.
    std::filesystem::remove_all(platform::fs::OverlayFolder() + "/files");
    LoadSampleData();
    f::SetOrderHooks(f::OrderCommandHooks());
    AutoCamOff();
    BackdropOff(0);
  }
  void TearDown() override {
    f::SetOrderHooks({});
    FlowFixture::TearDown();
  }
};

TEST_F(DiplomacyPictureTest, PoliticsPhaseWithANeutralChosen) {
  SetDisplayMode(800, 600, 32);
  SetTextFont("Arial");
  SetTextSize(12);
  // A flag per nation in the game: two colour bands, grabbed from the screen.
  for (int32_t n = 0; n < d::kNationCount; ++n) {
    if (d::NationTable[n].playerControl < 0) continue;
    ClearScreen(RGB(0, 0, 0));
    // The moduli keep the channels below 240 while giving neighbouring nations different colours:
    // nation 3 gets 40 + 159 = 199, 60 + 93 = 153 and 80 + 51 = 131.
    SetInk(RGB(40 + (n * 53) % 200, 60 + (n * 31) % 180, 80 + (n * 17) % 160), 0);
    DrawBox(0, 0, 40, 18);
    SetInk(RGB(230, 230, 230), 0);
    DrawBox(0, 18, 40, 36);
    d::NationTable[n].flagImage = 700 + n;
    // The flag is copied from the screen, so both bands must be drawn before this call, and the
    // next round's ClearScreen must come after it.
    GetImage(700 + n, 0, 0, 40, 36, 1);
  }
  LoadImage("Valtoria\\menues\\screens\\PoliticsBox.bmp", f::kImagePoliticsWindow);
  ASSERT_EQ(ImageExists(f::kImagePoliticsWindow), 1);
  d::PlayerNation = 0;
  d::PhaseCode = 10;
  // The player in the Axis, at war with major 2 and allied with major 1.
  d::SideTable[0] = {-100.0f, 1, -100};
  d::SideTable[1] = {-100.0f, 1, -100};
  d::SideTable[2] = {100.0f, 2, 100};
  // The table is directed, so a relation is written both ways: 1 is allied, 2 at war.
  d::RelationTable[0][1] = d::RelationTable[1][0] = 1;
  d::RelationTable[0][2] = d::RelationTable[2][0] = 2;
  // Mild leanings of neutrals, between -33.3 and 33: nation 10 gets (70 - 100) / 3 = -10.
  for (int32_t n = 10; n < d::kNationCount; ++n) d::SideTable[n] = {static_cast<float>(n * 7 % 200 - 100) / 3.0f, 0, 0};
  d::StockTable[0].pp = 2000;
  d::SelectionState.reportValueC = 400;
  int32_t neutral = -1;
  for (int32_t n = 1; n < d::kNationCount && neutral < 0; ++n)
    if (d::SideTable[n].member == 0 && d::NationTable[n].playerControl >= 0) neutral = n;
  ASSERT_GE(neutral, 0);
  f::OpenDiplomacyDialog(0, 0, 0, -1);
  // Opening the dialog sets the selection and both costs itself, so the chosen neutral and its
  // prices must be put in afterwards.
  d::SelectionState.selectedNation = neutral;
  f::InfluenceCost = f::ComputeDiplomacyCost(0, neutral, 0);
  f::WarCost = f::ComputeDiplomacyCost(0, neutral, 1);
  ASSERT_EQ(ImageExists(f::kImageOvalButton), 1);
  // The window's texts on a dark map.
  ClearScreen(RGB(20, 30, 20));
  SetInk(RGB(255, 255, 255), 0);
  f::DrawDiplomacyDialog(0);
  // The two flags are set while drawing, so they are checked after it; they show that the picture
  // below contains both groups of buttons.
  EXPECT_EQ(f::InfluenceButtonsShown, 1);
  EXPECT_EQ(f::WarButtonShown, 1);
  Sync();
  platform::Device* device = GetDirect3DDevice();
  testsupport::CompareWithReference(device->ReadPixels(device->GetBackBuffer()), 800, 600, "flow_diplomacy_window", 8);
}

}  // namespace
