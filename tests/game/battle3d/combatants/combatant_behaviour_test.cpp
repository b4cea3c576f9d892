// The computer's soldiers, guns and vehicles: targets, running, turning,
// dying, the animation player, and a seeded duel that repeats.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "combatant_fixture.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/particles.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace combtest {
namespace {

// Adds Put to the shared fixture. The tests then reach into the combatant's row of CombatantTable,
// set its state, target or goal by hand and run single steps, so a case starts from a known
// situation instead of waiting for a battle to lead there.
class Behaviour : public CombatantTest {
 protected:
  // A combatant of the class on `side` at (x, 0, z) facing `heading`, standing.
  int32_t Put(int32_t side, int32_t unitClass, float x, float z, float heading, int32_t typeRow = 3) {
    // Movement follows the class: below 10 it is 0 (Foot), from 30 to 49 it is 5 (Air), otherwise
    // 4 (Mech). Class 12 therefore gets Mech and Soft, class 30 gets Air for both.
    Type(typeRow, unitClass, unitClass < 10 ? 0 : (unitClass >= 30 && unitClass < 50 ? 5 : 4),
         unitClass >= 30 && unitClass < 50 ? "Air" : "Soft");
    // The type row serves as the stack slot too. A second Put on the same row rewrites the type
    // record and fills the stack up to 5 again, so two combatants of different classes need
    // different rows.
    Stack(side, typeRow, side == 0 ? kDefender : kAttacker, typeRow, 5);
    const int32_t i = cb::SpawnCombatant(side == 0 ? kDefender : kAttacker, kProvince, side, typeRow, 0, -1, -1, 0, x,
                                         0.0f, z);
    EXPECT_GE(i, 0);
    // Set on the finished body, whose object number is kFirstUnit plus its row, so it replaces
    // whatever facing the spawn gave it.
    RotateObject(kFirstUnit + i, 0.0f, heading, 0.0f);
    return i;
  }
};

TEST_F(Behaviour, ATargetThatIsGoneIsDroppedAndWithoutAGoalTheCombatantStands) {
  struct Case {
    const char* what;
    bool combatantTarget;
    bool hasGoal;
    int32_t state;
  };
  const Case cases[] = {
      {"a world object that was deleted", false, false, cb::kStand},
      {"a combatant that died", true, false, cb::kStand},
      {"with a goal it walks on", false, true, cb::kMove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs before the test, not before each case, so the rows of the previous case have to
    // be emptied here.
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f);
    const int32_t b = Put(1, 1, 150.0f, 100.0f, 270.0f);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    r.state = cb::kMove;
    if (c.combatantTarget) {
      r.targetIndex = b;
      r.targetObject = kFirstUnit + b;
      // The body still exists at this point; zero health alone has to make the target count as
      // gone.
      cb::CombatantTable[b].health = 0;
    } else {
      r.targetIndex = -1;
      r.targetObject = 4321;  // no such object
    }
    // The first two cases leave the goal as the spawn set it, and the step is then expected to
    // fall back to standing.
    if (c.hasGoal) {
      r.goalX = 200.0f;
      r.goalZ = 100.0f;
    }
    cb::StepComputerCombatant(a);
    EXPECT_EQ(r.targetObject, 0);
    EXPECT_EQ(r.targetIndex, -1);
    EXPECT_EQ(r.state, c.state);
  }
}

TEST_F(Behaviour, OnlyAntiAircraftGunsPickAircraft) {
  struct Case {
    int32_t unitClass;
    bool picks;
  };
  const Case cases[] = {{12, true}, {15, true}, {1, false}, {11, false}, {21, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t gun = Put(0, c.unitClass, 100.0f, 100.0f, 90.0f, 3);
    // The plane takes type row 4 because row 3 holds the gun's class; sharing a row would turn the
    // gun into class 30 as well.
    const int32_t plane = Put(1, 30, 130.0f, 100.0f, 270.0f, 4);
    PositionObject(kFirstUnit + plane, 130.0f, 30.0f, 100.0f);
    cb::CombatantRecord& r = cb::CombatantTable[gun];
    bool picked = false;
    // One search may find nothing, so up to 60 fresh ones are made, each put back to an
    // uninitialised search state. A class that must not pick aircraft has to come up empty in all
    // 60.
    for (int32_t n = 0; n < 60 && !picked; ++n) {
      r.state = cb::kSearch;
      r.stateInitialised = 0;
      cb::CombatantSearch(gun);
      picked = r.targetIndex == plane;
      if (picked) {
        EXPECT_EQ(r.state, cb::kMove);
      }
    }
    EXPECT_EQ(picked, c.picks);
  }
}

TEST_F(Behaviour, RunningCostsTwoStaminaAFrameAndStopsBelowTwo) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.state = cb::kMove;
  // The goal lies straight ahead at heading 90, so no turning mixes in and the whole step shows up
  // in x.
  r.goalX = 700.0f;
  r.goalZ = 100.0f;
  // More than the seven frames below, so the countdown cannot be what ends a run; stamina is.
  r.runCountdown = 50;
  r.stamina = 4;
  const float s = r.speed;
  struct Frame {
    int32_t stamina;
    bool running;
  };
  // Each frame gives back 1 before the run takes 2.
  const Frame frames[] = {{3, true}, {2, true}, {1, true}, {0, true}, {1, false}, {0, true}, {1, false}};
  // From 4 the first frame gives 4 + 1 - 2 = 3. At 0 the gain makes 1, too little to run, so that
  // frame is walked; the next makes 2, which is enough and is spent down to 0. From there running
  // and walking alternate.
  for (const Frame& f : frames) {
    const float x0 = ObjectPositionX(kFirstUnit + a);
    cb::StepComputerCombatant(a);
    EXPECT_EQ(r.stamina, f.stamina);
    EXPECT_EQ(r.running, f.running ? 1 : 0);
    EXPECT_NEAR(ObjectPositionX(kFirstUnit + a) - x0, f.running ? 2.0f * s : s, 1e-4f);
  }
  // Without the run countdown it walks and gains 1 a frame.
  r.runCountdown = 0;
  cb::StepComputerCombatant(a);
  EXPECT_EQ(r.stamina, 2);
  EXPECT_EQ(r.running, 0);
}

// An answer of -1 means the heading has to grow and 1 that it has to shrink. From 350 to 10 the
// short way is 20 degrees up through north, hence -1; from 0 to 185 it is 175 degrees down, hence
// 1.
TEST_F(Behaviour, TurnTowardsAnswersZeroWithinFourDegreesAndTurnsTheShortWay) {
  struct Case {
    float heading, towards;
    int32_t turn;
  };
  const Case cases[] = {
      {90, 90, 0},   {90, 94, 0},   {90, 86, 0},    {90, 95, -1}, {90, 85, 1},
      {10, 350, 1},  {350, 10, -1}, {0, 185, 1},    {0, 175, -1},
      {358, 2, -1},  // the four-degree window does not reach across north
  };
  // TurnTowards is given an object number, so a bare box is enough and no combatant row is filled
  // for the table of cases.
  MakeObjectBox(kFirstUnit, 1, 2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.heading) + " to " + std::to_string(c.towards));
    PositionObject(kFirstUnit, 100.0f, 0.0f, 100.0f);
    RotateObject(kFirstUnit, 0.0f, c.heading + 0.3f, 0.0f);
    // Both angles get the same 0.3, which keeps their difference as listed but moves them off
    // whole degrees. The target point lies 50 away with x from the sine and z from the cosine,
    // since heading 0 looks along +z and 90 along +x.
    const float rad = (c.towards + 0.3f) * 3.14159265f / 180.0f;
    EXPECT_EQ(cb::TurnTowards(kFirstUnit, 100.0f + 50.0f * std::sin(rad), 0.0f, 100.0f + 50.0f * std::cos(rad), 0.0f),
              c.turn);
    EXPECT_NEAR(ObjectAngleY(kFirstUnit), c.heading + 0.3f, 1e-3f) << "the angles are restored";
  }
  // A walking combatant turns 2 degrees a frame until it faces its goal.
  const int32_t a = Put(0, 1, 300.0f, 100.0f, 90.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.state = cb::kMove;
  r.goalX = 300.0f;
  r.goalZ = 10.0f;  // straight behind its left: heading 180
  cb::StepComputerCombatant(a);
  EXPECT_NEAR(ObjectAngleY(kFirstUnit + a), 92.0f, 1e-3f);
  // The 90 degrees need at most 45 steps at 2 a frame, so 60 more are plenty. The tolerance of 5
  // leaves room for the four-degree window, in which turning stops short of the exact heading.
  for (int32_t n = 0; n < 60; ++n) cb::StepComputerCombatant(a);
  EXPECT_NEAR(ObjectAngleY(kFirstUnit + a), 180.0f, 5.0f);
}

