// The particles pass: simulation of both kinds, streaming, blending and states.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/commands/particles.h"
#include "tests/engine/particles/fixture.h"

namespace particletest {
namespace {

using SimulationTest = ParticleTest;
using platform::RenderState;

constexpr float kPassSeconds = 0.005f + 0.00003f;

// A plain emitter that has sent exactly one particle up and emits no more.
void OneParticle(int32_t id, float gravity, int32_t floor) {
  MakeParticles(id, 0, 16, 1.0f);
  SetParticleGravity(id, gravity);
  SetParticleFloor(id, floor);
  SetParticleEmissions(id, 1);
  ep::SimulateEmitter(*ep::FindEmitterRecord(id));
  SetParticleEmissions(id, 0);
}

TEST_F(SimulationTest, MainParticlesFallWithTwiceTheGravitySparksWithIt) {
  OneParticle(1, 5.0f, 0);
  SetParticleStartPosition(1, 0, 10, 0);  // (the particle already made keeps its start)
  ep::EmitterParticle p0 = *Live(1).at(0);
  int done = 0;
  for (int passes : {1, 50, 200, 400}) {
    for (; done < passes; ++done) ep::SimulateEmitter(*E(1));
    float t = static_cast<float>(passes) * kPassSeconds;
    const ep::EmitterParticle& p = *Live(1).at(0);
    EXPECT_NEAR(p.y, p0.startY + p0.startVY * t - 5.0f * t * t, 1e-3) << passes;
    EXPECT_NEAR(p.vy, p0.startVY - 10.0f * t, 1e-3) << passes;
    EXPECT_NEAR(p.x, p0.startX + p0.startVX * t, 1e-4) << passes;
    EXPECT_FLOAT_EQ(p.vx, p0.startVX);
  }
}

// Steps whose points nobody draws, then one that is drawn: every particle is
// where, and as faded as, it would be after steps all drawn, with or without
// jitter or a floor.
TEST_F(SimulationTest, StepsLeftUndrawnEndWhereDrawnOnesDo) {
  struct Case {
    const char* what;
    float jitter;
    int32_t floor;
  };
  for (const Case& c : {Case{"plain", 0, 0}, Case{"jitter", 40, 0}, Case{"floor", 0, 1}, Case{"both", 40, 1}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<float>> states[2];
    for (bool undrawn : {false, true}) {
      ep::FreeAllEmitters();
      MakeParticles(1, 0, 64, 1.0f);
      SetParticleGravity(1, 5.0f);
      SetParticleFloor(1, c.floor);
      ep::SetParticleJitter(1, c.jitter);
      ep::ParticleEmitter& e = *E(1);
      e.random.Seed(1234);  // both runs draw the same numbers
      for (int step = 1; step <= 600; ++step) ep::SimulateEmitter(e, !undrawn || step % 7 == 0 || step == 600);
      for (ep::EmitterParticle* p : Live(1))
        states[undrawn].push_back({p->x, p->y, p->z, p->vy, p->fade, static_cast<float>(p->spark)});
      states[undrawn].push_back({static_cast<float>(e.random.Next()), static_cast<float>(e.particleCount)});
    }
    ASSERT_GT(states[0].size(), 20u);
    EXPECT_EQ(states[0], states[1]);
  }
}

// Every particle's values, bit for bit, in the list's order, with the
// drawing generator's state and the emitter's count: FNV-1a over the bytes.
uint64_t ParticleStateHash(const ep::ParticleEmitter& e) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(data)[i];
      h *= 1099511628211ull;
    }
  };
  for (const ep::EmitterParticle* p = e.particles; p; p = p->next) {
    const std::array<float, 22> f = ParticleValues(*p);
    mix(f.data(), sizeof f);
    mix(&p->spark, sizeof p->spark);
  }
  const uint32_t random = e.random.State();
  mix(&random, sizeof random);
  mix(&e.particleCount, sizeof e.particleCount);
  return h;
}

