// The contact walk over the combatants with its kept bounding spheres: the
// same first contact as the walk over every row, and a copy that follows
// every move, removal and new row.
#include <algorithm>
#include <functional>
#include <vector>

#include "combatant_fixture.h"

namespace combtest {
namespace {

constexpr int32_t kProbe = 2000;

class BroadPhase : public CombatantTest {
 protected:
  void SetUp() override {
    CombatantTest::SetUp();
    Type(3, 1);
    Type(4, 21, 4, "Hard");
    Stack(0, 3, kDefender, 3, 60);
    Stack(1, 3, kAttacker, 4, 60);
    cb::SetCombatantBroadPhase(true);
  }
  void TearDown() override {
    cb::SetCombatantBroadPhase(true);
    CombatantTest::TearDown();
  }

  int32_t Put(int32_t side, float x, float z) {
    const int32_t i = cb::SpawnCombatant(side == 0 ? kDefender : kAttacker, kProvince, side, 3, 0, -1, -1, 0, x, 0.0f, z);
    EXPECT_GE(i, 0);
    return i;
  }

  // A shot-sized box that tests itself against the combatants.
  static void Probe(float x, float y, float z, float size = 0.3f, float heading = 0.0f) {
    if (ObjectExist(kProbe)) {
      QC_RemoveObject(kProbe);
      DeleteObject(kProbe);
    }
    MakeObjectBox(kProbe, size, size, size * 4.0f);
    PositionObject(kProbe, x, y, z);
    RotateObject(kProbe, 0.0f, heading, 0.0f);
    QC_SetupObject(kProbe, 0, 2);
    QC_EnableObject(kProbe);
  }

  static int32_t Walk(bool broad) {
    cb::SetCombatantBroadPhase(broad);
    const int32_t found = cb::FindCollidingCombatant(kProbe, 0);
    cb::SetCombatantBroadPhase(true);
    return found;
  }

