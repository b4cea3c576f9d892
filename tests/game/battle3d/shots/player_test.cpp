// The player's control: look limits, firing, running, the pause, leaving
// the field, and the death screen's timing.
#include <map>

#include "game/battle3d/shots/player.h"
#include "shots_fixture.h"

namespace combtest {
namespace {

// Drives the player's control from plain members: the hooks installed in SetUp read keys, mouseX,
// mouseY, click, shift, space and ret at the moment of the call, so a test sets them and then runs
// a frame. Own puts the soldier and the camera at the same spot, because the tests read walking
// from the camera's position. spawns counts requests for a new soldier without making one.
class Player : public Shots {
 protected:
  void SetUp() override {
    Shots::SetUp();
    keys.clear();
    mouseX = mouseY = click = 0;
    shift = space = ret = 0;
    sh::BattlePaused = 0;
    sh::PlayerHooks h;
    h.keyState = [this](int32_t code) { return keys.count(code) ? keys[code] : 0; };
    h.shiftKey = [this] { return shift; };
    h.spaceKey = [this] { return space; };
    h.returnKey = [this] { return ret; };
    h.escapeKey = [] { return 0; };
    h.upKey = h.downKey = h.leftKey = h.rightKey = [] { return 0; };
    h.mouseMoveX = [this] { return mouseX; };
    h.mouseMoveY = [this] { return mouseY; };
    h.mouseClick = [this] { return click; };
    h.spawnRandomCombatant = [this](int32_t, int32_t, uint8_t) {
      ++spawns;
      return uint8_t{1};
    };
    sh::SetPlayerHooks(h);
    spawns = 0;
  }
  void TearDown() override {
    // The hooks capture this fixture by pointer, so they are taken out before it is destroyed;
    // left in place they would read members that no longer exist.
    sh::SetPlayerHooks({});
    Shots::TearDown();
  }

  // The player's soldier of the class at (x, 0, z) facing +x, the camera at its eyes.
  int32_t Own(int32_t unitClass, float x, float z) {
    const int32_t i = Put(0, unitClass, x, z, 90.0f, 3);
    cb::OwnCombatantIndex = i;
    cb::BattleView.eyeHeight = 1.5f;
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.speed = 1.0f;
    c.stamina = 960;
    c.lookUpLimit = 270;
    c.lookDownLimit = 80;
    PositionCamera(x, 1.5f, z);
    RotateCamera(0.0f, 90.0f, 0.0f);
    return i;
  }