// A fountain that bursts into sparks at its floor, with and without jitter,
// drawn at every step and at every seventh, and without a floor: after 1,500
// steps every particle holds the bits recorded here (taken from the step as
// it walked the links one by one), whatever the walk is made of.
TEST_F(SimulationTest, AFountainsParticlesKeepTheirBitsStepAfterStep) {
  struct Case {
    const char* what;
    float jitter;
    int32_t floor;
    int32_t everyDrawn;
    uint64_t hash;
  };
  const Case cases[] = {
      {"floor drawn", 0, 1, 1, 0x9772845ad19023f8ull},
      {"floor undrawn", 0, 1, 7, 0x9772845ad19023f8ull},
      {"floor jitter drawn", 25, 1, 1, 0x3ea8ed7ecc422e77ull},
      {"floor jitter undrawn", 25, 1, 7, 0x3ea8ed7ecc422e77ull},
      {"no floor undrawn", 0, 0, 7, 0xdf708127710e3beeull},
      {"no floor jitter undrawn", 25, 0, 7, 0xe4cfd20f1f9b5fdcull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ep::FreeAllEmitters();
    MakeParticles(1, 0, 64, 1.0f);
    SetParticleGravity(1, 8.0f);
    SetParticleLife(1, 40);
    SetParticleEmissions(1, 9);
    SetParticleFloor(1, c.floor);
    ep::SetParticleJitter(1, c.jitter);
    ep::ParticleEmitter& e = *E(1);
    e.random.Seed(4321);
    size_t most = 0;
    for (int step = 1; step <= 1500; ++step) {
      ep::SimulateEmitter(e, step % c.everyDrawn == 0);
      most = std::max(most, Live(1).size());
    }
    EXPECT_GT(most, 200u);  // particles in their hundreds
    EXPECT_EQ(ParticleStateHash(e), c.hash);
  }
}

TEST_F(SimulationTest, FloorBurstsAMainParticleIntoFourSparksAtGroundLevel) {
  for (int32_t floor : {1, 0}) {
    SCOPED_TRACE(floor);
    ep::FreeAllEmitters();
    OneParticle(1, 5.0f, floor);
    ep::ParticleEmitter& e = *E(1);
    int sparksSeen = 0;
    int passes = 0;
    while (e.particleCount == 1 && passes < 1000) {
      ep::SimulateEmitter(e);
      ++passes;
    }
    for (ep::EmitterParticle* p : Live(1)) {
      ++sparksSeen;
      EXPECT_EQ(p->spark, 1);
      EXPECT_EQ(p->startY, 0.0f);
      EXPECT_GE(p->startVY, 0.0f);
    }
    if (floor) {
      EXPECT_EQ(sparksSeen, 4);
      EXPECT_LT(passes, 800) << "the particle reached the floor before fading";
      EXPECT_EQ(e.particleCount, 0u);  // sparks are not counted
    } else {
      EXPECT_EQ(sparksSeen, 0);
      EXPECT_GE(passes, 799);  // it only fades
      EXPECT_LE(passes, 802);
    }
  }
}

TEST_F(SimulationTest, MainParticlesFadeAfterAbout800PassesSparksAfterAbout89) {
  // A main particle without gravity or floor lives only by its fade.
  OneParticle(1, 0.0f, 0);
  ep::ParticleEmitter& e = *E(1);
  int mainPasses = 0;
  while (e.particleCount == 1 && mainPasses < 2000) {
    ep::SimulateEmitter(e);
    ++mainPasses;
  }
  EXPECT_GE(mainPasses, 799);
  EXPECT_LE(mainPasses, 801);

  // Sparks: burst one main particle at the floor, then let the sparks fade in the air.
  OneParticle(2, 5.0f, 1);
  ep::ParticleEmitter& f = *E(2);
  while (f.particleCount == 1) ep::SimulateEmitter(f);
  ASSERT_EQ(Live(2).size(), 4u);
  SetParticleFloor(2, 0);
  SetParticleGravity(2, 0);
  int sparkPasses = 1;  // the burst's own pass moved them once
  while (!Live(2).empty() && sparkPasses < 500) {
    ep::SimulateEmitter(f);
    ++sparkPasses;
  }
  EXPECT_GE(sparkPasses, 88);
  EXPECT_LE(sparkPasses, 90);
}

TEST_F(SimulationTest, EmissionAddsAtMostFourAPassUpToTheLimit) {
  MakeParticles(1, 0, 64, 1.0f);
  SetParticleFloor(1, 0);
  SetParticleLife(1, 10000);  // no particle fades in this test
  ep::ParticleEmitter& e = *E(1);
  uint32_t previous = 0;
  for (int pass = 0; pass < 530; ++pass) {
    ep::SimulateEmitter(e);
    EXPECT_LE(e.particleCount - previous, 4u);
    previous = e.particleCount;
  }
  EXPECT_EQ(e.particleCount, 2048u);
  EXPECT_EQ(Live(1).size(), 2048u);
}

TEST_F(SimulationTest, SnowstormEmitsAtItsRateWithTheRemainderCarried) {
  struct Case {
    int32_t rate;
    int calls;
    int32_t want;
  } cases[] = {{4000, 50, 1000}, {300, 10, 15}, {100, 30, 15}, {0, 10, 0}, {-5, 10, 0}};
  for (const Case& c : cases) {
    ep::DrawRandom random;
    ep::CSnowstorm storm(100000, 1000, 1, 1, 1, &random);  // rising through a tall box: nothing retires
    ASSERT_TRUE(storm.SetImage(0));
    for (int i = 0; i < c.calls; ++i) storm.Update(0.005f, c.rate);
    EXPECT_NEAR(storm.count, c.want, 1) << "rate " << c.rate;
  }
  ep::DrawRandom random;
  ep::CSnowstorm full(10, 1, 1, 1, 0, &random);
  ASSERT_TRUE(full.SetImage(0));
  EXPECT_EQ(full.Emit(7), 0);
  EXPECT_EQ(full.Emit(8), 5);  // room for 3 of 8
  EXPECT_EQ(full.count, 10);
}

TEST_F(SimulationTest, SnowParticlesRetireByTheLastOneTakingTheirPlace) {
  struct Case {
    int32_t rising;
    float halfHeight, y, vy;
    bool retired;
  } cases[] = {
      {0, 2, -4.99f, -1, true},   // falling: y <= -5 whatever the height
      {0, 2, -4.9f, -1, false},
      {0, 50, -4.99f, -1, true},
      {1, 2, 1.99f, 1, true},     // rising: y >= half-height
      {1, 2, 1.9f, 1, false},
      {1, 50, 1.99f, 1, false},
  };
  for (const Case& c : cases) {
    ep::DrawRandom random;
    ep::CSnowstorm storm(3, c.halfHeight, 1, 1, c.rising, &random);
    ASSERT_TRUE(storm.SetImage(0));
    storm.Emit(3);
    for (int i = 0; i < 3; ++i) {
      storm.particles[i].x = static_cast<float>(i);
      storm.particles[i].vx = 0;
      storm.particles[i].vy = 0;
      storm.particles[i].y = 0;
    }
    storm.particles[0].y = c.y;
    storm.particles[0].vy = c.vy;
    storm.Update(0.01f, 0);
    EXPECT_EQ(storm.count, c.retired ? 2 : 3) << c.y << " rising " << c.rising;
    EXPECT_EQ(storm.particles[0].x, c.retired ? 2.0f : 0.0f);
  }
}

TEST_F(SimulationTest, TrailPointsAndColourPacking) {
  struct Steps {
    float speedSquared;
    int32_t steps;
  } steps[] = {{0.5f, 2}, {0.99f, 2}, {1, 3}, {3.9f, 3}, {4, 4}, {9, 5}, {12.25f, 6}, {16, 7}, {20.25f, 8}, {25, 8}};
  for (const Steps& s : steps) EXPECT_EQ(ep::TrailSteps(s.speedSquared), s.steps) << s.speedSquared;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Channel {
    float value;
    uint32_t packed;
  } channels[] = {{1, 255}, {0.5f, 128}, {0, 0}, {-0.5f, 0}, {1.01f, 255}, {0.001f, 0}, {0.002f, 1},
                  {nan, 0}, {std::numeric_limits<float>::infinity(), 255}};
  for (const Channel& c : channels) EXPECT_EQ(ep::PackChannel(c.value), c.packed) << c.value;
}

TEST_F(SimulationTest, BlendModesAndBlendAlphaReachTheDevice) {
  using platform::Blend;
  struct Case {
    int32_t mode;
    float alpha;
    Blend src, dest;
  } cases[] = {
      {-1, -1, Blend::One, Blend::InvSrcColor},     {0, -1, Blend::One, Blend::InvSrcColor},
      {1, -1, Blend::DestColor, Blend::SrcColor},   {2, -1, Blend::SrcColor, Blend::One},
      {3, -1, Blend::SrcAlpha, Blend::SrcAlpha},    {4, -1, Blend::SrcColor, Blend::DestColor},
      {5, -1, Blend::SrcAlpha, Blend::InvSrcAlpha}, {2, 50, Blend::SrcAlpha, Blend::InvSrcAlpha},
  };
  MakeParticles(1, 0, 16, 1.0f);
  for (const Case& c : cases) {
    if (c.alpha > 0) {
      ep::SetParticleAlphaBlend(1, c.mode, c.alpha);
    } else {
      ep::SetParticleBlendOff(1);
      ep::SetParticleBlendMode(1, c.mode);
    }
    device_->Forget();
    Pass();
    ASSERT_FALSE(device_->draws.empty());
    const RecordingDevice::Draw& d = device_->draws.back();
    EXPECT_EQ(d.alphaBlend, 1u) << c.mode;
    EXPECT_EQ(d.srcBlend, static_cast<uint32_t>(c.src)) << c.mode;
    EXPECT_EQ(d.destBlend, static_cast<uint32_t>(c.dest)) << c.mode;
    if (c.alpha > 0) {
      EXPECT_EQ(d.textureFactor, 0x7F000000u);
      EXPECT_EQ(d.alphaOp, static_cast<uint32_t>(platform::TextureOp::SelectArg1));
      EXPECT_EQ(d.alphaArg1, platform::ta::kTFactor);
    }
  }
  EXPECT_EQ(ep::BlendAlphaFactor(50), 0x7F000000u);
  EXPECT_EQ(ep::BlendAlphaFactor(100), 0xFF000000u);
  // A mode outside the table leaves the factors as they were, blending on.
  ep::SetParticleBlendOff(1);
  ep::SetParticleBlendMode(1, 9);
  device_->SetRenderState(RenderState::SrcBlend, platform::Blend::Zero);
  device_->Forget();
  Pass();
  EXPECT_EQ(device_->draws.back().srcBlend, static_cast<uint32_t>(platform::Blend::Zero));
  EXPECT_EQ(device_->draws.back().alphaBlend, 1u);
  ep::SetParticleBlendOff(1);
  device_->Forget();
  Pass();
  EXPECT_EQ(device_->draws.back().alphaBlend, 0u);
}

TEST_F(SimulationTest, HiddenEmittersRestAndEveryPassAdvancesTheVisibleOnes) {
  MakeParticles(1, 0, 16, 1.0f);
  MakeFallingParticles(2, 0, 100, 0, 0, 0, 4, 4, 4);
  Pass();
  float time = E(1)->time;
  uint32_t count = E(1)->particleCount;
  float snowY = E(2)->snowstorm->particles[0].y;
  HideParticles(1);
  HideParticles(2);
  device_->Forget();
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(E(1)->time, time);
  EXPECT_EQ(E(1)->particleCount, count);
  EXPECT_EQ(E(2)->snowstorm->particles[0].y, snowY);
  EXPECT_TRUE(device_->draws.empty());
  ShowParticles(1);
  // Two cameras: the pass runs twice in the frame and the emitter moves on twice.
  Pass();
  Pass();
  EXPECT_NEAR(E(1)->time, time + 2 * kPassSeconds, 1e-6);
  EXPECT_EQ(E(1)->particleCount, count + 8);
}

TEST_F(SimulationTest, DrawsOfTheDrawingGeneratorPerRule) {
  platform::SeedRandom(4);
  MakeParticles(1, 0, 16, 1.0f);
  SetParticleFloor(1, 0);
  ep::ParticleEmitter& e = *E(1);
  const uint32_t rules = platform::RandomState();
  struct Step {
    const char* rule;
    std::function<void()> before;
    uint64_t draws;
  } steps[] = {
      {"four new particles", [] {}, 12},
      {"four more", [] {}, 12},
      {"jitter on eight particles and four new", [] { ep::SetParticleJitter(1, 10); }, 8 * 3 + 12},
      {"no emission, no jitter", [] {
         ep::SetParticleJitter(1, 0);
         SetParticleEmissions(1, 0);
       }, 0},
  };
  for (const Step& s : steps) {
    s.before();
    uint64_t before = e.random.Draws();
    Pass();
    EXPECT_EQ(e.random.Draws() - before, s.draws) << s.rule;
  }
  // A burst: three draws a spark.
  SetParticleFloor(1, 1);
  SetParticleGravity(1, 200);
  uint64_t before = e.random.Draws();
  uint32_t live = e.particleCount;
  while (e.particleCount == live) Pass();
  uint64_t bursts = live - e.particleCount;
  ASSERT_GT(bursts, 0u);
  EXPECT_EQ(e.random.Draws() - before, bursts * 4 * 3);
  // Snow: ten draws a new particle.
  ep::CSnowstorm storm(100, 1, 1, 1, 0, &e.random);
  ASSERT_TRUE(storm.SetImage(0));
  before = e.random.Draws();
  storm.Emit(7);
  EXPECT_EQ(e.random.Draws() - before, 70u);
  // The rules' generator is not touched by any of it.
  EXPECT_EQ(platform::RandomState(), rules);
}

TEST_F(SimulationTest, TheSameSeedStreamsTheSameBytes) {
  std::vector<uint8_t> runs[2];
  for (std::vector<uint8_t>& run : runs) {
    ep::FreeAllEmitters();
    platform::SeedRandom(77);
    MakeParticles(1, 0, 32, 1.0f);
    SetParticleGravity(1, 40);
    ep::SetParticleJitter(1, 5);
    MakeRisingParticles(2, 0, 50, 0, 0, 0, 2, 2, 2);
    device_->Forget();
    for (int i = 0; i < 60; ++i) Pass();
    run = device_->written;
  }
  ASSERT_GT(runs[0].size(), 1000u);
  EXPECT_EQ(runs[0], runs[1]);
}

// Points of every live particle's trail, front to back.
uint32_t TrailPointsOf(int32_t id) {
  uint32_t points = 0;
  for (ep::EmitterParticle* p = ep::FindEmitterRecord(id)->particles; p; p = p->next)
    points += static_cast<uint32_t>(ep::TrailSteps(p->vx * p->vx + p->vy * p->vy + p->vz * p->vz));
  return points;
}

// A pass sends an emitter's points under one lock and in one draw. The lock
// appends behind the previous pass's points without overwriting them and
// starts over at 0, discarding, where they no longer fit; the buffer grows
// to twice a pass that does not fit at all, and is kept when the emitter
// shrinks again.
TEST_F(SimulationTest, PointsOfAPassGoInOneLockAndOneDrawBehindThePreviousPass) {
  MakeParticles(1, 0, 5, 1.0f);  // room for 25 points at the start
  SetParticleFloor(1, 0);
  SetParticleEmissions(1, 6);
  uint32_t previousEnd = E(1)->bufferLength;  // a new buffer starts over at 0
  platform::VertexBuffer* previousBuffer = nullptr;
  int grown = 0, wrapped = 0, appended = 0;
  int shrank = 0;
  uint32_t previousPoints = 0;
  for (int pass = 0; pass < 90; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 30) {
      // The fountain dies down: its particles fall through the floor and
      // their sparks fade, fewer points a pass.
      SetParticleEmissions(1, 0);
      SetParticleFloor(1, 1);
      SetParticleSpeed(1, 0.05f);
    }
    device_->Forget();
    Pass();
    const uint32_t points = TrailPointsOf(1);
    const uint32_t length = E(1)->bufferLength;
    shrank += points < previousPoints ? 1 : 0;
    previousPoints = points;
    if (points == 0) {
      EXPECT_TRUE(device_->locks.empty());
      EXPECT_TRUE(device_->draws.empty());
      continue;
    }
    ASSERT_EQ(device_->locks.size(), 1u);
    ASSERT_EQ(device_->draws.size(), 1u);
    const recording::LockCall& l = device_->locks[0];
    const RecordingDevice::Draw& d = device_->draws[0];
    ASSERT_NE(d.stream, nullptr);
    ASSERT_EQ(d.stream->Length(), length * 16);
    if (d.stream != previousBuffer && previousBuffer) {
      ++grown;
      EXPECT_EQ(length, 2 * points);
      previousEnd = length;
    }
    EXPECT_LE(points, length);
    EXPECT_EQ(l.size, points * 16);
    const uint32_t start = previousEnd + points <= length ? previousEnd : 0;
    EXPECT_EQ(l.offset, start * 16);
    EXPECT_EQ(l.flags, start == 0 ? platform::lock::kDiscard : platform::lock::kNoOverwrite);
    (start == 0 ? wrapped : appended) += 1;
    EXPECT_EQ(d.type, platform::PrimitiveType::PointList);
    EXPECT_EQ(d.start, start);
    EXPECT_EQ(d.count, points);
    EXPECT_EQ(d.locksBefore, 1u);
    previousEnd = start + points;
    previousBuffer = d.stream;
    // The colour (1, 1, 1, 1) packs as opaque white.
    uint32_t colour;
    std::memcpy(&colour, device_->written.data() + 12, 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
  }
  // The fountain grew past its buffer, shrank, wrapped and appended.
  EXPECT_GT(grown, 0);
  EXPECT_GT(shrank, 0);
  EXPECT_EQ(previousPoints, 0u);
  EXPECT_GT(wrapped, grown);
  EXPECT_GT(appended, 0);
}

// What each draw reads is what the buffer held at that moment: the locks made
// before it, replayed in order. The points drawn are every live particle's
// trail, front to back, as the emitter grows, bursts into sparks and dies down.
TEST_F(SimulationTest, EachPassDrawsTheTrailsInOrder) {
  struct Case {
    int32_t frequency;
    int32_t emissions;
    int passes;
  } cases[] = {{5, 8, 12}, {10, 20, 30}, {16, 3, 40}, {1, 4, 6}, {10, 40, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    ep::FreeAllEmitters();
    MakeParticles(1, 0, c.frequency, 1.0f);
    SetParticleEmissions(1, c.emissions);
    SetParticleGravity(1, 3);
    std::vector<uint8_t> buffer;
    size_t replayed = 0, replayedBytes = 0;
    for (int pass = 0; pass < c.passes; ++pass) {
      if (pass == c.passes / 2) SetParticleEmissions(1, 0);
      const size_t locksBefore = device_->locks.size();
      const size_t drawsBefore = device_->draws.size();
      Pass();
      struct Point {
        float x, y, z;
        uint32_t colour;
      };
      std::vector<Point> want;
      for (ep::EmitterParticle* p : Live(1)) {
        int32_t steps = ep::TrailSteps(p->vx * p->vx + p->vy * p->vy + p->vz * p->vz);
        float f = -0.04f / static_cast<float>(steps);
        auto mix = [p](float to, float from) { return from + (to - from) * p->fade; };
        uint32_t colour = ep::PackChannel(mix(p->a, p->fadeA)) << 24 | ep::PackChannel(mix(p->r, p->fadeR)) << 16 |
                          ep::PackChannel(mix(p->g, p->fadeG)) << 8 | ep::PackChannel(mix(p->b, p->fadeB));
        for (int32_t k = 0; k < steps; ++k) {
          float fk = static_cast<float>(k);
          want.push_back({p->x + p->vx * f * fk, p->y + p->vy * f * fk, p->z + p->vz * f * fk, colour});
        }
      }
      ASSERT_LE(device_->locks.size() - locksBefore, 1u) << "pass " << pass;
      ASSERT_EQ(device_->draws.size() - drawsBefore, want.empty() ? 0u : 1u) << "pass " << pass;
      std::vector<Point> drawn;
      for (size_t i = drawsBefore; i < device_->draws.size(); ++i) {
        const RecordingDevice::Draw& d = device_->draws[i];
        ASSERT_EQ(d.type, platform::PrimitiveType::PointList);
        ASSERT_LE(d.start + d.count, E(1)->bufferLength);
        for (; replayed < d.locksBefore; ++replayed) {
          const recording::LockCall& l = device_->locks[replayed];
          if (buffer.size() < l.offset + l.size) buffer.resize(l.offset + l.size);
          std::memcpy(buffer.data() + l.offset, device_->written.data() + replayedBytes, l.size);
          replayedBytes += l.size;
        }
        ASSERT_LE((d.start + d.count) * 16u, buffer.size());
        for (uint32_t v = d.start; v < d.start + d.count; ++v) {
          Point q;
          std::memcpy(&q, buffer.data() + static_cast<size_t>(v) * 16, 16);
          drawn.push_back(q);
        }
      }
      ASSERT_EQ(drawn.size(), want.size()) << "pass " << pass;
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(drawn[i].x, want[i].x, 1e-5f) << "pass " << pass << " point " << i;
        EXPECT_NEAR(drawn[i].y, want[i].y, 1e-5f) << "pass " << pass << " point " << i;
        EXPECT_NEAR(drawn[i].z, want[i].z, 1e-5f) << "pass " << pass << " point " << i;
        EXPECT_EQ(drawn[i].colour, want[i].colour) << "pass " << pass << " point " << i;
      }
    }
  }
}

TEST_F(SimulationTest, ColourAndNaNColourPackAsBytes) {
  struct Case {
    float r, g, b, a;
    uint32_t packed;
  } cases[] = {{1, 0.5f, 0, 1, 0xFFFF8000u},
               {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 0xFF00FFFFu},
               {0.25f, 2, -1, 0.5f, 0x8040FF00u}};
  for (const Case& c : cases) {
    ep::FreeAllEmitters();
    MakeParticles(1, 0, 16, 1.0f);
    E(1)->red = c.r;
    E(1)->green = c.g;
    E(1)->blue = c.b;
    E(1)->alpha = c.a;
    Pass();  // emits with this colour
    device_->Forget();
    Pass();
    ASSERT_GE(device_->written.size(), 16u);
    uint32_t colour;
    std::memcpy(&colour, device_->written.data() + 12, 4);
    EXPECT_EQ(colour, c.packed) << c.r;
  }
}

TEST_F(SimulationTest, PassStatesAreSetAndRestored) {
  device_->SetRenderState(RenderState::FogColor, 0x00123456u);
  device_->SetRenderState(RenderState::ZWriteEnable, 0u);
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  MakeRisingParticles(1, 0, 30, 0, 0, 0, 2, 2, 2);  // drawn first, switches depth test and fog off
  MakeParticles(2, 0, 64, 1.0f);
  Pass();
  device_->Forget();
  Pass();
  ASSERT_GE(device_->draws.size(), 2u);
  EXPECT_TRUE(device_->draws.front().fromMemory);
  EXPECT_EQ(device_->draws.front().zEnable, 0u);
  EXPECT_EQ(device_->draws.back().zEnable, 1u);  // smoke behind a wall stays hidden
  EXPECT_EQ(device_->draws.back().fogEnable, 1u);
  std::vector<uint32_t> fog = device_->Values(RenderState::FogColor);
  ASSERT_FALSE(fog.empty());
  EXPECT_EQ(fog.front(), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::FogColor), 0x00123456u);
  EXPECT_EQ(device_->GetRenderState(RenderState::ZWriteEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::PointSpriteEnable), 0u);
  EXPECT_EQ(device_->GetSamplerState(0, platform::SamplerState::AddressU),
            static_cast<uint32_t>(platform::TextureAddress::Wrap));
}

