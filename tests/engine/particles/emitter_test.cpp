// Making, steering and placing emitters, through the commands the game calls.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/commands/particles.h"
#include "platform/services.h"
#include "tests/engine/particles/fixture.h"

namespace particletest {
namespace {

using EmitterTest = ParticleTest;

TEST_F(EmitterTest, CommandCasesOfTheEmitterRecord) {
  struct Case {
    std::string name;
    std::function<void()> run;
    int32_t error;
    std::function<void()> check;
  };
  // Emitter 0 gets two different answers in this table: SetParticleLife reports the range error
  // 7104, SetParticleSpeed the failed lookup 7102. Giving both commands the same id check would
  // break one of the two rows.
  const Case cases[] = {
      {"a second MakeParticles on one id leaves the first",
       [] {
         MakeParticles(1, 0, 10, 2.0f);
         // The second call differs in both frequency and radius, so the checks on size, chunk and
         // buffer would each show an overwrite.
         MakeParticles(1, 0, 20, 7.0f);
       },
       7101,
       [] {
         EXPECT_FLOAT_EQ(E(1)->size, 2.0f);
         EXPECT_EQ(E(1)->chunk, 10u);
         // 16 x 5 x 10 = 800, from the first call's frequency of 10. A buffer rebuilt for the
         // second call would be 16 x 5 x 20 = 1600 long.
         EXPECT_EQ(E(1)->vertexBuffer->Length(), 16u * 5 * 10);
       }},
      {"SetParticleLife on emitter 0 is out of range", [] { SetParticleLife(0, 50); }, 7104, [] {}},
      {"SetParticleSpeed on emitter 0 only finds nothing", [] { SetParticleSpeed(0, 1); }, 7102, [] {}},
      {"colour 255, 128, 0",
       [] {
         MakeParticles(1, 0, 10, 1.0f);
         ColorParticles(1, 255, 128, 0);
       },
       0,
       [] {
         EXPECT_FLOAT_EQ(E(1)->red, 1.0f);
         // The divisor is 255: 128 / 255 = 0.50196. Dividing by 256 would give 0.5, which the
         // tolerance of 1e-5 rejects.
         EXPECT_NEAR(E(1)->green, 0.50196f, 1e-5);
         EXPECT_FLOAT_EQ(E(1)->blue, 0.0f);
         EXPECT_FLOAT_EQ(E(1)->alpha, 1.0f);
       }},
      {"start position over radius 4",
       [] {
         MakeParticles(26, 0, 10, 4.0f);
         // The start position is stored in emitter space, divided by the radius: 15 / 4 = 3.75.
         // The world matrix scales by the radius, which brings it back to 15.
         SetParticleStartPosition(26, 0, 15, 0);
       },
       0, [] { EXPECT_FLOAT_EQ(E(26)->startY, 3.75f); }},
      {"start position through its second name",
       [] {
         MakeParticles(26, 0, 10, 4.0f);
         // Despite its name this command writes the start position, with the same division by the
         // radius: 8 / 4 = 2, 15 / 4 = 3.75 and -4 / 4 = -1.
         SetParticleVelocity(26, 8, 15, -4);
       },
       0,
       [] {
         EXPECT_FLOAT_EQ(E(26)->startX, 2.0f);
         EXPECT_FLOAT_EQ(E(26)->startY, 3.75f);
         EXPECT_FLOAT_EQ(E(26)->startZ, -1.0f);
       }},
      {"position of a missing emitter", [] { EXPECT_EQ(GetParticlesPositionX(9), 0.0f); }, 7102, [] {}},
      {"falling particles stand a quarter height below y",
       [] { MakeFallingParticles(25, 75, 50, 0, 10, 0, 40, 8, 40); }, 0,
       [] {
         EXPECT_FLOAT_EQ(GetParticlesPositionX(25), 0.0f);
         // The emitter was asked for y = 10 with a height of 8, so it stands at 10 - 8 / 4 = 8.
         // The getter returns this lowered value, not the 10 passed in.
         EXPECT_FLOAT_EQ(GetParticlesPositionY(25), 8.0f);
         EXPECT_FLOAT_EQ(GetParticlesPositionZ(25), 0.0f);
         EXPECT_EQ(E(25)->matrix[3][1], 8.0f);
       }},
      {"no emitter survives a device refresh",
       [] {
         // One plain and one snow emitter, because the two kinds hold different resources and both
         // must be gone after the pair of refresh calls.
         MakeParticles(3, 0, 10, 1.0f);
         MakeRisingParticles(4, 0, 20, 0, 0, 0, 2, 2, 2);
         ep::ParticlesRefreshD3D(0);
         ep::ParticlesRefreshD3D(1);
       },
       0,
       [] {
         EXPECT_EQ(ParticlesExist(3), 0);
         EXPECT_EQ(ParticlesExist(4), 0);
       }},
  };
  for (const Case& c : cases) {
    // The checks sit in lambdas above, so a failure there reports the lambda's line; the trace
    // adds the name of the case.
    SCOPED_TRACE(c.name);
    // Cases reuse ids such as 1 and 26. An emitter left by an earlier case would make the next
    // MakeParticles on that id fail with 7101.
    ep::FreeAllEmitters();
    ClearError();
    c.run();
    // The error is compared before check runs, so the getters called in check cannot affect the
    // code that run left behind.
    EXPECT_EQ(Error(), c.error);
    c.check();
  }
}

TEST_F(EmitterTest, BothKindsStartWithTheirDefaults) {
  MakeImage(5, 0xFFFFFFFFu);
  MakeParticles(1, 5, 12, 3.0f);
  MakeFallingParticles(2, 5, 40, 1, 6, 2, 10, 8, 10);
  // This must stop the test on failure, since the next lines dereference both emitters.
  ASSERT_EQ(Error(), 0);
  const ep::ParticleEmitter& p = *E(1);
  const ep::ParticleEmitter& s = *E(2);
  // Values of different types are converted to float so that one table can hold them; the whole
  // numbers used here are small enough to convert exactly. The values are copied when the table is
  // built, so later changes to the emitters would not show in it.
  struct Field {
    const char* name;
    float plain, snow;
    float wantPlain, wantSnow;
  } fields[] = {
      {"size", p.size, s.size, 3, 0},
      {"buffer position", float(p.bufferPosition), float(s.bufferPosition), 60, 0},
      {"chunk", float(p.chunk), float(s.chunk), 12, 0},
      {"buffer length", float(p.bufferLength), float(s.bufferLength), 60, 0},
      {"limit", float(p.particleLimit), float(s.particleLimit), 2048, 2048},
      {"speed", p.speed, s.speed, 0.005f, 0},
      {"emissions", float(p.emissions), float(s.emissions), 4, 4000},
      {"spread", p.spread, s.spread, 4, 0},
      {"red", p.red, s.red, 1, 0},
      {"alpha", p.alpha, s.alpha, 1, 0},
      {"snow kind", float(p.snowKind), float(s.snowKind), 0, 1},
      {"visible", float(p.visible), float(s.visible), 1, 1},
      {"gravity", p.gravity, s.gravity, 5, 5},
      {"life", float(p.life), float(s.life), 100, 100},
      {"floor", float(p.floor), float(s.floor), 1, 1},
      {"jitter", p.jitter, s.jitter, 0, 0},
      {"blend on", float(p.blendOn), float(s.blendOn), 1, 1},
      {"blend mode", float(p.blendMode), float(s.blendMode), -1, -1},
      {"blend alpha", p.blendAlpha, s.blendAlpha, -1, 0},
      {"scale", p.scaleX, s.scaleX, 3, 1},
      {"position y", p.positionY, s.positionY, 0, 4},
  };
  // The snow emitter's position y of 4 follows from the call: y 6 less a quarter of the height 8.
  for (const Field& f : fields) {
    EXPECT_FLOAT_EQ(f.plain, f.wantPlain) << f.name;
    EXPECT_FLOAT_EQ(f.snow, f.wantSnow) << f.name;
  }
  EXPECT_EQ(p.vertexBuffer->Fvf(), 0x42u);
  // A snow emitter has a snowstorm in place of a vertex buffer, so code that handles both kinds
  // must test the pointer before using it.
  EXPECT_EQ(s.vertexBuffer, nullptr);
  ASSERT_NE(s.snowstorm, nullptr);
  // The snowstorm keeps half extents: height 8 gives 4, and width 10 gives 5 below.
  EXPECT_FLOAT_EQ(s.snowstorm->halfHeight, 4.0f);
  EXPECT_FLOAT_EQ(s.snowstorm->halfWidth, 5.0f);
  EXPECT_EQ(s.snowstorm->rising, 0);
  // The world matrix scales by the radius and stands at the position.
  EXPECT_FLOAT_EQ(p.matrix[0][0], 3.0f);
  EXPECT_FLOAT_EQ(p.matrix[1][1], 3.0f);
  EXPECT_FLOAT_EQ(s.matrix[3][0], 1.0f);
  EXPECT_FLOAT_EQ(s.matrix[3][2], 2.0f);
  // The camera focus: the radius, then the snow emitter's y plus z.
  ASSERT_EQ(g_focus.size(), 2u);
  EXPECT_FLOAT_EQ(g_focus[0].size, 3.0f);
  // The y in this sum is the lowered 4, not the 6 passed to MakeFallingParticles.
  EXPECT_FLOAT_EQ(g_focus[1].size, 4.0f + 2.0f);
}

TEST_F(EmitterTest, EachCommandReportsMissingAndOutOfRangeEmitters) {
  MakeParticles(1, 0, 10, 1.0f);
  // Vector 5 has to exist, or the vector commands could report the missing vector, 7801, instead
  // of the emitter error under test.
  g_vectors[5] = {1, 2, 3};
  struct Case {
    const char* name;
    std::function<void(int32_t)> call;
    // atZero is also the expectation for the id above the range. A 7104 or 7006 there means that
    // the range is checked before the lookup, 7102 that only the lookup fails, and 0 that the
    // command leaves no error at all. The positioning commands have their own pair of codes, 7006
    // and 7008.
    int32_t atZero, whenMissing;
  } cases[] = {
      {"DeleteParticles", [](int32_t id) { DeleteParticles(id); }, 7102, 7102},
      {"PositionParticles", [](int32_t id) { PositionParticles(id, 1, 2, 3); }, 7102, 7102},
      {"RotateParticles", [](int32_t id) { RotateParticles(id, 1, 2, 3); }, 7104, 7102},
      {"ColorParticles", [](int32_t id) { ColorParticles(id, 1, 2, 3); }, 7104, 7102},
      {"SetParticleEmissions", [](int32_t id) { SetParticleEmissions(id, 3); }, 7102, 7102},
      {"SetParticleSpread", [](int32_t id) { SetParticleSpread(id, 3); }, 7102, 7102},
      {"SetParticleGravity", [](int32_t id) { SetParticleGravity(id, 3); }, 7104, 7102},
      {"SetParticleFloor", [](int32_t id) { SetParticleFloor(id, 0); }, 7104, 7102},
      {"SetParticleStartPosition", [](int32_t id) { SetParticleStartPosition(id, 1, 1, 1); }, 7102, 7102},
      {"ShowParticles", [](int32_t id) { ShowParticles(id); }, 7102, 7102},
      {"HideParticles", [](int32_t id) { HideParticles(id); }, 7102, 7102},
      {"GetParticlesPositionY", [](int32_t id) { GetParticlesPositionY(id); }, 7102, 7102},
      {"time", [](int32_t id) { ep::SetParticleTime(id, 1); }, 7102, 7102},
      {"jitter", [](int32_t id) { ep::SetParticleJitter(id, 1); }, 7104, 7102},
      {"blend mode", [](int32_t id) { ep::SetParticleBlendMode(id, 2); }, 7102, 7102},
      {"blend off", [](int32_t id) { ep::SetParticleBlendOff(id); }, 7102, 7102},
      {"alpha blend", [](int32_t id) { ep::SetParticleAlphaBlend(id, 2, 50); }, 7102, 7102},
      {"colour in percent", [](int32_t id) { ep::ColorParticlesPercent(id, 1, 1, 1); }, 0, 0},
      {"position from a vector", [](int32_t id) { ep::PositionParticlesToVector3(id, 5); }, 7104, 7102},
      {"position into a vector", [](int32_t id) { ep::SetVector3ToParticlesPosition(5, id); }, 7104, 7102},
      {"rotation from a vector", [](int32_t id) { ep::RotateParticlesToVector3(id, 5); }, 7104, 7102},
      {"rotation into a vector", [](int32_t id) { ep::SetVector3ToParticlesRotation(5, id); }, 7104, 7102},
      {"scale", [](int32_t id) { ep::ScaleEmitter(id, 1, 1, 1); }, 7006, 7008},
      {"move", [](int32_t id) { ep::MoveEmitter(id, 1); }, 7006, 7008},
      {"turn", [](int32_t id) { ep::TurnEmitterLeft(id, 1); }, 7006, 7008},
      {"point", [](int32_t id) { ep::PointEmitter(id, 1, 1, 1); }, 7006, 7008},
      {"angle x", [](int32_t id) { ep::EmitterAngleX(id); }, 7006, 7008},
      {"position y", [](int32_t id) { ep::EmitterPositionY(id); }, 7006, 7008},
      {"plain position setter", [](int32_t id) { ep::PositionEmitter(id, 1, 1, 1); }, 0, 0},
      {"position z", [](int32_t id) { ep::EmitterPositionZ(id); }, 0, 0},
      {"angle z", [](int32_t id) { ep::EmitterAngleZ(id); }, 0, 0},
  };
  for (const Case& c : cases) {
    // 22000001 shares the expectation of 0, while 77 is a valid id for which no emitter was made.
    for (auto [id, want] : {std::pair{0, c.atZero}, std::pair{22000001, c.atZero}, std::pair{77, c.whenMissing}}) {
      ClearError();
      c.call(id);
      EXPECT_EQ(Error(), want) << c.name << " on " << id;
    }
  }
  // After all the failing calls, DeleteParticles among them, the one real emitter must remain, and
  // vector 5 must not have been written by the commands that copy into it.
  EXPECT_EQ(ParticlesExist(1), 1);
  EXPECT_EQ(g_vectors[5], (std::vector<float>{1, 2, 3}));
}

TEST_F(EmitterTest, FrequenciesAndCountsOutsideTheirRangeMakeNothing) {
  struct Case {
    // The accepted range is 1 to 65536, both ends included. The smallest int32_t is written as a
    // subtraction because the literal 2147483648 does not fit that type.
    int32_t value;
    int32_t error;
  } cases[] = {{0, 7105}, {-1, 7105}, {-2147483647 - 1, 7105}, {65537, 7105}, {2147483647, 7105}, {1, 0}, {65536, 0}};
  for (const Case& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      // Id 7 is reused in each pass; without this, the pass after a successful one would get 7101
      // for an occupied id.
      ep::FreeAllEmitters();
      ClearError();
      if (kind == 0) MakeParticles(7, 0, c.value, 1.0f);
      if (kind == 1) MakeFallingParticles(7, 0, c.value, 0, 0, 0, 2, 2, 2);
      if (kind == 2) MakeRisingParticles(7, 0, c.value, 0, 0, 0, 2, 2, 2);
      EXPECT_EQ(Error(), c.error) << c.value << " kind " << kind;
      // Error and existence go together: a refused value must not leave a half-made emitter under
      // the id.
      EXPECT_EQ(ParticlesExist(7), c.error == 0 ? 1 : 0) << c.value << " kind " << kind;
    }
  }
}

TEST_F(EmitterTest, NoDeviceMeansNoVertexBufferAndNoEmitter) {
  g_device = nullptr;
  // The frequency 10 is within the range, so the 7105 expected here comes from the missing device
  // and not from the count check.
  MakeParticles(1, 0, 10, 1.0f);
  EXPECT_EQ(Error(), 7105);
  EXPECT_EQ(ParticlesExist(1), 0);
}

TEST_F(EmitterTest, StartPositionOfASizeZeroEmitterIsKeptAsGiven) {
  MakeParticles(1, 0, 10, 0.0f);
  // Falling emitters have size 0 by default, so they meet the same zero radius as emitter 1, and
  // the division by the radius has to be skipped for both.
  MakeFallingParticles(2, 0, 10, 0, 0, 0, 2, 2, 2);
  for (int32_t id : {1, 2}) {
    SetParticleStartPosition(id, 1, -2, 3);
    EXPECT_EQ(E(id)->startX, 1.0f);
    EXPECT_EQ(E(id)->startY, -2.0f);
    EXPECT_EQ(E(id)->startZ, 3.0f);
  }
}

TEST_F(EmitterTest, BlendOperationsAndTheirRanges) {
  MakeParticles(1, 0, 10, 1.0f);
  struct Step {
    std::function<void()> run;
    // Expected state after the step. A refused alpha keeps mode, alpha and switch as they were,
    // blend off resets mode and alpha to -1, and a later alpha blend switches blending on again,
    // with 0 as a valid lowest value.
    uint8_t on;
    int32_t mode;
    float alpha;
  } steps[] = {
      {[] { ep::SetParticleBlendMode(1, 3); }, 1, 3, -1},
      {[] { ep::SetParticleAlphaBlend(1, 5, 50); }, 1, 5, 50},
      {[] { ep::SetParticleAlphaBlend(1, 2, 101); }, 1, 5, 50},  // outside 0 .. 100: nothing
      {[] { ep::SetParticleAlphaBlend(1, 2, -1); }, 1, 5, 50},
      {[] { ep::SetParticleBlendOff(1); }, 0, -1, -1},
      {[] { ep::SetParticleAlphaBlend(1, 4, 0); }, 1, 4, 0},
  };
  // The steps share emitter 1 and build on each other, so their order matters.
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(E(1)->blendOn, s.on);
    EXPECT_EQ(E(1)->blendMode, s.mode);
    EXPECT_FLOAT_EQ(E(1)->blendAlpha, s.alpha);
  }
  ep::SetParticleJitter(1, 250);
  // The jitter is given in thousandths: 250 / 1000 = 0.25.
  EXPECT_FLOAT_EQ(E(1)->jitter, 0.25f);
  ep::ColorParticlesPercent(1, 50, 100, 0);
  // This variant takes percent, not 0 to 255: 50 / 100 = 0.5.
  EXPECT_FLOAT_EQ(E(1)->red, 0.5f);
  EXPECT_FLOAT_EQ(E(1)->green, 1.0f);
  EXPECT_FLOAT_EQ(E(1)->alpha, 1.0f);
  ep::SetParticleTime(1, 2.5f);
  EXPECT_FLOAT_EQ(E(1)->time, 2.5f);
}

