// A volley of shots through a crowd of combatants, flown once with the
// contact walk's kept spheres and once testing every combatant at every unit
// step: the same hits, misses, damage and target changes frame by frame.
#include <vector>

#include "shots_fixture.h"

namespace combtest {
namespace {

class Volley : public Shots {
 protected:
  void TearDown() override {
    cb::SetCombatantBroadPhase(true);
    Shots::TearDown();
  }

  // The volley from a fresh start: 12 combatants on a patch, every made row
  // fired by one of them at a random aim; each frame's rows and combatants.
  std::vector<int32_t> Fly(bool broad) {
    Shots::SetUp();
    cb::SetCombatantBroadPhase(broad);
    // Places first, then the spawns (which draw too), then the volley's own seed.
    SeedRandom(29);
    float places[12][3];
    for (auto& p : places)
      p[0] = 100.0f + static_cast<float>(RandomInteger(40)), p[1] = 100.0f + static_cast<float>(RandomInteger(40)),
      p[2] = static_cast<float>(RandomInteger(360));
    std::vector<int32_t> shooters;
    for (int32_t k = 0; k < 12; ++k) shooters.push_back(Put(k % 2, 1, places[k][0], places[k][1], places[k][2], 3 + k % 2));
    SeedRandom(31);
    for (int32_t n : shooters) cb::CombatantTable[n].spread = 30.0f;
    sh::AimErrorDegrees = 7;
    std::vector<int32_t> trace;
    for (int32_t wave = 0; wave < 3; ++wave) {
      for (int32_t k = 0; k < kMadeRows; ++k) {
        const int32_t shooter = shooters[static_cast<size_t>(RandomInteger(11))];
        const int32_t target = shooters[static_cast<size_t>(RandomInteger(11))];
        cb::CombatantTable[shooter].targetObject = target != shooter ? kFirstUnit + target : 0;
        sh::NextTracerIndex = k;
        sh::FireShot(shooter, 1, 0);
      }
      for (int32_t frame = 0; frame < 20; ++frame) {
        sh::StepShots();
        for (int32_t k = 0; k < kMadeRows; ++k) {
          const sh::ShotRecord& s = sh::ShotTable[k];
          trace.insert(trace.end(), {s.active, s.life, s.hitObject});
        }
        for (int32_t n : shooters) {
          const cb::CombatantRecord& c = cb::CombatantTable[n];
          trace.insert(trace.end(), {c.pendingDamage, c.hitFlag, c.targetIndex, c.targetObject, c.missCount});
        }
      }
    }
    return trace;
  }
};

TEST_F(Volley, KeptSpheresChangeNothingAShotMeets) {
  // The volley repeats as it is: what differs below comes from the walk.
  const std::vector<int32_t> every = Fly(false);
  ASSERT_EQ(Fly(false), every);
  const std::vector<int32_t> broad = Fly(true);
  ASSERT_EQ(broad.size(), every.size());
  for (size_t k = 0; k < every.size(); ++k) ASSERT_EQ(broad[k], every[k]) << "at trace value " << k;
  // The volley hits combatants: some pending damage was recorded.
  int32_t damaged = 0;
  for (const cb::CombatantRecord& c : cb::CombatantTable) damaged += c.object > 0 && c.hitFlag ? 1 : 0;
  EXPECT_GT(damaged, 0);
}

}  // namespace
}  // namespace combtest
