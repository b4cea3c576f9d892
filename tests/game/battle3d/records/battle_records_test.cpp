// The battle's network records on the started engine (null device): what a
// peer's battle record and single-field record change, what they may not
// change, the positions each machine sends, the sharing of combatants among
// the players and the control records the battle sends.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/records/battle_records.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/net_tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/fs.h"
#include "tests/game/battle3d/combatants/combatant_fixture.h"
#include "tests/support/test_helpers.h"

namespace combtest {
namespace {

namespace b3 = game::battle3d;

// One call of the sendRecord hook, without its text argument. The hook fills it by position from a
// brace list, and the first seven members are all int32_t, so a changed member order would still
// compile and put values under the wrong names.
struct SentRecord {
  int32_t addressee, type, index, sub1, sub2, field, integer;
  float real;
};

// The fixture replaces the outlets of the battle records and shots with lambdas that log into the
// vectors below. A test applies or sends records and then reads the combatant table, the engine
// objects and these logs, without a network or real waiting.
class Records : public CombatantTest {
 protected:
  void SetUp() override {
    CombatantTest::SetUp();
    // These globals outlive a single test. Clearing the received poses keeps an x or y left over
    // from one test from being completed by a z in the next.
    std::memset(&gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    gd::TurnNation = 0;
    b3::ResetReceivedPoses();
    sent.clear();
    smokes.clear();
    b3::BattleRecordHooks h;
    h.sendRecord = [this](int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                          int32_t integer, float real, const char*) {
      sent.push_back({addressee, type, index, sub1, sub2, field, integer, real});
    };
    // The fixed 7.5 differs from the height 0 at which Put places objects and from the heights the
    // tests send, so an object at 7.5 must have taken its height from this hook.
    h.groundHeight = [](float, float) { return 7.5f; };
    // Waits are only noted, so a send that pauses for whole seconds costs the test no time and its
    // pauses can be compared as a list.
    h.wait = [this](int32_t ms) { waits.push_back(ms); };
    h.runNetTick = [this] { ++ticks; };
    h.sync = [] {};
    b3::SetBattleRecordHooks(h);
    game::battle3d::shots::ShotHooks s;
    s.makeObjectSmoke = [this](int32_t object, int32_t image, int32_t strength, int32_t) {
      smokes.push_back({object, image, strength});
    };
    game::battle3d::shots::SetShotHooks(s);
  }
  void TearDown() override {
    // The lambdas capture this fixture, so they are dropped while it still exists; a later call
    // through them would write into a destroyed object.
    b3::SetBattleRecordHooks({});
    game::battle3d::shots::SetShotHooks({});
    CombatantTest::TearDown();
  }

  // A combatant of the class at (x, 0, z): foot soldier, vehicle or aircraft by class.
  int32_t Put(int32_t side, int32_t unitClass, float x, float z, int32_t typeRow = 3) {
    // Classes 30 to 49 count as aircraft. Class 1 thus gives the type value 0 and "Soft", class 21
    // gives 4 and "Soft", and class 30 gives 5 and "Air".
    const bool air = unitClass >= 30 && unitClass < 50;
    Type(typeRow, unitClass, unitClass < 10 ? 0 : (air ? 5 : 4), air ? "Air" : "Soft");
    Stack(side, typeRow, side == 0 ? kDefender : kAttacker, typeRow, 5);
    const int32_t i =
        cb::SpawnCombatant(side == 0 ? kDefender : kAttacker, kProvince, side, typeRow, 0, -1, -1, 0, x, 0.0f, z);
    // EXPECT is used because ASSERT needs a function that returns void. After a failed spawn the
    // negative index still reaches the caller.
    EXPECT_GE(i, 0);
    return i;
  }

  // Both the integer and the real are passed on, and the code decides which one counts. Callers
  // that send a position or angle give 0 for the integer.
  static void Apply(int32_t i, int32_t code, int32_t integer, float real = 0.0f) {
    b3::ApplyBattleRecord(b3::kBattleRecordType, i, code, integer, real, "");
  }

  struct Smoke {
    int32_t object, image, strength;
  };
  std::vector<SentRecord> sent;
  std::vector<Smoke> smokes;
  std::vector<int32_t> waits;
  int32_t ticks = 0;
};

// A byte copy of the table, padding and all, to show that nothing changed.
std::vector<uint8_t> Snapshot() {
  std::vector<uint8_t> bytes(sizeof cb::CombatantTable);
  std::memcpy(bytes.data(), cb::CombatantTable, bytes.size());
  return bytes;
}

TEST_F(Records, EachBattleRecordCodeSetsItsField) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t b = Put(1, 1, 200.0f, 120.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  // The reader returns an int32_t for integer and float fields alike, so one table covers both.
  // Goals with decimals are scaled first: 321.5 times 10 gives 3215 and -4.25 times 100 gives
  // -425, both exact in binary, so the cast cuts nothing off.
  struct Case {
    int32_t code;
    int32_t integer;
    float real;
    int32_t (*read)(const cb::CombatantRecord&);
    int32_t want;
  };
  const Case cases[] = {
      {b3::kCodeTargetIndex, 0, 0.0f, [](const cb::CombatantRecord& c) { return c.targetIndex; }, 0},
      {b3::kCodeGoalX, 0, 321.5f, [](const cb::CombatantRecord& c) { return int32_t(c.goalX * 10); }, 3215},
      {b3::kCodeGoalY, 0, -4.25f, [](const cb::CombatantRecord& c) { return int32_t(c.goalY * 100); }, -425},
      {b3::kCodeGoalZ, 0, 77.0f, [](const cb::CombatantRecord& c) { return int32_t(c.goalZ); }, 77},
      {b3::kCodeAmmunition, 17, 0.0f, [](const cb::CombatantRecord& c) { return c.ammunition; }, 17},
      {b3::kCodeReloadCountdown, 45, 0.0f, [](const cb::CombatantRecord& c) { return c.reloadCountdown; }, 45},
      {b3::kCodeDamageToReport, 9, 0.0f, [](const cb::CombatantRecord& c) { return c.damageToReport; }, 9},
      {b3::kCodeDeathFrames, 300, 0.0f, [](const cb::CombatantRecord& c) { return c.deathFrames; }, 300},
      {b3::kCodeHealth, 12, 0.0f, [](const cb::CombatantRecord& c) { return c.health; }, 12},
      {b3::kCodeState, cb::kMove, 0.0f, [](const cb::CombatantRecord& c) { return c.state; }, cb::kMove},
  };
  // The rows run on one combatant without a reset between them. The state row comes last and
  // leaves it in kMove, one of the two states in which the position records further down may move
  // the object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The target row holds only a placeholder 0. The index of the second combatant takes its place
    // both as the value sent and as the value wanted.
    Apply(a, c.code, c.code == b3::kCodeTargetIndex ? b : c.integer, c.real);
    EXPECT_EQ(c.read(r), c.code == b3::kCodeTargetIndex ? b : c.want);
  }
  // The target object follows from the target index, none for -1.
  EXPECT_EQ(r.targetObject, kFirstUnit + b);
  Apply(a, b3::kCodeTargetIndex, -1);
  EXPECT_EQ(r.targetIndex, -1);
  EXPECT_EQ(r.targetObject, 0);
  // A state record marks the combatant as moved by its peer.
  EXPECT_EQ(r.remoteUpdate, 1);