  static void Move(int32_t index, float x, float z) {
    PositionObject(kFirstUnit + index, x, 0.0f, z);
    QC_UpdateObject(kFirstUnit + index);
  }
};

TEST_F(BroadPhase, FindsTheSameFirstContactAsTheWalkOverEveryRow) {
  // A crowd of soldiers and tanks on a small patch, probes all over it: many
  // touch one, some two (the lower row wins), most none.
  for (int32_t k = 0; k < 40; ++k)
    Put(k % 2, 100.0f + static_cast<float>(RandomInteger(30)) * 0.5f, 100.0f + static_cast<float>(RandomInteger(30)) * 0.5f);
  int32_t hits = 0;
  for (int32_t k = 0; k < 600; ++k) {
    const float x = 98.0f + static_cast<float>(RandomInteger(400)) * 0.05f;
    const float z = 98.0f + static_cast<float>(RandomInteger(400)) * 0.05f;
    const float y = static_cast<float>(RandomInteger(30)) * 0.1f - 0.5f;
    Probe(x, y, z, 0.1f + static_cast<float>(RandomInteger(10)) * 0.1f, static_cast<float>(RandomInteger(360)));
    const int32_t plain = Walk(false);
    const int32_t broad = Walk(true);
    ASSERT_EQ(broad, plain) << "probe at " << x << ", " << y << ", " << z;
    hits += plain > 0 ? 1 : 0;
  }
  // The crowd is dense enough for the comparison to mean something.
  EXPECT_GT(hits, 50);
  EXPECT_LT(hits, 550);
}

TEST_F(BroadPhase, OfTwoTouchedCombatantsTheLowerRowWins) {
  const int32_t a = Put(0, 300.0f, 100.0f);
  const int32_t b = Put(1, 100.0f, 100.0f);
  const int32_t c = Put(0, 100.6f, 100.0f);
  Probe(100.3f, 1.0f, 100.0f);
  EXPECT_EQ(Walk(true), kFirstUnit + std::min(b, c));
  // The row order decides, not the distance.
  Move(a, 100.3f, 100.0f);
  EXPECT_EQ(Walk(true), kFirstUnit + std::min({a, b, c}));
  EXPECT_EQ(Walk(false), kFirstUnit + std::min({a, b, c}));
}

TEST_F(BroadPhase, AWalkingCombatantMeetsTheOthersAsTheWholeWalkFindsThem) {
  // A soldier walks along a row of others, testing himself after each step
  // (his own record's update is the only change then); now and then another
  // one steps into his path, and once his row takes another body.
  std::vector<int32_t> others;
  for (int32_t k = 0; k < 10; ++k) others.push_back(Put(k % 2, 100.0f + 3.0f * k, 100.0f + (k % 3) * 0.6f));
  const int32_t walker = Put(0, 95.0f, 100.0f);
  const int32_t body = kFirstUnit + walker;
  Probe(0.0f, 1.0f, 0.0f);  // made once: its moves change no watched record
  int32_t met = 0, shotMet = 0;
  for (int32_t step = 0; step < 140; ++step) {
    SCOPED_TRACE(step);
    PositionObject(body, 95.0f + 0.25f * step, 0.0f, 100.3f);
    if (step % 17 == 5) Move(others[static_cast<size_t>(step % 10)], 95.5f + 0.25f * step, 100.0f);
    // The rows' own contact tests in row order: they change no record, so
    // the walk's next call sees only the walker's own update.
    auto firstTouched = [](int32_t object) {
      for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
        const int32_t other = cb::CombatantTable[i].object;
        if (other > 0 && other != object && ObjectExist(other) && QC_ObjectEnabled(other) &&
            QC_ObjectCollision(object, other))
          return other;
      }
      return 0;
    };
    const int32_t broad = cb::FindCollidingCombatant(body, 0);
    ASSERT_EQ(broad, firstTouched(body));
    met += broad > 0 ? 1 : 0;
    // A shot just behind him then meets him where he now stands.
    PositionObject(kProbe, 95.0f + 0.25f * step - 0.45f, 1.0f, 100.3f);
    const int32_t shot = cb::FindCollidingCombatant(kProbe, 0);  // updates the probe's record first
    ASSERT_EQ(shot, firstTouched(kProbe));
    shotMet += shot == body ? 1 : 0;
  }
  EXPECT_GT(met, 10);
  EXPECT_LT(met, 130);
  EXPECT_GT(shotMet, 10);
}

TEST_F(BroadPhase, TheKeptSpheresFollowEveryChangeOfTheRows) {
  struct Case {
    const char* what;
    std::function<void(int32_t near, int32_t far)> change;
    int32_t expect;  // 1 the near row's object, 2 the far row's, 3 the stranger, 0 nothing
  };
  constexpr int32_t kStranger = 2500;
  const Case cases[] = {
      {"nothing changes", [](int32_t, int32_t) {}, 1},
      {"the touching one walks away", [](int32_t n, int32_t) { Move(n, 150.0f, 100.0f); }, 0},
      {"the far one walks in", [](int32_t n, int32_t f) {
         Move(n, 150.0f, 100.0f);
         Move(f, 100.2f, 100.0f);
       }, 2},
      {"the touching one is removed", [](int32_t n, int32_t) { cb::RemoveCombatant(n); }, 0},
      {"its collision record is removed", [](int32_t n, int32_t) { QC_RemoveObject(kFirstUnit + n); }, 0},
      {"its collision is switched off", [](int32_t n, int32_t) { QC_DisableObject(kFirstUnit + n); }, 0},
      {"switched off and on again", [](int32_t n, int32_t) {
         QC_DisableObject(kFirstUnit + n);
         QC_EnableObject(kFirstUnit + n);
       }, 1},
      {"its 3D object is deleted", [](int32_t n, int32_t) { DeleteObject(kFirstUnit + n); }, 0},
      {"the far row takes an object that stands at the probe", [](int32_t n, int32_t f) {
         Move(n, 150.0f, 100.0f);
         cb::CombatantTable[f].object = kStranger;
       }, 3},
      {"the rows in use end before the touching one", [](int32_t n, int32_t) { cb::LastCombatantIndex = n - 1; }, 0},
      {"a new combatant spawns at the probe", [this](int32_t n, int32_t) {
         Move(n, 150.0f, 100.0f);
         Put(1, 100.1f, 100.0f);
       }, 4},
      {"the touching one steps off and grows back over the probe", [](int32_t n, int32_t) {
         Move(n, 102.0f, 100.0f);
         ScaleObject(kFirstUnit + n, 400.0f, 100.0f, 400.0f);
         QC_SetObjectScaling(kFirstUnit + n);
         QC_UpdateObject(kFirstUnit + n);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
    cb::LastCombatantIndex = 67;
    if (ObjectExist(kStranger)) {
      QC_RemoveObject(kStranger);
      DeleteObject(kStranger);
    }
    MakeObjectBox(kStranger, 1.0f, 2.0f, 1.0f);
    PositionObject(kStranger, 100.0f, 0.0f, 100.0f);
    QC_SetupObject(kStranger, 0, 2);
    QC_EnableObject(kStranger);
    const int32_t far = Put(0, 200.0f, 100.0f);
    for (int32_t k = 0; k < 5; ++k) Put(1, 300.0f + 10.0f * k, 50.0f);
    const int32_t near = Put(1, 100.3f, 100.0f);
    Probe(100.0f, 1.0f, 100.0f);
    // A first walk keeps the spheres; the change comes after it.
    ASSERT_EQ(Walk(true), kFirstUnit + near);
    c.change(near, far);
    int32_t expected = 0;
    if (c.expect == 1) expected = kFirstUnit + near;
    if (c.expect == 2) expected = kFirstUnit + far;
    if (c.expect == 3) expected = kStranger;
    if (c.expect == 4) {
      expected = 0;
      for (int32_t i = 0; i < cb::kCombatantRows; ++i)
        if (cb::CombatantTable[i].object > 0 && i != near && i != far &&
            std::fabs(ObjectPositionX(cb::CombatantTable[i].object) - 100.1f) < 0.01f)
          expected = cb::CombatantTable[i].object;
      ASSERT_GT(expected, 0);
    }
    EXPECT_EQ(Walk(true), expected);
    EXPECT_EQ(Walk(false), expected);
  }
}

}  // namespace
}  // namespace combtest