TEST_F(SimulationTest, SnowstormDrawsAllItsQuadsInOneCall) {
  core_->FramePolygonCount = 10;
  MakeFallingParticles(1, 0, 200, 0, 0, 0, 4, 4, 4);
  int32_t live = E(1)->snowstorm->count;
  device_->Forget();
  Pass();
  ASSERT_EQ(device_->draws.size(), 1u);
  EXPECT_EQ(device_->draws[0].type, platform::PrimitiveType::TriangleList);
  EXPECT_EQ(device_->draws[0].count, static_cast<uint32_t>(live) * 2);
  EXPECT_EQ(device_->draws[0].stride, 20u);
  EXPECT_EQ(core_->FramePolygonCount, 10 + live * 2);
}

void MakeSnowFor(int32_t count, int32_t rising, float height) {
  if (rising) {
    MakeRisingParticles(2, 0, count, 0, 0, 0, 40, height, 40);
  } else {
    MakeFallingParticles(2, 0, count, 0, 0, 0, 40, height, 40);
  }
}

TEST_F(SimulationTest, PrefillMatchesStepByStepFillingAndStopsWhenTheBoxHasSettled) {
  // 50 particles: the steps end before the stopping rule would.
  platform::SeedRandom(31);
  MakeFallingParticles(1, 0, 50, 0, 0, 0, 6, 8, 6);
  platform::SeedRandom(31);
  ep::DrawRandom random;
  random.Seed(static_cast<uint32_t>(platform::RandomValue()));
  ep::CSnowstorm storm(50, 4, 3, 3, 0, &random);
  ASSERT_TRUE(storm.SetImage(0));
  for (int i = 0; i < 50; ++i) storm.Update(0.1f, 4000);
  const ep::CSnowstorm& made = *E(1)->snowstorm;
  ASSERT_EQ(made.count, storm.count);
  for (int32_t i = 0; i < storm.count; ++i) {
    EXPECT_EQ(made.particles[i].x, storm.particles[i].x);
    EXPECT_EQ(made.particles[i].y, storm.particles[i].y);
  }
  // Large storms start settled: as many particles, inside the box, as after
  // many more steps. One fills its array, the other settles below it.
  struct Big {
    int32_t count;
    int32_t rising;
    float height;
  } bigs[] = {{65536, 1, 8}, {6000, 0, 8}, {65536, 0, 2000}};
  for (const Big& b : bigs) {
    ep::FreeAllEmitters();
    MakeSnowFor(b.count, b.rising, b.height);
    ASSERT_EQ(Error(), 0);
    ep::CSnowstorm& big = *E(2)->snowstorm;
    int32_t made = big.count;
    float bottom = b.rising ? -b.height / 2 : -5.0f;
    for (int32_t i = 0; i < big.count; i += 97) {
      EXPECT_GE(big.particles[i].y, bottom);
      EXPECT_LE(big.particles[i].y, b.height / 2);
    }
    for (int i = 0; i < 100; ++i) big.Update(0.1f, 4000);
    EXPECT_NEAR(made, big.count, b.count / 20) << b.count << " rising " << b.rising;
  }
}