  // Position and angles: kept until the last of the three arrives.
  const int32_t o = kFirstUnit + a;
  Apply(a, b3::kCodePositionX, 0, 150.0f);
  Apply(a, b3::kCodePositionY, 0, 3.0f);
  EXPECT_FLOAT_EQ(ObjectPositionX(o), 100.0f);
  EXPECT_FLOAT_EQ(b3::ReceivedPose(a).x, 150.0f);
  // z completes the position, so x goes from 100 to 150 and z from 100 to 90 in one step. Up to
  // here the new x was visible only in the received pose.
  Apply(a, b3::kCodePositionZ, 0, 90.0f);
  EXPECT_FLOAT_EQ(ObjectPositionX(o), 150.0f);
  EXPECT_FLOAT_EQ(ObjectPositionZ(o), 90.0f);
  Apply(a, b3::kCodeAngleX, 0, 10.0f);
  Apply(a, b3::kCodeAngleY, 0, 45.0f);
  EXPECT_NEAR(ObjectAngleY(o), 270.0f, 1e-3f);  // side 0 faces 270 when it comes in
  Apply(a, b3::kCodeAngleZ, 0, 5.0f);
  EXPECT_NEAR(ObjectAngleX(o), 10.0f, 1e-3f);
  EXPECT_NEAR(ObjectAngleY(o), 45.0f, 1e-3f);
  EXPECT_NEAR(ObjectAngleZ(o), 5.0f, 1e-3f);
}

// The bad values sit just outside what is accepted: 68 follows the last row 67, code 17 follows
// the last code 16, and state 6 follows the six states 0 to 5. Target -2 is used because -1 is
// valid and means no target.
TEST_F(Records, RecordsForNoCombatantOrOfUnknownKindChangeNothing) {
  // The returned index is not kept. The cases and the position check below rely on this combatant
  // being in row 0 with object kFirstUnit.
  Put(0, 1, 100.0f, 100.0f);
  const std::vector<uint8_t> before = Snapshot();
  struct Case {
    const char* what;
    int32_t type, combatant, code, integer;
    float real;
  };
  const Case cases[] = {
      {"combatant 68", b3::kBattleRecordType, 68, b3::kCodeHealth, 5, 0.0f},
      {"combatant -1", b3::kBattleRecordType, -1, b3::kCodeHealth, 5, 0.0f},
      {"another record type", 2001, 0, b3::kCodeHealth, 5, 0.0f},
      {"code 0", b3::kBattleRecordType, 0, 0, 5, 0.0f},
      {"code 17", b3::kBattleRecordType, 0, 17, 5, 0.0f},
      {"state -1", b3::kBattleRecordType, 0, b3::kCodeState, -1, 0.0f},
      {"state 6", b3::kBattleRecordType, 0, b3::kCodeState, 6, 0.0f},
      {"target 68", b3::kBattleRecordType, 0, b3::kCodeTargetIndex, 68, 0.0f},
      {"target -2", b3::kBattleRecordType, 0, b3::kCodeTargetIndex, -2, 0.0f},
      {"goal not a number", b3::kBattleRecordType, 0, b3::kCodeGoalX, 0, std::numeric_limits<float>::quiet_NaN()},
      {"goal infinite", b3::kBattleRecordType, 0, b3::kCodeGoalZ, 0, std::numeric_limits<float>::infinity()},
  };
  // One snapshot serves all rows, because none may change the table. If one row does, the rows
  // after it fail as well, so the first failure is the one to look at.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b3::ApplyBattleRecord(c.type, c.combatant, c.code, c.integer, c.real, "");
    EXPECT_EQ(Snapshot(), before);
  }
  // A position that is not a number never reaches the object.
  Apply(0, b3::kCodePositionX, 0, std::numeric_limits<float>::quiet_NaN());
  // z is the record that completes a position. Without it the bad x would stay in the received
  // pose and the checks on the object would prove nothing.
  Apply(0, b3::kCodePositionZ, 0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(std::isfinite(ObjectPositionX(kFirstUnit)));
  EXPECT_TRUE(std::isfinite(ObjectPositionZ(kFirstUnit)));
}

// Target objects are accepted as 0, as an object in the battle's free range, or as the object of a
// combatant row. That is why kFirstUnit + 68, one past the last row, is refused although
// kFirstUnit + b is taken.
TEST_F(Records, SingleFieldsAreCheckedBeforeTheyAreStored) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t b = Put(1, 1, 200.0f, 100.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  // A battle world object of the free range.
  const int32_t world = gd::ObjectNumberRanges[gd::kRangeFree] + 3;
  struct Case {
    const char* what;
    int32_t combatant, code, integer;
    bool stored;
  };
  // The rows build on each other. Damage 0 follows 14 and target -1 follows b, so these accepted
  // values have to overwrite something and cannot pass merely because the field already held them.
  const Case cases[] = {
      {"owner", a, b3::kFieldOwner, 7, true},
      {"target index", a, b3::kFieldTargetIndex, b, true},
      {"target index none", a, b3::kFieldTargetIndex, -1, true},
      {"target index 68", a, b3::kFieldTargetIndex, 68, false},
      {"target index -2", a, b3::kFieldTargetIndex, -2, false},
      {"target object of a combatant", a, b3::kFieldTargetObject, kFirstUnit + b, true},
      {"target object of the field", a, b3::kFieldTargetObject, world, true},
      {"no target object", a, b3::kFieldTargetObject, 0, true},
      {"target object outside the battle", a, b3::kFieldTargetObject, 3, false},
      {"target object past the rows", a, b3::kFieldTargetObject, kFirstUnit + 68, false},
      {"target object below 0", a, b3::kFieldTargetObject, -5, false},
      {"pending damage", a, b3::kFieldPendingDamage, 14, true},
      {"no damage", a, b3::kFieldPendingDamage, 0, true},
      {"negative damage", a, b3::kFieldPendingDamage, -3, false},
      {"hit flag", a, b3::kFieldHitFlag, 1, true},
      {"unknown code 5", a, 5, 1, false},
      {"unknown code 20", a, 20, 1, false},
      {"unknown code 23", a, 23, 1, false},
      {"combatant 68", 68, b3::kFieldPendingDamage, 4, false},
      {"combatant -1", -1, b3::kFieldPendingDamage, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each row, unlike in the test above, since accepted rows change the table and
    // a refused row must be compared with the state just before it.
    const std::vector<uint8_t> before = Snapshot();
    b3::ApplyCombatantField(c.combatant, c.code, c.integer);
    if (c.stored) {
      switch (c.code) {
        case b3::kFieldOwner: EXPECT_EQ(r.ownerPlayerId, c.integer); break;
        case b3::kFieldTargetIndex: EXPECT_EQ(r.targetIndex, c.integer); break;
        case b3::kFieldTargetObject: EXPECT_EQ(r.targetObject, c.integer); break;
        case b3::kFieldPendingDamage: EXPECT_EQ(r.pendingDamage, c.integer); break;
        case b3::kFieldHitFlag: EXPECT_EQ(r.hitFlag, 1); break;
        // A newly accepted code needs a case of its own here, because the default checks nothing.
        default: break;
      }
    } else {
      EXPECT_EQ(Snapshot(), before);
    }
  }
  // The hit flag is set only by the value 1.
  b3::ApplyCombatantField(a, b3::kFieldHitFlag, 2);
  EXPECT_EQ(r.hitFlag, 0);
}

// The received pose is kept in each of the six states. Only the step that carries it over to the
// object, and the remoteUpdate mark, depend on the state.
TEST_F(Records, APositionMovesOnlyAStandingOrMovingCombatant) {
  struct Case {
    int32_t state;
    bool moves;
  };
  const Case cases[] = {{cb::kStand, true},  {cb::kSearch, false}, {cb::kMove, true},
                        {cb::kFire, false},  {cb::kHit, false},    {cb::kDead, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Emptying the table gives each round a fresh combatant at (100, 100), so a move from an
    // earlier round cannot hide a missing one.
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    // The state is written straight into the row, since a state record would set remoteUpdate by
    // itself. With the flag then cleared, a 1 at the end can come only from the position.
    r.state = c.state;
    r.remoteUpdate = 0;
    Apply(a, b3::kCodePositionX, 0, 140.0f);
    Apply(a, b3::kCodePositionY, 0, 2.0f);
    Apply(a, b3::kCodePositionZ, 0, 60.0f);
    EXPECT_FLOAT_EQ(b3::ReceivedPose(a).x, 140.0f);
    EXPECT_FLOAT_EQ(b3::ReceivedPose(a).z, 60.0f);
    EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + a), c.moves ? 140.0f : 100.0f);
    EXPECT_FLOAT_EQ(ObjectPositionZ(kFirstUnit + a), c.moves ? 60.0f : 100.0f);
    EXPECT_EQ(r.remoteUpdate, c.moves ? 1 : 0);
  }
}

// All three get the same position with height 42. The two ground classes end at the 7.5 of the
// groundHeight hook and only the aircraft keeps the sent height.
TEST_F(Records, AnAircraftFliesAtTheSentHeightAGroundUnitStandsOnTheGround) {
  struct Case {
    const char* what;
    int32_t unitClass;
    float wantY;
  };
  const Case cases[] = {{"foot soldier", 1, 7.5f}, {"tank", 21, 7.5f}, {"fighter", 30, 42.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, c.unitClass, 100.0f, 100.0f);
    // A position reaches the object only in kStand or kMove, so the state is fixed before the
    // records are applied.
    cb::CombatantTable[a].state = cb::kMove;
    Apply(a, b3::kCodePositionX, 0, 120.0f);
    Apply(a, b3::kCodePositionY, 0, 42.0f);
    Apply(a, b3::kCodePositionZ, 0, 110.0f);
    EXPECT_FLOAT_EQ(ObjectPositionY(kFirstUnit + a), c.wantY);
  }
}

TEST_F(Records, AStateOfAPlayersCombatantPlaysItsEffects) {
  // A playerNumber other than 0 is what makes the nation count as a player's and turns the effects
  // on. The last block of the test sets it back to 0 and leaves the platformId alone.
  gd::PlayerSlotTable[kDefender].playerNumber = 2;
  gd::PlayerSlotTable[kDefender].platformId = 7;
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  const int32_t o = kFirstUnit + a;
  // This matters for all that follows: on an object with frames the hit and dead records start an
  // animation and make no smoke, as the animated tests show.
  ASSERT_EQ(TotalObjectFrames(o), 0);  // a box: no animation, frame 0

  // Hit: smoke of ten times the pending damage, the hit countdown, the hit mark.
  r.pendingDamage = 3;
  Apply(a, b3::kCodeState, cb::kHit);
  ASSERT_EQ(smokes.size(), 1u);
  EXPECT_EQ(smokes[0].object, o);
  EXPECT_EQ(smokes[0].image, 68);
  EXPECT_EQ(smokes[0].strength, 30);
  EXPECT_EQ(r.hitCountdown, 32);
  EXPECT_EQ(r.hitReaction, 1);

  // Already marked hit: only the state changes.
  r.hitCountdown = 5;
  r.state = cb::kFire;
  r.pendingDamage = 8;
  Apply(a, b3::kCodeState, cb::kHit);
  EXPECT_EQ(r.state, cb::kHit);
  EXPECT_EQ(smokes.size(), 1u);
  EXPECT_EQ(r.hitCountdown, 5);
  EXPECT_EQ(r.animLooping + r.animOnce, 0);

  // Dead without kill frames: the object's own emitter gives way to smoke and the wreck (image 74).
  MakeMemblock(1, 12 + 16);
  WriteMemblockDword(1, 0, 2);
  WriteMemblockDword(1, 4, 2);
  WriteMemblockDword(1, 8, 32);
  MemblockToImage(1, 74);
  DeleteMemblock(1);
  // The emitter carries the object's own number, so the check below can tell that the death
  // removed it and did not just add smoke beside it.
  MakeParticles(o, 77, 5, 1.0f);
  Apply(a, b3::kCodeState, cb::kDead);
  EXPECT_EQ(r.dying, 1);
  EXPECT_FALSE(ParticlesExist(o));
  ASSERT_EQ(smokes.size(), 2u);
  // The wanted strength is cut to an integer in the same way as the value the hook receives,
  // because the object's size times 10 need not be whole.
  EXPECT_EQ(smokes[1].strength, static_cast<int32_t>(ObjectSize(o) * 10.0f));
  // A second death record does it once only.
  Apply(a, b3::kCodeState, cb::kDead);
  EXPECT_EQ(smokes.size(), 2u);

  // Fire: the muzzle smoke shows in front of the object.
  const int32_t s = r.smokeEmitter;
  ASSERT_GT(s, 0);
  gd::UnitTypeTable[r.unitType].firstPersonData.softHit = 6;
  Apply(a, b3::kCodeState, cb::kFire);
  // The smoke belongs half the object's width along its heading, with sine for x and cosine for z.
  // At the 270 degrees side 0 starts with, the sine is -1 and the cosine 0, so it sits half a
  // width toward lower x.
  const float half = 0.5f * ObjectSizeX(o);
  EXPECT_NEAR(GetParticlesPositionX(s), ObjectPositionX(o) + SinDegrees(ObjectAngleY(o)) * half, 1e-3f);
  EXPECT_NEAR(GetParticlesPositionZ(s), ObjectPositionZ(o) + CosDegrees(ObjectAngleY(o)) * half, 1e-3f);

  // A nation without a network player gets no effects.
  gd::PlayerSlotTable[kDefender].playerNumber = 0;
  // The hit mark is cleared first, since a mark of 1 would suppress the smoke too and the check
  // would not show that the missing player is the reason.
  r.hitReaction = 0;
  Apply(a, b3::kCodeState, cb::kHit);
  EXPECT_EQ(smokes.size(), 2u);
  EXPECT_EQ(r.hitReaction, 0);
  EXPECT_EQ(r.state, cb::kHit);
}

// Runs the same records on objects loaded from a model with frames, so that state records take the
// animation path instead of the smoke path. It needs the tank model from the source tree and a
// folder it can write to.
class AnimatedRecords : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::ifstream in(testsupport::SourceFolder() + "/tests/engine/object3d/models/tank-text.x", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration. A file that did not open gives an empty text, which the next check catches.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("anim.x", std::vector<uint8_t>(text.begin(), text.end())));
    // Starts from the hooks already in place and changes only the creation of objects, so the
    // other hooks of the base fixture stay as they are.
    cb::CombatantHooks h = cb::Hooks();
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float, float) {
      LoadObject("anim.x", object);
      PositionObject(object, x, y, z);
    };
    cb::SetCombatantHooks(h);
    gd::ModelRecord& m = gd::ModelTable[0];
    // The five ranges follow each other without overlap, from 0 to 19, so a frame number belongs
    // to exactly one range and the first frame of a running animation tells which state started
    // it.
    m.frameIdleStart = 0, m.frameIdleEnd = 1;
    m.framesMoveStart = 2, m.framesMoveEnd = 4;
    m.frameFireStart = 5, m.frameFireEnd = 12;
    m.frameHitStart = 13, m.frameHitEnd = 15;
    m.frameKillStart = 16, m.frameKillEnd = 19;
    // Must come after Records::SetUp, which zeroes the slot table. Without a player number a state
    // record stops the animation instead of starting one.
    gd::PlayerSlotTable[kDefender].playerNumber = 2;
  }
};