TEST_F(Behaviour, ADeadVehicleBecomesAWreckAndGoesASoldierKeepsHisLook) {
  // Image 74, the wreck's texture: a 2 x 2 picture.
  MakeMemblock(1, 12 + 16);
  WriteMemblockDword(1, 0, 2);
  WriteMemblockDword(1, 4, 2);
  WriteMemblockDword(1, 8, 32);
  MemblockToImage(1, 74);
  DeleteMemblock(1);
  ASSERT_TRUE(ImageExists(74));
  // Answers -1 for a missing object or one without meshes, so an expected 0 also proves that the
  // body is still there with its plain look.
  auto image = [](int32_t object) {
    const engine::object3d::ObjectRecord* o = engine::object3d::ObjectInSlot(object);
    return o && !o->meshes.empty() ? o->meshes[0]->stages[0].imageNumber : -1;
  };
  struct Case {
    int32_t unitClass;
    bool wreck;
  };
  const Case cases[] = {{21, true}, {10, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(1, c.unitClass, 100.0f, 100.0f, 90.0f);
    const int32_t o = kFirstUnit + a;
    // The particles carry the body's own object number, which is how the wreck step can be checked
    // for removing them.
    MakeParticles(o, 77, 5, 1.0f);  // the fire that burns on the vehicle
    cb::CombatantTable[a].health = 0;
    cb::BattleView.battleEndRequested = 1;  // no replacement here
    // Runs 479 steps, one short of the change, to show that nothing happens early; the single step
    // after the checks is number 480.
    for (int32_t f = 1; f < 480; ++f) cb::StepComputerCombatants();
    EXPECT_EQ(image(o), 0);
    EXPECT_TRUE(ParticlesExist(o));
    cb::StepComputerCombatants();
    EXPECT_EQ(cb::CombatantTable[a].state, cb::kDead);
    EXPECT_EQ(cb::CombatantTable[a].deathFrames, 480);
    EXPECT_EQ(image(o), c.wreck ? 74 : 0);
    EXPECT_EQ(ParticlesExist(o) == 0, c.wreck);
    // The soldier's fire is still burning here. It must go before a later case makes particles
    // under the same number.
    DeleteParticles(o);
    // Another 479 steps bring the count to 959 with the body still present; the 960th removes it
    // and clears the row's object number.
    for (int32_t f = 481; f < 960; ++f) cb::StepComputerCombatants();
    EXPECT_TRUE(ObjectExist(o));
    cb::StepComputerCombatants();
    EXPECT_FALSE(ObjectExist(o));
    EXPECT_EQ(cb::CombatantTable[a].object, 0);
  }
  // Before the battle is decided the dead are replaced from their nation's stacks.
  cb::BattleView.battleEndRequested = 0;
  // Gives the attacker a point for the replacement to arrive at. It lies at x 600 while the dead
  // man fell at 100, so the position check at the end tells a new body from the old one.
  Point(2, kAttacker);
  const int32_t a = Put(1, 1, 100.0f, 100.0f, 90.0f);
  cb::CombatantTable[a].health = 0;
  for (int32_t f = 0; f < 960; ++f) cb::StepComputerCombatants();
  EXPECT_EQ(Live(), 1);
  EXPECT_EQ(cb::CombatantTable[a].nation, kAttacker);
  EXPECT_GE(ObjectPositionX(kFirstUnit + a), points[2].x);
}

class Animation : public Behaviour {
 protected:
  // The base SetUp has to come first because it installs the box-making hook that is replaced
  // here. The model is written into the working folder so that the hook can load it by its bare
  // name.
  void SetUp() override {
    Behaviour::SetUp();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::ifstream in(testsupport::SourceFolder() + "/tests/engine/object3d/models/tank-text.x", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("anim.x", std::vector<uint8_t>(text.begin(), text.end())));
    // Starts from a copy of the installed hooks, so the capture point hook stays in place and just
    // the body maker changes.
    cb::CombatantHooks h = cb::Hooks();
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float, float) {
      LoadObject("anim.x", object);
      PositionObject(object, x, y, z);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
    };
    cb::SetCombatantHooks(h);
  }
};