TEST_F(SimulationTest, SnowBoxesOfNoFiniteSizeAreMadeWithoutEndlessFilling) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float height;
    int32_t rising;
  } cases[] = {{nan, 0}, {nan, 1}, {inf, 0}, {inf, 1}, {-inf, 0}, {-inf, 1},
               {1e30f, 1}, {-1e30f, 0}, {-1e30f, 1}, {0.0f, 0}, {0.0f, 1}};
  for (const Case& c : cases) {
    ep::FreeAllEmitters();
    ClearError();
    MakeSnowFor(65536, c.rising, c.height);
    EXPECT_EQ(Error(), 0) << c.height;
    ASSERT_EQ(ParticlesExist(2), 1) << c.height;
    EXPECT_LE(E(2)->snowstorm->count, 65536);
  }
}

TEST_F(SimulationTest, ADeletedImageDrawsUntextured) {
  MakeImage(3, 0xFFFF0000u);
  MakeParticles(1, 3, 64, 1.0f);
  MakeFallingParticles(2, 3, 20, 0, 0, 0, 2, 2, 2);
  device_->Forget();
  Pass();
  ASSERT_EQ(device_->draws.size(), 2u);
  EXPECT_NE(device_->draws[0].texture, nullptr);
  EXPECT_EQ(device_->draws[0].colorOp, static_cast<uint32_t>(platform::TextureOp::Modulate));
  EXPECT_NE(device_->draws[1].texture, nullptr);
  engine::image::DeleteImage(3);
  device_->Forget();
  Pass();
  ASSERT_EQ(device_->draws.size(), 2u);
  EXPECT_EQ(device_->draws[0].texture, nullptr);
  EXPECT_EQ(device_->draws[0].colorOp, static_cast<uint32_t>(platform::TextureOp::SelectArg1));
  EXPECT_EQ(device_->draws[1].texture, nullptr);
}