  std::map<int32_t, int32_t> keys;
  int32_t mouseX = 0, mouseY = 0, click = 0, shift = 0, space = 0, ret = 0;
  int32_t spawns = 0;
};

TEST_F(Player, TheViewStaysWithinTheProfilesLookLimits) {
  struct Case {
    const char* what;
    int32_t up, down;
    int32_t mouseY;
    float pitch;  // ViewPitch after the frame
  };
  // Pitch is kept in 0 to 360 with down positive, and 5 units of mouse movement turn 1 degree: 50
  // gives 10, 500 gives 100 and is held at 80. Upward, -500 gives -100, which is 260 and is held
  // at 270.
  const Case cases[] = {
      {"infantry looks down to 80", 270, 80, 500, 80.0f},
      {"infantry looks up to 90 above the horizon", 270, 80, -500, 270.0f},
      {"a small look stays", 270, 80, 50, 10.0f},
      {"both limits 0: never below the horizon", 0, 0, 100, 0.0f},
      {"both limits 0: no limit upward", 0, 0, -500, 260.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t i = Own(1, 100.0f, 100.0f);
    cb::CombatantTable[i].lookUpLimit = c.up;
    cb::CombatantTable[i].lookDownLimit = c.down;
    mouseY = c.mouseY;
    sh::PlayerControl();
    EXPECT_NEAR(cb::BattleView.viewPitch, c.pitch, 0.01f);
  }
}

TEST_F(Player, FiringNeedsTheLeftButtonAloneOrReturn) {
  struct Case {
    int32_t buttons, returnKey;
    bool fires;
  };
  // The buttons are compared as a whole, not bit by bit: 3 contains the 1 of the left button and
  // still must not fire.
  const Case cases[] = {{1, 0, true}, {3, 0, false}, {2, 0, false}, {0, 1, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " return " << c.returnKey);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t i = Own(1, 100.0f, 100.0f);
    // Each case fires into row 0, so the ring and the row that an earlier case left active are set
    // back first.
    sh::NextTracerIndex = 0;
    sh::ShotTable[0].active = 0;
    click = c.buttons;
    ret = c.returnKey;
    sh::PlayerControl();
    EXPECT_EQ(cb::CombatantTable[i].ammunition, c.fires ? 49 : 50);
    EXPECT_EQ(sh::ShotTable[0].active, c.fires ? 1 : 0);
  }
}

TEST_F(Player, RunningDoublesTheStepAndStopsBelow2Stamina) {
  struct Case {
    int32_t stamina;
    int32_t shiftHeld;
    float step;
    uint8_t running;
  };
  // The middle case sits just below the limit: 0 is stored, the frame raises it to 1, and 1 is
  // less than the 2 that running needs, so the step stays at the plain speed of 1.
  const Case cases[] = {{960, 1, 2.0f, 1}, {1, 1, 1.0f, 0}, {960, 0, 1.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stamina " << c.stamina << " shift " << c.shiftHeld);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t i = Own(1, 100.0f, 100.0f);
    cb::CombatantTable[i].stamina = c.stamina - 1;  // the frame adds 1 first
    keys = {{sh::kKeyW, 1}};
    shift = c.shiftHeld;
    sh::PlayerControl();
    EXPECT_NEAR(CameraPositionX() - 100.0f, c.step, 0.01f);
    EXPECT_EQ(cb::CombatantTable[i].running, c.running);
  }
}

TEST_F(Player, HoldingPTogglesThePauseEveryFrame) {
  const int32_t i = Own(1, 100.0f, 100.0f);
  keys = {{sh::kKeyP, 1}, {sh::kKeyW, 1}};
  const uint8_t expected[] = {1, 0, 1, 0};
  for (uint8_t e : expected) {
    sh::PlayerControl();
    EXPECT_EQ(sh::BattlePaused, e);
  }
  EXPECT_NEAR(CameraPositionX(), 102.0f, 0.01f) << "it walked only in the two unpaused frames";
  (void)i;
}

TEST_F(Player, AMoveOffTheFieldIsUndoneOrWithoutAmmunitionTakesTheSoldierOut) {
  for (int32_t ammunition : {5, 0}) {
    SCOPED_TRACE(ammunition);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t i = Own(1, 767.0f, 100.0f);
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.ammunition = ammunition;
    // Read after the spawn, so that the comparison below sees just what leaving the field adds to
    // the stack.
    const int32_t before = gd::UnitSlotTable[kProvince][0][3].numbers;
    // One step of 1 from 767 would reach 768, which is already off the field.
    keys = {{sh::kKeyW, 1}};
    sh::PlayerControl();
    if (ammunition > 0) {
      EXPECT_NEAR(CameraPositionX(), 767.0f, 0.01f);
      EXPECT_GT(c.health, 0);
      continue;
    }
    {
      EXPECT_EQ(c.goalKind, 4);
      EXPECT_EQ(c.health, 0);
      // Setting the count straight to 960 is what lets the single DeathScreen call below ask for a
      // new soldier, where a soldier killed at 0 needs 960 calls.
      EXPECT_EQ(c.deathFrames, 960);
      EXPECT_EQ(gd::UnitSlotTable[kProvince][0][3].numbers, before + 1);
      // Out of the field: straight to a new soldier, without the death picture.
      sh::DeathScreen(i);
      EXPECT_EQ(spawns, 1);
    }
  }
}

TEST_F(Player, TheDeathScreenComesAt480FramesAndANewSoldierAt960) {
  const int32_t i = Own(1, 100.0f, 100.0f);
  cb::CombatantRecord& c = cb::CombatantTable[i];
  c.health = 0;
  c.deathFrames = 0;
  int32_t frame = 0;
  // Each call counts as one frame. The bound of 2000 ends the loop if no spawn is ever requested,
  // and the check on frame then fails instead of the test hanging.
  while (spawns == 0 && frame < 2000) {
    sh::DeathScreen(i);
    ++frame;
    if (frame == 959) {
      EXPECT_EQ(spawns, 0) << "no new soldier before 960 frames";
    }
  }
  EXPECT_EQ(frame, 960);
  EXPECT_STREQ(sh::DeathText(0), "YOU ARE KILLED !");
  EXPECT_STREQ(sh::DeathText(1), "DU BIST GEFALLEN !");
}

TEST_F(Player, TheHitFlashTakesThePendingDamageAndLasts8Frames) {
  const int32_t i = Own(1, 100.0f, 100.0f);
  cb::CombatantRecord& c = cb::CombatantTable[i];
  c.deathFrames = 0;
  c.hitFlag = 1;
  c.pendingDamage = 30;
  int32_t frames = 0;
  // The flag is still set after eight calls and drops in the ninth, hence 9 below. The damage is
  // subtracted once over all these calls: 100 - 30 = 70.
  while (c.hitFlag && frames < 50) {
    sh::PlayerHitFlash();
    ++frames;
  }
  EXPECT_EQ(c.health, 70);
  EXPECT_EQ(c.pendingDamage, 0);
  EXPECT_EQ(frames, 9);
}

}  // namespace
}  // namespace combtest