TEST_F(Animation, FramesAtHalfAndFullSpeedLoopingAndOnce) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f, 90.0f);
  ASSERT_GE(TotalObjectFrames(kFirstUnit + a), 1);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  struct Case {
    const char* what;
    bool running, once;
    std::vector<int32_t> frames;  // after each step
  };
  const Case cases[] = {
      {"walking loop at 50", false, false, {2, 2, 3, 3, 4, 4, 2, 2, 3, 3}},
      {"running loop at 100", true, false, {2, 3, 4, 2, 3, 4, 2}},
      {"once at 100 ends after the last frame", true, true, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to be set before the animation starts, because starting it picks the speed: 100 when
    // running, 50 otherwise. At 50 a frame lasts two steps, at 100 one.
    r.running = c.running ? 1 : 0;
    if (c.once)
      cb::PlayAnimationOnce(a, 2, 4);
    else
      cb::PlayLoopAnimation(a, 2, 4);
    EXPECT_EQ(r.animSpeed, c.running ? 100 : 50);
    for (size_t n = 0; n < c.frames.size(); ++n) {
      cb::StepAnimation(a);
      EXPECT_EQ(r.animFrame, c.frames[n]) << n;
      // The object's own frame is compared at the steps where the record's frame changes, which
      // leaves out the first step and the repeats at half speed.
      if (n > 0 && c.frames[n] != c.frames[n - 1]) {
        EXPECT_EQ(ObjectFrame(kFirstUnit + a), c.frames[n]) << n;
      }
    }
    if (c.once) {
      // The flags are raised by hand so that the step after the last frame has something to clear;
      // running is already 1 from the case.
      r.aiming = r.walking = r.hitReaction = 1;
      cb::StepAnimation(a);
      EXPECT_EQ(r.animOnce, 0);
      EXPECT_EQ(r.aiming + r.walking + r.hitReaction + r.running, 0) << "the step flags are cleared";
    }
    cb::StopCombatantAnimation(a);
  }
  // Nothing starts on an object without frames.
  MakeObjectBox(kFirstUnit + 1, 1, 1, 1);
  // The row is tied to the box directly, without a spawn, because a spawned body would load the
  // animated model.
  cb::CombatantTable[1].object = kFirstUnit + 1;
  cb::PlayLoopAnimation(1, 2, 4);
  EXPECT_EQ(cb::CombatantTable[1].animLooping, 0);
}