// A pass with more points than the buffer holds needs a larger one; when the
// device has none to give, the pass ends as at a failed lock, the emitter
// keeps its buffer and draws again once the device gives one.
TEST_F(SimulationTest, ABufferThatCannotGrowEndsThePass) {
  MakeParticles(1, 0, 1, 1.0f);  // room for 5 points: 4 particles of 2 or more are more
  MakeParticles(2, 0, 16, 1.0f);
  SetParticleEmissions(1, 4);
  platform::VertexBuffer* const first = E(1)->vertexBuffer.get();
  device_->refuseBuffers = true;
  device_->SetRenderState(RenderState::FogColor, 0x00ABCDEFu);
  Pass();
  EXPECT_GT(E(1)->time, 0.0f);
  EXPECT_EQ(E(2)->time, 0.0f);  // never reached
  EXPECT_TRUE(device_->draws.empty());
  EXPECT_TRUE(device_->locks.empty());
  EXPECT_EQ(E(1)->vertexBuffer.get(), first);
  EXPECT_EQ(E(1)->bufferLength, 5u);
  EXPECT_EQ(device_->GetRenderState(RenderState::FogColor), 0x00ABCDEFu);
  EXPECT_EQ(device_->GetRenderState(RenderState::PointSpriteEnable), 0u);
  device_->refuseBuffers = false;
  Pass();
  EXPECT_GT(E(2)->time, 0.0f);
  ASSERT_EQ(device_->draws.size(), 2u);
  EXPECT_EQ(device_->draws[0].count, TrailPointsOf(1));
  EXPECT_EQ(E(1)->bufferLength, 2 * TrailPointsOf(1));
}

TEST_F(SimulationTest, AFailedLockEndsThePass) {
  MakeParticles(1, 0, 16, 1.0f);
  MakeParticles(2, 0, 16, 1.0f);
  device_->refuseLocks = true;
  device_->SetRenderState(RenderState::FogColor, 0x00ABCDEFu);
  Pass();
  EXPECT_GT(E(1)->time, 0.0f);
  EXPECT_EQ(E(2)->time, 0.0f);  // never reached
  EXPECT_EQ(device_->GetRenderState(RenderState::FogColor), 0x00ABCDEFu);
  EXPECT_EQ(device_->GetRenderState(RenderState::PointSpriteEnable), 0u);
  device_->refuseLocks = false;
  Pass();
  EXPECT_GT(E(2)->time, 0.0f);
}

}  // namespace
}  // namespace particletest
