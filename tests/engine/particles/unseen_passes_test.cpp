// Passes nobody looks at: a drawn pass after any run of them streams the same
// points, and every emitter holds the same values, as with every pass drawn.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/commands/particles.h"
#include "engine/particles/module_state.h"
#include "platform/skipped_frames.h"
#include "tests/engine/particles/fixture.h"

namespace particletest {
namespace {

inline platform::Device* g_unseen = nullptr;
platform::Device* UnseenDevice() { return g_unseen; }

// Every value an emitter's steps leave, in the live list's order, as bytes.
std::string EmitterBytes(const ep::ParticleEmitter& e) {
  std::string out;
  auto add = [&out](const void* data, size_t n) { out.append(static_cast<const char*>(data), n); };
  add(&e.time, sizeof e.time);
  add(&e.particleCount, sizeof e.particleCount);
  const uint32_t random = e.random.State();
  const uint64_t draws = e.random.Draws();
  add(&random, sizeof random);
  add(&draws, sizeof draws);
  for (const ep::EmitterParticle* p = e.particles; p; p = p->next) {
    const std::array<float, 22> f = ParticleValues(*p);
    add(f.data(), sizeof f);
    add(&p->spark, sizeof p->spark);
  }
  if (const ep::CSnowstorm* storm = e.snowstorm.get()) {
    add(&storm->count, sizeof storm->count);
    add(&storm->timeRemainder, sizeof storm->timeRemainder);
    for (int32_t i = 0; i < storm->count; ++i) add(&storm->particles[static_cast<size_t>(i)], sizeof(ep::SnowParticle));
  }
  return out;
}

class UnseenPasses : public ParticleTest {
 protected:
  // What a drawn pass sent: the points written, the draws' sizes and the
  // values of every emitter after it.
  struct Drawn {
    std::vector<uint8_t> points;
    std::vector<uint32_t> draws;
    std::map<int32_t, std::string> emitters;
    bool operator==(const Drawn&) const = default;
  };

  // The pass of a frame nobody looks at, on a device that skips its drawing.
  void UnseenPass() {
    platform::Device& inner = device_->Inner();
    ASSERT_TRUE(platform::SetDrawingSkipped(&inner, true));
    g_unseen = &inner;
    links_.display.GetDirect3DDevice = &UnseenDevice;
    Pass();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    platform::SetDrawingSkipped(&inner, false);
  }