// Two riflemen 60 apart on the flat field. The shots part is this test's
// stand-in: every shot hits for 3.
class Duel : public Behaviour {
 protected:
  // Calls SetUp again so that a second run in the same test starts from the same empty tables as
  // the first. Returns one line a frame and adds the states seen to the caller's set.
  std::vector<std::string> Run(int32_t seed, std::set<int32_t>& states) {
    SetUp();
    gd::UnitTypeTable[3].durability = 1;
    cb::CombatantHooks h = cb::Hooks();
    h.computerFireStep = [](int32_t i) {
      cb::CombatantRecord& c = cb::CombatantTable[i];
      // The target check also protects the table access below, as a combatant without a target has
      // index -1.
      if (c.reloadCountdown > 0 || c.ammunition <= 0 || c.targetIndex < 0) return;
      --c.ammunition;
      c.reloadCountdown = c.reloadFrames;
      c.aiming = c.firing = 1;
      c.aimCountdown = 8;
      // Damage is added up and left pending for the target's own step, so hits that arrive
      // together all count.
      cb::CombatantTable[c.targetIndex].pendingDamage += 3;
      cb::CombatantTable[c.targetIndex].hitFlag = 1;
    };
    cb::SetCombatantHooks(h);
    Type(3, 1);
    Type(4, 1);
    // Type writes a durability of 10, so the value 1 has to be set after it.
    gd::UnitTypeTable[3].durability = gd::UnitTypeTable[4].durability = 1;
    Stack(0, 3, kDefender, 3, 1);
    Stack(1, 4, kAttacker, 4, 1);
    const int32_t a = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 0, 200.0f, 0.0f, 128.0f);
    const int32_t b = cb::SpawnCombatant(kAttacker, kProvince, 1, 4, 0, -1, -1, 0, 260.0f, 0.0f, 128.0f);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // One unit a side: the first loss breaks that side.
    cb::BattleView.battleModeActive = 1;
    game::units::AttackerUnitCount() = game::units::DefenderUnitCount() = 1;
    // Seeded after the spawns, so the duel begins at the same place in the random sequence
    // whatever the setup has drawn.
    SeedRandom(seed);
    std::vector<std::string> trace;
    // The frame limit ends a duel in which nobody dies; the test then fails on its checks instead
    // of hanging.
    for (int32_t f = 0; f < 6000 && !cb::BattleView.battleEndRequested; ++f) {
      cb::StepComputerCombatants();
      std::string line;
      for (int32_t i : {a, b}) {
        const cb::CombatantRecord& c = cb::CombatantTable[i];
        states.insert(c.state);
        char text[96];
        // Position and heading read as 0 once the body is gone, so the frame of the removal is
        // part of the trace too.
        std::snprintf(text, sizeof text, "%d %d %d %.3f %.3f|", c.state, c.health, c.targetIndex,
                      c.object > 0 ? ObjectPositionX(c.object) : 0.0f, c.object > 0 ? ObjectAngleY(c.object) : 0.0f);
        line += text;
      }
      trace.push_back(line);
    }
    return trace;
  }
};

TEST_F(Duel, SearchMoveFireHitAndDeathRepeatFrameByFrame) {
  std::set<int32_t> states;
  const std::vector<std::string> first = Run(5, states);
  // The sets must be equal: a state that was not reached fails the test, and so does one outside
  // the six.
  EXPECT_EQ(states, (std::set<int32_t>{cb::kStand, cb::kSearch, cb::kMove, cb::kFire, cb::kHit, cb::kDead}));
  EXPECT_EQ(cb::BattleView.battleEndRequested, 1) << "the dead one's side broke when it was removed";
  // The battle ends when the dead man is removed, 960 frames after his death, so the fight before
  // it makes the trace longer than that.
  EXPECT_GT(first.size(), 960u);
  std::set<int32_t> again;
  const std::vector<std::string> second = Run(5, again);
  // Fatal on purpose, since the loop indexes both traces by the length of the first.
  ASSERT_EQ(first.size(), second.size());
  for (size_t f = 0; f < first.size(); ++f) ASSERT_EQ(first[f], second[f]) << "frame " << f;
}

}  // namespace
}  // namespace combtest