TEST_F(EmitterTest, PositionAndRotationGoThroughVectors) {
  MakeParticles(1, 0, 10, 1.0f);
  g_vectors[4] = {1, 2, 3};
  g_vectors[6] = {0, 0, 0};
  ep::PositionParticlesToVector3(1, 4);
  EXPECT_EQ(Error(), 0);
  // The translation row is already up to date, so the command refreshes the matrix itself and does
  // not leave that to a later update.
  EXPECT_FLOAT_EQ(E(1)->matrix[3][2], 3.0f);
  EXPECT_EQ(E(1)->moved, 1);
  ep::RotateParticlesToVector3(1, 4);
  EXPECT_FLOAT_EQ(E(1)->rotationY, 2.0f);
  ep::SetVector3ToParticlesPosition(6, 1);
  EXPECT_EQ(g_vectors[6], (std::vector<float>{1, 2, 3}));
  // New angles, different from the 1, 2, 3 already in vector 6, so that a copy that did nothing
  // would be noticed.
  RotateParticles(1, 10, 20, 30);
  ep::SetVector3ToParticlesRotation(6, 1);
  EXPECT_EQ(g_vectors[6], (std::vector<float>{10, 20, 30}));
  // A vector that does not exist: 7801 and nothing changes.
  for (auto call : {+[] { ep::PositionParticlesToVector3(1, 9); }, +[] { ep::SetVector3ToParticlesPosition(9, 1); },
                    +[] { ep::RotateParticlesToVector3(1, 9); }, +[] { ep::GetEmitterAnglesVector(9, 1); }}) {
    ClearError();
    // The unary plus on each lambda above turns it into a plain function pointer. The lambdas have
    // distinct types and could not otherwise share one list.
    call();
    EXPECT_EQ(Error(), 7801);
  }
  // Still the values from before the loop: position x from vector 4, rotation x from
  // RotateParticles.
  EXPECT_FLOAT_EQ(E(1)->positionX, 1.0f);
  EXPECT_FLOAT_EQ(E(1)->rotationX, 10.0f);
}