TEST_F(AnimatedRecords, AnIdleAnimationPlayerStartsTheStatesFrames) {
  struct Case {
    int32_t state;
    int32_t first, last;
    bool loop;
  };
  // Searching uses the idle frames. Only searching and moving loop; fire, hit and death play once.
  const Case cases[] = {{cb::kSearch, 0, 1, true}, {cb::kMove, 2, 4, true},   {cb::kFire, 5, 12, false},
                        {cb::kHit, 13, 15, false}, {cb::kDead, 16, 19, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    const int32_t a = Put(0, 1, 100.0f, 100.0f);
    ASSERT_GE(TotalObjectFrames(kFirstUnit + a), 1);
    cb::CombatantRecord& r = cb::CombatantTable[a];
    // Both flags start at 1 so that the zeros checked below show they were cleared by the record.
    r.walking = r.dying = 1;
    Apply(a, b3::kCodeState, c.state);
    EXPECT_EQ(r.animFirst, c.first);
    EXPECT_EQ(r.animLast, c.last);
    EXPECT_EQ(r.animLooping, c.loop ? 1 : 0);
    EXPECT_EQ(r.animOnce, c.loop ? 0 : 1);
    EXPECT_EQ(r.walking, 0);
    EXPECT_EQ(r.dying, 0);
    // Checked for hit and dead as well, the two states that make smoke on an object without
    // frames.
    EXPECT_TRUE(smokes.empty());
  }
  // State 0, or a nation without a player, stops the animation.
  const int32_t a = 0;
  ASSERT_EQ(cb::CombatantTable[a].animOnce, 1);
  Apply(a, b3::kCodeState, cb::kStand);
  EXPECT_EQ(cb::CombatantTable[a].animLooping + cb::CombatantTable[a].animOnce, 0);
}

TEST_F(AnimatedRecords, AnimationNearlyDoneWithinFiveFramesOfTheEnd) {
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t o = kFirstUnit + a;
  struct Case {
    int32_t frame;
    int32_t want;
    bool emitterGone;
  };
  // The fire range ends at 12, so frame 6 is too early and 7 is near the end. The hit range 13 to
  // 15 is shorter than five frames: its mark, 15 - 5 = 10, lies before its start, so even its
  // first frame counts. Idle and move frames answer 1 as well but leave the emitter alone.
  const Case cases[] = {
      {5, 0, false},   // fire range, end 12
      {6, 0, false},
      {7, 1, true},    // 12 - 5
      {13, 1, true},   // hit range, end 15
      {1, 1, false},   // the idle range is no range of its own
      {3, 1, false},
      {19, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // Made anew in each round, because a call that finds the animation nearly done may delete it.
    // The end of the round deletes a survivor, so the number is free again.
    MakeParticles(o, 77, 5, 1.0f);
    SetObjectFrameInteger(o, c.frame);
    ASSERT_EQ(ObjectFrame(o), c.frame);
    EXPECT_EQ(b3::AnimationNearlyDone(a), c.want);
    EXPECT_EQ(ParticlesExist(o) == 0, c.emitterGone);
    if (ParticlesExist(o)) DeleteParticles(o);
  }
  // A move record outside the move range waits for the fire frames to end.
  SetObjectFrameInteger(o, 5);
  cb::PlayAnimationOnce(a, 5, 12);
  cb::CombatantTable[a].state = cb::kFire;
  Apply(a, b3::kCodeState, cb::kMove);
  EXPECT_EQ(cb::CombatantTable[a].animFirst, 5);
  SetObjectFrameInteger(o, 11);
  Apply(a, b3::kCodeState, cb::kMove);
  EXPECT_EQ(cb::CombatantTable[a].animFirst, 2);
  EXPECT_EQ(cb::CombatantTable[a].animLooping, 1);
}

TEST_F(Records, EachMachineSendsTheSixteenRecordsOfItsOwnCombatants) {
  // The sending machine is known by the platform id in the slot of TurnNation, here 5. Of the
  // three combatants a and c have owner 5 and b has 6, so two times 16 records go out and b,
  // though between them, is skipped.
  gd::TurnNation = 2;
  gd::PlayerSlotTable[2].platformId = 5;
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  const int32_t b = Put(0, 1, 110.0f, 100.0f);
  const int32_t c = Put(1, 1, 120.0f, 100.0f);
  cb::CombatantTable[a].ownerPlayerId = 5;
  cb::CombatantTable[b].ownerPlayerId = 6;
  cb::CombatantTable[c].ownerPlayerId = 5;
  cb::CombatantTable[c].health = 33;
  cb::CombatantTable[c].ammunition = 4;
  RotateObject(kFirstUnit + a, 12.0f, 30.0f, 0.0f);
  RotateObject(kFirstUnit + c, 12.0f, 30.0f, 0.0f);
  // Both a and c are tilted by 12 degrees, but only the machine's own combatant a sends 0 for it.
  // The copy on another machine therefore stays upright while c keeps its tilt.
  cb::OwnCombatantIndex = a;
  b3::SendCombatantPositions();
  ASSERT_EQ(sent.size(), 32u);
  for (size_t k = 0; k < sent.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sent[k].type, b3::kBattleRecordType);
    EXPECT_EQ(sent[k].index, k < 16 ? a : c);
    // The codes go out in order from 1 to 16, so code n of a combatant stands at n - 1 in its
    // block. That is how the fixed positions below are found: sent[16 + 15] is code 16 of c.
    EXPECT_EQ(sent[k].field, static_cast<int32_t>(k % 16) + 1);
    EXPECT_EQ(sent[k].addressee, 0);
  }
  EXPECT_FLOAT_EQ(sent[1].real, 100.0f);   // x
  EXPECT_FLOAT_EQ(sent[4].real, 0.0f);     // the own combatant's x angle goes as 0
  EXPECT_NEAR(sent[16 + 4].real, 12.0f, 1e-3f);
  EXPECT_EQ(sent[16 + 15].integer, 33);    // health
  EXPECT_EQ(sent[16 + 11].integer, 4);     // ammunition

  // What one machine sends puts the other's copy where it is.
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  // Placed at 50 so that arriving at 100 shows a real move. It has to get the same row as the
  // sender's combatant, because a record names its target by row only.
  const int32_t copy = Put(0, 1, 50.0f, 50.0f);
  ASSERT_EQ(copy, a);
  for (size_t k = 0; k < 16; ++k) Apply(copy, sent[k].field, sent[k].integer, sent[k].real);
  EXPECT_FLOAT_EQ(ObjectPositionX(kFirstUnit + copy), 100.0f);
  EXPECT_NEAR(ObjectAngleY(kFirstUnit + copy), 30.0f, 1e-3f);

  // Without a platform id nothing is sent.
  sent.clear();
  // Without an id the machine cannot be matched with an owner, so even rows that have an owner
  // stay unsent.
  gd::PlayerSlotTable[2].platformId = 0;
  b3::SendCombatantPositions();
  EXPECT_TRUE(sent.empty());
}

TEST_F(Records, PositionsTravelThroughTheGamesRecordBuffers) {
  // With the hooks emptied, the records go into the game's own output buffer instead of the sent
  // log. NetworkGame has to be on for this, and the buffers are cleared first so that they hold
  // only this test's records.
  b3::SetBattleRecordHooks({});
  gd::NetworkGame = 1;
  game::net::ClearNetBuffers();
  gd::PlayerSlotTable[0].platformId = 3;
  const int32_t a = Put(0, 21, 123.4567f, 45.25f);
  cb::CombatantRecord& r = cb::CombatantTable[a];
  r.ownerPlayerId = 3;
  r.state = cb::kMove;
  r.ammunition = 0;  // an integer 0 and a real 0.0 travel alike
  r.targetIndex = -1;
  r.health = 250;
  RotateObject(kFirstUnit + a, 0.0f, 123.25f, 0.0f);
  b3::SendCombatantPositions();
  const int32_t used = game::net::NetOutputBuffer.mainUsed;
  ASSERT_EQ(used, 16 * game::net::kShortRecord);
  const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(game::net::kMainBlock));
  ASSERT_NE(bytes, nullptr);
  std::vector<game::net::DecodedRecord> records;
  // The loop header has no step, since each record says how long it is and the position advances
  // by that length.
  for (int32_t at = 0; at < used;) {
    game::net::DecodedRecord d;
    // An empty string means the record was read. On an error the test ends here, before the
    // record's length is used to advance.
    ASSERT_EQ(game::net::TakeRecordApart(bytes + at, used - at, d), "");
    records.push_back(d);
    at += d.length;
  }
  game::net::ClearNetBuffers();
  // This global is not reset by the fixture's own SetUp, so the test switches it off itself.
  gd::NetworkGame = 0;

  // The other machine's copy, elsewhere and standing.
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  ASSERT_EQ(Put(0, 21, 10.0f, 10.0f), a);
  // Values that differ from those sent, 250 and 0, so that the ammunition of 0 has to arrive and
  // cannot be left over. The reference r stays valid because the copy took the same row.
  r.health = 1;
  r.ammunition = 9;
  for (const game::net::DecodedRecord& d : records)
    b3::ApplyBattleRecord(d.type, d.index, d.field, d.integer, d.real, d.text);
  EXPECT_EQ(r.state, cb::kMove);
  EXPECT_EQ(r.health, 250);
  EXPECT_EQ(r.ammunition, 0);
  EXPECT_EQ(r.targetIndex, -1);
  // Reals arrive to thousandths.
  EXPECT_NEAR(ObjectPositionX(kFirstUnit + a), 123.456f, 1e-3f);
  EXPECT_NEAR(ObjectPositionZ(kFirstUnit + a), 45.25f, 1e-3f);
  EXPECT_NEAR(ObjectAngleY(kFirstUnit + a), 123.25f, 1e-3f);
}

