// The game's sounds and music on the engine's loopback sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/music.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/music/music.h"
#include "engine/sound/sound.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/sounds.h"
#include "platform/audio/device.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;

// The last two rows use extreme offsets to show that the result is held at both ends. Traced: 3 *
// 90 + 20 - 200 = 90; 3 * 66 - 200 = -2 becomes 0; 67 is the first setting that is heard without
// an offset, at 1.
TEST(ObjectSoundVolume, IsThreeTimesTheSettingPlusTheOffsetLessTwoHundredWithinZeroToHundred) {
  struct Case {
    int32_t setting, offset, volume;
  };
  const Case cases[] = {
      {90, 20, 90}, {80, 10, 50}, {100, 0, 100}, {100, 20, 100},  // 120 would be refused by the library
      {66, 0, 0},   {50, 0, 0},   {67, 0, 1},    {0, -30000, 0},  {100, 2000000000, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectSoundVolume(c.setting, c.offset), c.volume) << c.setting << " " << c.offset;
}

// The settings 80 to 100 spread over the whole range of the music volume: 5 * 80 - 400 = 0 and 5 *
// 100 - 400 = 100.
TEST(FrontEndMusicVolume, IsFiveTimesTheSettingLessFourHundred) {
  EXPECT_EQ(FrontEndMusicVolume(90), 50);
  EXPECT_EQ(FrontEndMusicVolume(100), 100);
  EXPECT_EQ(FrontEndMusicVolume(80), 0);
}

// Adds nothing to the fixture but a name for the group. The tests rely on the fixture having
// loaded the fixed sounds, as they use numbers such as 10 and 13 at once.
class Sounds : public FrontEndFixture {};

// The two interface sounds, 10 and 11, are flat; the others are 3D so that they can be placed at
// an object. The numbers 12, 14, 28 and 40 are gaps, and a later test uses 14 as a missing
// template.
TEST_F(Sounds, TheFixedSetLoadsWithTheRightKinds) {
  for (int32_t s : {10, 11}) {
    EXPECT_EQ(SoundExists(s), 1) << s;
    EXPECT_EQ(engine::sound::SoundIs3D(s), 0) << s;
  }
  for (int32_t s : {13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41}) {
    EXPECT_EQ(SoundExists(s), 1) << s;
    EXPECT_EQ(engine::sound::SoundIs3D(s), 1) << s;
  }
  for (int32_t s : {12, 14, 28, 40}) EXPECT_EQ(SoundExists(s), 0) << s;
}

TEST_F(Sounds, UiVolumeRemakesClickAndRefusal) {
  // With sound 10 gone, setting a volume on what exists would not be enough; the call has to make
  // the sound again.
  DeleteSound(10);
  SetUiSoundVolume(40);
  for (int32_t s : {10, 11}) {
    ASSERT_EQ(SoundExists(s), 1) << s;
    EXPECT_EQ(engine::sound::SoundVolume(s), 40) << s;
  }
}

// PlayObjectSound takes the object, the template, a volume offset and a loop flag. It returns the
// copy's number, which is the object's own, or 0 when nothing was made. One number per object
// means one sound per object at a time.
TEST_F(Sounds, ObjectSoundIsACopyUnderTheObjectsNumber) {
  game::data::GameSettings.soundVolume = 80;
  MakeObjectCube(5000, 10);
  PositionObject(5000, 100, 20, -50);
  EXPECT_EQ(PlayObjectSound(0, 13, 0, 0), 0);
  EXPECT_EQ(PlayObjectSound(5000, 0, 0, 0), 0);
  EXPECT_EQ(PlayObjectSound(5001, 13, 0, 0), 0);  // no such object
  EXPECT_EQ(PlayObjectSound(5000, 14, 0, 0), 0);  // no such template
  EXPECT_EQ(SoundExists(5000), 0);

  ASSERT_EQ(PlayObjectSound(5000, 13, 10, 0), 5000);
  EXPECT_EQ(SoundExists(5000), 1);
  // 3 * 80 + 10 - 200 = 50; the second sound below, with offset 40, gives 80.
  EXPECT_EQ(engine::sound::SoundVolume(5000), 50);
  EXPECT_FLOAT_EQ(engine::sound::SoundPositionX(5000), 100);
  EXPECT_FLOAT_EQ(engine::sound::SoundPositionZ(5000), -50);
  EXPECT_EQ(SoundIsPlaying(5000), 1);
  EXPECT_EQ(SoundLooping(5000), 0);

  // A second sound at the same object replaces the first copy.
  ASSERT_EQ(PlayObjectSound(5000, 17, 40, 1), 5000);
  EXPECT_EQ(engine::sound::SoundVolume(5000), 80);
  EXPECT_EQ(SoundLooping(5000), 1);
  EXPECT_EQ(SoundExists(13), 1);  // the template stays

  EXPECT_EQ(SoundIsPlaying(4999), 0);
  // A second argument of 1 spares a sound that is still playing; 0 deletes it regardless.
  StopAndDeleteSound(5000, 1);  // kept: it plays
  EXPECT_EQ(SoundExists(5000), 1);
  StopAndDeleteSound(5000, 0);
  EXPECT_EQ(SoundExists(5000), 0);
}

// A hook stands in for the network and collects the steps a host sends. One looping sound yields
// Clone, Volume, Position and Loop in that order, since peers must have the copy before anything
// can be set on it. The volume sent is the finished one, 3 * 90 + 20 - 200 = 90, not the offset.
TEST_F(Sounds, HostReplaysObjectSoundsOnItsPeersOutsideTheTitle) {
  std::vector<SoundReplication> steps;
  SetSoundHooks(SoundHooks{[&](const SoundReplication& r) { steps.push_back(r); }});
  MakeObjectCube(6000, 10);
  PositionObject(6000, 1, 2, 3);
  game::data::GameSettings.soundVolume = 90;
  game::data::NetworkGame = 1;
  game::data::NetworkHost = 1;
  game::data::GameState = 1;
  PlayObjectSound(6000, 13, 20, 0);
  EXPECT_TRUE(steps.empty());  // the title state replays nothing
  game::data::GameState = 2;
  PlayObjectSound(6000, 13, 20, 1);
  SetSoundPositionReplicated(6000, 7, 8, 9);
  SetSoundPositionReplicated(6001, 7, 8, 9);  // no such sound: nothing
  // Four steps from the looping sound and one from the explicit move; the title state and the
  // missing sound 6001 add none. An ASSERT, because the lines below index up to 4.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].step, SoundStep::Clone);
  EXPECT_EQ(steps[0].value, 13);
  EXPECT_EQ(steps[1].step, SoundStep::Volume);
  EXPECT_EQ(steps[1].value, 90);
  EXPECT_EQ(steps[2].step, SoundStep::Position);
  EXPECT_FLOAT_EQ(steps[2].z, 3);
  EXPECT_EQ(steps[3].step, SoundStep::Loop);
  EXPECT_EQ(steps[4].step, SoundStep::Position);
  EXPECT_FLOAT_EQ(steps[4].x, 7);
  for (const SoundReplication& r : steps) EXPECT_EQ(r.sound, 6000);
  game::data::NetworkHost = 0;  // a client replays nothing itself
  PlayObjectSound(6000, 13, 20, 0);
  EXPECT_EQ(steps.size(), 5u);
  // The hook refers to the local vector, so it must be removed before the test returns.
  SetSoundHooks({});
  game::data::NetworkGame = 0;
}

// The slot holds just the object's number, and the sound is found through it because the copy
// carries the same number. The sound loops so that it cannot run out before the check.
TEST_F(Sounds, SlotSoundFollowsTheStacksModelObject) {
  MakeObjectCube(7000, 10);
  game::data::UnitSlotTable[12][1][3].unitObject = 7000;
  EXPECT_EQ(SlotSoundPlaying(12, 1, 3), 0);
  PlayObjectSound(7000, 13, 0, 1);
  EXPECT_EQ(SlotSoundPlaying(12, 1, 3), 1);
  // Negative and large values are tried in each of the three places in turn; the answer must be 0
  // and not a read beyond the table.
  for (auto [p, s, k] : {std::tuple{-1, 0, 0}, {160, 0, 0}, {12, 2, 3}, {12, -1, 3}, {12, 1, 16}, {12, 1, -1}})
    EXPECT_EQ(SlotSoundPlaying(p, s, k), 0) << p << " " << s << " " << k;
}

// Two numbers from each group are checked: 13 and 27 for movement, 29 and 35 for fire, 36 and 41
// for hits. The object setter then reaches the clone 150 and also 41, but leaves the movement
// template 13 at 33.
TEST_F(Sounds, GroupVolumeSettersReachEveryLoadedSoundOfTheGroup) {
  SetMovementSoundVolume(33);
  SetFireSoundVolume(44);
  SetHitSoundVolume(55);
  EXPECT_EQ(engine::sound::SoundVolume(13), 33);
  EXPECT_EQ(engine::sound::SoundVolume(27), 33);
  EXPECT_EQ(engine::sound::SoundVolume(29), 44);
  EXPECT_EQ(engine::sound::SoundVolume(35), 44);
  EXPECT_EQ(engine::sound::SoundVolume(36), 55);
  EXPECT_EQ(engine::sound::SoundVolume(41), 55);
  CloneSound(150, 13);
  SetObjectSoundsVolume(22);
  EXPECT_EQ(engine::sound::SoundVolume(150), 22);
  EXPECT_EQ(engine::sound::SoundVolume(41), 22);
  EXPECT_EQ(engine::sound::SoundVolume(13), 33);
}

// The values differ from one another, so a mix-up of axes would show.
TEST_F(Sounds, ListenerTakesTheCamerasPlaceAndAngles) {
  PositionCamera(0, 10, 20, 30);
  RotateCamera(0, 5, 90, 0);
  SetListenerToCamera(0);
  EXPECT_FLOAT_EQ(engine::sound::ListenerPositionX(), 10);
  EXPECT_FLOAT_EQ(engine::sound::ListenerPositionY(), 20);
  EXPECT_FLOAT_EQ(engine::sound::ListenerPositionZ(), 30);
  EXPECT_FLOAT_EQ(engine::sound::ListenerAngleX(), 5);
  EXPECT_FLOAT_EQ(engine::sound::ListenerAngleY(), 90);
}

TEST_F(Sounds, MusicFileComesFromTheDataFoldersMusic) {
  PlayMusicFile("calvadine.mp3", kFrontEndMusic, FrontEndMusicVolume(90));
  ASSERT_EQ(MusicExists(kFrontEndMusic), 1);
  EXPECT_EQ(engine::music::MusicVolume(kFrontEndMusic), 50);
  PlayMusicFile("missing.mp3", 1001, 50);
  // A missing file leaves no music behind under the number asked for.
  EXPECT_EQ(MusicExists(1001), 0);
}

TEST_F(Sounds, IntroVideoWithoutAVideoShowsNothing) {
  EXPECT_EQ(PlayIntroVideo("intro.avi"), 0);
  EXPECT_EQ(game::data::GameState, 0);
}

// The loudest sample of a second of the mixed output after the click starts.
float ClickPeak() {
  PlaySound(kSoundClick);
  // One second at 44100 frames, two channels each, so 88200 floats; RenderLoopback is given the
  // count in frames.
  std::vector<float> out(44100 * 2);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a float.
  EXPECT_TRUE(platform::audio::RenderLoopback(out.data(), 44100));
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  return peak;
}

// Compares the two peaks as a ratio, so the loudness of the recording itself does not matter. The
// expected value is 10 to the power of -9.6 / 20, about 0.33.
TEST_F(Sounds, ClickPlaysAtTheSetVolume) {
  SetUiSoundVolume(100);
  const float full = ClickPeak();
  // Rules out silence first, as the ratio below divides by this peak.
  ASSERT_GT(full, 0.01f);
  SetUiSoundVolume(90);
  const float lower = ClickPeak();
  // The library's percentages: 90 is 9.6 dB below 100.
  EXPECT_NEAR(lower / full, std::pow(10.0f, -9.6f / 20.0f), 0.05f);
}

}  // namespace