  Drawn DrawnPass(const std::vector<int32_t>& ids) {
    device_->Forget();
    Pass();
    Drawn d;
    d.points = device_->written;
    for (const auto& draw : device_->draws) d.draws.push_back(draw.count);
    for (int32_t id : ids) {
      if (ParticlesExist(id)) d.emitters[id] = EmitterBytes(*E(id));
    }
    return d;
  }
};

// Emitters of every kind, steered between frames as the game steers them:
// moved, turned, recoloured, hidden and shown, deleted, made while nobody
// looks, one changed every frame, one that runs dry and then only ages.
void Steer(int frame) {
  switch (frame) {
    case 1:
      MakeParticles(1, 0, 32, 1.0f);  // a fountain bursting into sparks at its floor
      MakeParticles(2, 0, 64, 2.0f);  // fast particles with long trails and jitter
      SetParticleSpread(2, 12.0f);
      SetParticleGravity(2, 2.0f);
      ep::SetParticleJitter(2, 30.0f);
      SetParticleFloor(2, 0);
      MakeFallingParticles(3, 0, 300, 0, 4, 0, 6, 8, 6);
      MakeRisingParticles(4, 0, 200, 2, 0, 1, 2, 3, 2);
      MakeParticles(6, 0, 16, 4.0f);  // the map's snow: emits one a pass, changed every frame
      SetParticleEmissions(6, 1);
      SetParticleLife(6, 300);
      break;
    case 20:
      PositionParticles(1, 3, 1, -2);
      ep::RotateEmitter(2, 10, 30, 0);
      break;
    case 30:
      ColorParticles(2, 200, 40, 90);
      SetParticleSpeed(1, 0.012f);
      break;
    case 40: HideParticles(1); break;
    case 55: ShowParticles(1); break;
    case 61:
      MakeParticles(5, 0, 16, 1.0f);
      SetParticleLife(5, 10);
      SetParticleEmissions(5, 6);
      break;
    case 70: DeleteParticles(2); break;
    case 75: SetParticleEmissions(5, 0); break;  // dies out, then only its time moves on
    case 90: ep::MoveEmitterUp(4, 1.5f); break;
    default: break;
  }
  if (ParticlesExist(6)) {
    SetParticleStartPosition(6, 0, 15, 0);
    RotateParticles(6, 0, static_cast<float>(frame) * 0.1f, 0);
    ColorParticles(6, 115, 115, 100 + (frame * 37) % 151);
  }
}

TEST_F(UnseenPasses, DrawnPassesAfterUnseenOnesStreamWhatEveryPassDrawnStreams) {
  constexpr int kFrames = 240;
  const std::vector<int32_t> ids = {1, 2, 3, 4, 5, 6};
  struct Run {
    const char* what;
    int every;  // a frame is drawn when its number is a multiple of this
  };
  const Run runs[] = {{"every frame drawn", 1}, {"every 7th", 7}, {"every 50th", 50}, {"only the last", kFrames}};
  std::map<int, Drawn> everyFrame;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    ep::FreeAllEmitters();
    platform::SeedRandom(777);
    int drawnFrames = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
      Steer(frame);
      if (frame % run.every != 0) {
        UnseenPass();
        continue;
      }
      ++drawnFrames;
      Drawn d = DrawnPass(ids);
      if (run.every == 1) {
        everyFrame[frame] = std::move(d);
        continue;
      }
      SCOPED_TRACE(frame);
      ASSERT_TRUE(d == everyFrame.at(frame));
    }
    EXPECT_EQ(drawnFrames, kFrames / run.every);
    if (run.every == 1) {
      // The run streams points of the plain emitters and snow, and emitter 5
      // has run dry by the end.
      const Drawn& last = everyFrame.at(kFrames);
      EXPECT_GT(last.points.size(), 1000u);
      EXPECT_EQ(last.emitters.count(2), 0u);
      EXPECT_EQ(E(5)->particles, nullptr);
      EXPECT_GT(E(1)->particleCount, 100u);
    }
  }
}

// Between drawn passes the commands that read or change an emitter see it as
// it would be with every pass drawn; the ones that only read where it stands
// leave the steps owed, and deleting an emitter drops them.
TEST_F(UnseenPasses, CommandsSeeTheStepsOfUnseenPassesAndDeletingDropsThem) {
  struct Case {
    const char* what;
    void (*command)();
    bool settles;
  };
  const Case cases[] = {
      {"speed", [] { SetParticleSpeed(1, 0.01f); }, true},
      {"colour in percent", [] { ep::ColorParticlesPercent(1, 10, 20, 30); }, true},
      {"hidden", [] { HideParticles(1); }, true},
      {"moved", [] { ep::MoveEmitter(1, 2.0f); }, true},
      {"record read", [] { E(1); }, true},
      {"position read", [] { GetParticlesPositionX(1); }, false},
      {"angle read", [] { ep::EmitterAngleY(1); }, false},
      {"exists", [] { ParticlesExist(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    for (bool unseen : {false, true}) {
      ep::FreeAllEmitters();
      platform::SeedRandom(99);
      MakeParticles(1, 0, 32, 1.0f);
      for (int i = 0; i < 30; ++i) unseen ? UnseenPass() : (void)DrawnPass({});
      EXPECT_EQ(ep::FindEmitterRecord(1) != nullptr, true);
      const uint64_t owedBefore = ep::State().emitters.Find(1)->owedSteps;
      EXPECT_EQ(owedBefore, 0u);  // the record read settles them
      for (int i = 0; i < 9; ++i) unseen ? UnseenPass() : (void)DrawnPass({});
      c.command();
      const ep::ParticleEmitter& e = *ep::State().emitters.Find(1);
      if (unseen) {
        EXPECT_EQ(e.owedSteps, c.settles ? 0u : 9u);
      }
      DrawnPass({});
      if (!unseen) {
        expected = EmitterBytes(*E(1));
      } else {
        EXPECT_EQ(EmitterBytes(*E(1)), expected);
      }
    }
  }
  ep::FreeAllEmitters();
  MakeParticles(1, 0, 32, 1.0f);
  for (int i = 0; i < 5; ++i) UnseenPass();
  DeleteParticles(1);
  EXPECT_EQ(ParticlesExist(1), 0);
  EXPECT_EQ(Error(), 0);
}

}  // namespace
}  // namespace particletest