// Rows 0 to 59 are given out completely in each case: 60, then 32 + 28, then 22 + 20 + 18. Only
// rows 60 to 67 run short, with 4, 5 and 6 of the 8 taken, which gives the totals 64, 65 and 66.
TEST_F(Records, OwnersAreSharedAndASearchWithoutAFreeRowTakesNone) {
  struct Case {
    const char* what;
    std::vector<int32_t> players;  // platform ids of rows 0, 1, ...
    std::vector<int32_t> owned;    // rows owned by each
    std::vector<int32_t> vehicles; // of them among 60..67
  };
  const Case cases[] = {
      {"one player asks for 68 and finds 64", {1}, {64}, {4}},
      {"two players", {1, 4}, {34, 31}, {2, 3}},
      {"three players", {1, 4, 9}, {24, 22, 20}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    // Owners from the previous case are wiped, or rows that find no owner this time could still be
    // counted for an earlier player.
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::CombatantTable[i].ownerPlayerId = 0;
    for (size_t p = 0; p < c.players.size(); ++p) {
      // Player numbers start at 10 and so differ from the platform ids 1, 4 and 9. The counts come
      // out right only if the owner field holds the platform id.
      gd::PlayerSlotTable[p].playerNumber = static_cast<int32_t>(p) + 10;
      gd::PlayerSlotTable[p].platformId = c.players[p];
    }
    sent.clear();
    waits.clear();
    ticks = 0;
    b3::AssignCombatantOwners();
    for (size_t p = 0; p < c.players.size(); ++p) {
      int32_t owned = 0, vehicles = 0;
      for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
        if (cb::CombatantTable[i].ownerPlayerId != c.players[p]) continue;
        ++owned;
        if (i >= 60) ++vehicles;
      }
      EXPECT_EQ(owned, c.owned[p]) << p;
      EXPECT_EQ(vehicles, c.vehicles[p]) << p;
    }
    // Every row's owner goes out, then the objects-placed control.
    ASSERT_EQ(sent.size(), 69u);
    for (int32_t i = 0; i < 68; ++i) {
      EXPECT_EQ(sent[i].type, 32);
      EXPECT_EQ(sent[i].index, i);
      EXPECT_EQ(sent[i].sub1, 255);
      EXPECT_EQ(sent[i].sub2, 255);
      EXPECT_EQ(sent[i].field, b3::kFieldOwner);
      EXPECT_EQ(sent[i].integer, cb::CombatantTable[i].ownerPlayerId);
    }
    EXPECT_EQ(sent[68].type, 1000);
    EXPECT_EQ(waits, (std::vector<int32_t>{200, 200}));
    EXPECT_EQ(gd::NetSyncState.sendingRun, 0);
  }
}