// The world matrix is scale x rotation x translation: a point of emitter space lands here.
void Transform(const ep::ParticleEmitter& e, float x, float y, float z, float out[3]) {
  // Row vector convention: rows 0 to 2 are the scaled axes and row 3 is the position. With scale 2
  // at (1, 2, 3) and no rotation, the point (0, 0, 1) lands at (1, 2, 3 + 2).
  for (int c = 0; c < 3; ++c) out[c] = x * e.matrix[0][c] + y * e.matrix[1][c] + z * e.matrix[2][c] + e.matrix[3][c];
}

TEST_F(EmitterTest, PositioningFamilyMovesAndTurnsTheEmitter) {
  MakeParticles(1, 0, 10, 2.0f);
  struct Case {
    const char* name;
    std::function<void()> run;
    // The point equals the position plus scale times look, so one value covers all three. After
    // the move along look the emitter is at (3, 2, 3), and with scale 2 and look (1, 0, 0) the
    // point is (5, 2, 3). The percent scale replaces the radius, so 100 brings the distance from 2
    // down to 1.
    float point[3];  // where emitter-space (0, 0, 1) lands
    float look[3];
  } cases[] = {
      {"position", [] { ep::PositionEmitter(1, 1, 2, 3); }, {1, 2, 5}, {0, 0, 1}},
      {"y rotation by 90", [] { ep::YRotateEmitter(1, 90); }, {3, 2, 3}, {1, 0, 0}},
      {"move along look", [] { ep::MoveEmitter(1, 2); }, {5, 2, 3}, {1, 0, 0}},
      {"move right goes along -z", [] { ep::MoveEmitterRight(1, 1); }, {5, 2, 2}, {1, 0, 0}},
      {"move up", [] { ep::MoveEmitterUp(1, 1); }, {5, 3, 2}, {1, 0, 0}},
      {"scale in percent", [] { ep::ScaleEmitter(1, 100, 100, 100); }, {4, 3, 2}, {1, 0, 0}},
      {"rotate back", [] { ep::RotateEmitter(1, 0, 0, 0); }, {3, 3, 3}, {0, 0, 1}},
      {"point at a spot behind", [] { ep::PointEmitter(1, 3, 3, 1); }, {3, 3, 1}, {0, 0, -1}},
      {"x rotation keeps the heading", [] { ep::XRotateEmitter(1, -90); }, {3, 4, 2}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    c.run();
    // Each case starts where the previous one ended, so a failed command ends the test rather than
    // spoiling the cases after it.
    ASSERT_EQ(Error(), 0) << c.name;
    float p[3];
    Transform(*E(1), 0, 0, 1, p);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p[i], c.point[i], 1e-4) << c.name << " axis " << i;
      EXPECT_NEAR(E(1)->look[i], c.look[i], 1e-4) << c.name << " axis " << i;
    }
  }
  EXPECT_NEAR(ep::EmitterAngleX(1), -90.0f, 1e-4);
  // The turns switch free flight on and keep turning from the angles reached.
  ep::RotateEmitter(1, 0, 0, 0);
  ep::TurnEmitterRight(1, 90);
  EXPECT_EQ(E(1)->freeFlight, 1);
  EXPECT_NEAR(E(1)->look[0], 1.0f, 1e-4);
  // Turning left subtracts from the 90 degrees reached before: 90 - 45 = 45, which puts look at
  // equal parts of x and z, each the square root of 0.5.
  ep::TurnEmitterLeft(1, 45);
  EXPECT_NEAR(ep::EmitterAngleY(1), 45.0f, 1e-4);
  // The pitch and roll pairs cancel out, so the look checked below is still the one from the 45
  // degree heading.
  ep::PitchEmitterUp(1, 10);
  ep::PitchEmitterDown(1, 10);
  ep::RollEmitterLeft(1, 5);
  ep::RollEmitterRight(1, 5);
  EXPECT_NEAR(E(1)->look[0], std::sqrt(0.5f), 1e-4);
  EXPECT_NEAR(E(1)->look[2], std::sqrt(0.5f), 1e-4);
  // Setting absolute angles ends the free flight that the turns switched on.
  RotateParticles(1, 0, 0, 0);
  EXPECT_EQ(E(1)->freeFlight, 0);
  // The target vector must exist before the position is copied into it; a missing one gives 7801.
  g_vectors[3] = {0, 0, 0};
  ep::GetEmitterPositionVector(3, 1);
  EXPECT_EQ(g_vectors[3], (std::vector<float>{ep::EmitterPositionX(1), ep::EmitterPositionY(1), ep::EmitterPositionZ(1)}));
  ep::SetEmitterLook(1, 0, 1, 0);
  EXPECT_EQ(E(1)->look[1], 1.0f);
  // With look pointing straight up, one unit of movement takes y from 3, where the earlier move up
  // left it, to 4.
  ep::MoveEmitter(1, 1);
  EXPECT_NEAR(ep::EmitterPositionY(1), 4.0f, 1e-4);
}

TEST_F(EmitterTest, MakingAnEmitterTakesOneDrawOfTheRulesGenerator) {
  platform::SeedRandom(99);
  MakeParticles(1, 0, 10, 1.0f);
  MakeRisingParticles(2, 0, 300, 0, 0, 0, 2, 2, 2);
  // Two emitters, two draws, although the second was made with 300 particles: the count per
  // emitter must not depend on its size, or the random sequence of the rules would shift with it.
  EXPECT_EQ(platform::RandomDrawCount(), 2u);
  // Emitters made from the same rules state draw alike.
  platform::SeedRandom(99);
  // This is the first emitter after reseeding, as emitter 1 was, so both get the same draw; the
  // differing id must not matter.
  MakeParticles(3, 0, 10, 1.0f);
  EXPECT_EQ(E(3)->random.State(), E(1)->random.State());
}

TEST_F(EmitterTest, TimerCommandsCountSecondsOfTheClock) {
  platform::FakeClock clock(5000);
  platform::SetClock(&clock);
  // The clock advances before the command runs. Time stopped is not made up: the timer holds 1.5
  // through the 2 seconds, gains 0.1, and resumes from 1.6, so 0.4 seconds later it reads 2.0. The
  // clock is then at 5 + 1.5 + 2 + 0.4 = 8.9, and command 6 returns 8.9 - 5 = 3.9. Command 7
  // yields -1.
  struct Step {
    uint32_t advanceMs;
    int32_t command;
    float want;
  } steps[] = {
      {0, 0, 0.0f},     // reset at 5 s
      {1500, 5, 1.5f},  // since the reset
      {0, 2, 1.5f},     // stop
      {2000, 5, 1.5f},  // stopped: no time passes
      {0, 3, 1.6f},     // advance by 0.1
      {0, 1, 1.6f},     // start again
      {400, 5, 2.0f},
      {0, 4, 8.9f},     // the clock itself
      {0, 6, 3.9f},     // since the previous such call (the reset)
      {100, 6, 0.1f},
      {0, 7, -1.0f},
  };
  for (const Step& s : steps) {
    clock.Advance(s.advanceMs);
    // A failed expectation lets the loop go on, whereas an ASSERT would return before the clock is
    // unset below.
    EXPECT_NEAR(ep::ParticleTimer(s.command), s.want, 1e-4) << "command " << s.command;
  }
  // The fake clock is a local of this test, so the platform must drop its pointer before the
  // object goes out of scope.
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace particletest