TEST_F(Records, TheBattlesControlRecords) {
  // The send member is a plain function pointer, so its lambdas cannot capture and the arguments
  // are written out in each row. Each pair is one expected record, so three equal pairs mean that
  // the record goes out three times.
  struct Case {
    const char* what;
    void (*send)();
    int32_t type;
    std::vector<std::pair<int32_t, int32_t>> fieldAndValue;
    int32_t addressee;
    std::vector<int32_t> waits;
  };
  // The battle start is the only row with pauses, two of 1000 ms for its three records. The
  // combatant owner is the only one sent to a single addressee, 4, and carries its second
  // argument, 2, as the field number. The capture point needs two records, the point in field 1
  // and its owner in field 2.
  const Case cases[] = {
      {"objects placed", [] { b3::SendObjectsPlaced(); }, 1000, {{1, 0}}, 0, {}},
      {"beaten side", [] { b3::SendBeatenSide(1); }, 1005, {{1, 1}}, 0, {}},
      {"over without result", [] { b3::SendBattleOverWithoutResult(); }, 1006, {{1, 1}, {1, 1}, {1, 1}}, 0, {}},
      {"nation ready", [] { b3::SendNationReady(3); }, 1009, {{1, 3}, {1, 3}, {1, 3}}, 0, {}},
      {"battle start", [] { b3::SendBattleStart(); }, 1010, {{1, 0}, {1, 0}, {1, 0}}, 0, {1000, 1000}},
      {"combatant owner", [] { b3::SendCombatantOwner(4, 2, 17); }, 1011, {{2, 17}}, 4, {}},
      {"build now", [] { b3::SendBuildBattlefield(); }, 1012, {{1, 0}}, 0, {}},
      {"capture point owner", [] { b3::SendCapturePointOwner(2, 5); }, 1015, {{1, 2}, {2, 5}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    waits.clear();
    c.send();
    ASSERT_EQ(sent.size(), c.fieldAndValue.size());
    for (size_t k = 0; k < sent.size(); ++k) {
      EXPECT_EQ(sent[k].type, c.type);
      EXPECT_EQ(sent[k].field, c.fieldAndValue[k].first);
      EXPECT_EQ(sent[k].integer, c.fieldAndValue[k].second);
      EXPECT_EQ(sent[k].real, 0.0f);
      EXPECT_EQ(sent[k].addressee, c.addressee);
    }
    EXPECT_EQ(waits, c.waits);
  }
}

TEST_F(Records, TheNetworkReaderAndTickReachTheBattle) {
  // Wiring overwrites the hook tables of the reader and the tick, which are shared by the whole
  // program. The copies taken here are put back at the end so that later tests find them as they
  // were.
  game::net::RecordHooks savedRecords = game::net::Hooks();
  game::net::TickHooks savedTick = game::net::TickHooksRecord();
  b3::WireBattleRecords();
  const int32_t a = Put(0, 1, 100.0f, 100.0f);
  cb::CombatantTable[a].ownerPlayerId = 9;
  game::net::Hooks().applyBattleRecord(b3::kBattleRecordType, a, b3::kCodeHealth, 3, 0.0f, "");
  EXPECT_EQ(cb::CombatantTable[a].health, 3);
  EXPECT_EQ(game::net::Hooks().combatantOwner(a), 9);
  // Rows outside the table answer -1 and are not looked up.
  EXPECT_EQ(game::net::Hooks().combatantOwner(68), -1);
  EXPECT_EQ(game::net::Hooks().combatantOwner(-1), -1);
  // Both conditions are needed: state 3 with the mode off is false, with the mode on it is true,
  // and state 0 with the mode still on is false again.
  gd::GameState = 3;
  cb::BattleView.battleModeActive = 0;
  EXPECT_FALSE(game::net::Hooks().battleModeActive());
  cb::BattleView.battleModeActive = 1;
  EXPECT_TRUE(game::net::Hooks().battleModeActive());
  gd::GameState = 0;
  EXPECT_FALSE(game::net::Hooks().battleModeActive());
  // TurnNation is 0 from SetUp and the combatant's owner is 9, so this id makes it the machine's
  // own and the hook sends its 16 records.
  gd::PlayerSlotTable[0].platformId = 9;
  game::net::TickHooksRecord().sendCombatantPositions(1);
  EXPECT_EQ(sent.size(), 16u);
  game::net::Hooks() = savedRecords;
  game::net::TickHooksRecord() = savedTick;
}

TEST_F(Records, TheBattleTickRunsOnlyInANetworkGame) {
  b3::BattleNetTick();
  EXPECT_EQ(ticks, 0);
  gd::NetworkGame = 1;
  b3::BattleNetTick();
  EXPECT_EQ(ticks, 1);
  gd::NetworkGame = 0;
}

}  // namespace
}  // namespace combtest
