// Replayed engine commands on the null device: one table of (record, effect),
// the object and sound ranges a peer may name, and a host's object sound
// read back by a client.
#include <functional>

#include "app/game_wiring.h"
#include "engine/commands/net.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "engine/sound/sound.h"
#include "game/map/frontend/sounds.h"
#include "tests/engine/net/null_machines.h"
#include "tests/game/net/remote/remote_fixture.h"

namespace remotetest {
namespace {

namespace en = engine::net;
namespace pn = platform::net;

constexpr int32_t kObject = 8882;    // a province marker of the sample map
constexpr int32_t kCopy = 9000;      // inside the handed-out range
constexpr int32_t kTerrain = 29041;  // the world-map terrain
// The one image the fixture loads for the particle commands; the case that names 61 relies on no
// image having that number.
constexpr int32_t kImage = 60;
// A sound from the interface set that SetUp loads. The parameterised test asserts that it exists
// before it sends a command.
constexpr int32_t kTemplateSound = 13;

// One command with its expected outcome. `applied` is the value the command must return, and
// `setup` and `check` may be null, in which case the test skips them.
struct CommandCase {
  const char* name;
  int command;
  int object;
  // At most eight values, the size of the array they are copied into; arguments left out arrive as
  // zero.
  std::initializer_list<float> arguments;
  bool applied;
  std::function<void()> setup;
  std::function<void()> check;
};

class EngineCommands : public RemoteFixture, public ::testing::WithParamInterface<CommandCase> {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it uses the sample map.
    if (HasFatalFailure()) return;
    MakeObjectCube(kObject, 10);
    MakeObjectCube(kTerrain, 10);
    LoadImage("Valtoria\\images\\units\\cruiser.bmp", kImage);
    game::map::LoadUiSounds();
  }
};

// Each row goes straight to the command without passing the reader. Object commands take the
// object as their target, while the sound copy (200) takes the source sound there and the new
// sound's number as its first argument.
const CommandCase kCommands[] = {
    {"PositionOnObjectZeroIsIgnored", 5, 0, {1, 2, 3}, false, nullptr, nullptr},
    {"Position", 5, kObject, {1, 2, 3}, true, nullptr,
     [] {
       EXPECT_FLOAT_EQ(ObjectPositionX(kObject), 1.0f);
       EXPECT_FLOAT_EQ(ObjectPositionY(kObject), 2.0f);
       EXPECT_FLOAT_EQ(ObjectPositionZ(kObject), 3.0f);
     }},
    {"PositionBelowTheUnitObjectsIsIgnored", 5, 869, {1, 2, 3}, false, [] { MakeObjectCube(869, 1); },
     [] { EXPECT_FLOAT_EQ(ObjectPositionX(869), 0.0f); }},
    {"PositionOnAMissingObjectIsIgnored", 5, 8999, {1, 2, 3}, false, nullptr, nullptr},
    {"Hide", 2, kObject, {}, true, nullptr, [] { EXPECT_EQ(ObjectVisible(kObject), 0); }},
    {"TurnAboutY", 6, kObject, {90}, true, nullptr, [] { EXPECT_FLOAT_EQ(ObjectAngleY(kObject), 90.0f); }},
    {"Delete", 12, kObject, {}, true, nullptr, [] { EXPECT_EQ(ObjectExist(kObject), 0); }},
    {"CopyInsideTheRange", 13, kObject, {kCopy}, true, nullptr, [] { EXPECT_EQ(ObjectExist(kCopy), 1); }},
    {"CopyOntoTheTerrainIsRefused", 13, kObject, {kTerrain}, false, nullptr,
     [] {
       EXPECT_EQ(ObjectExist(kTerrain), 1);
       EXPECT_FLOAT_EQ(ObjectSizeX(kTerrain), 10.0f);
     }},
    {"CopyAboveTheHandedOutRangeIsRefused", 13, kObject, {20000}, false, nullptr,
     [] { EXPECT_EQ(ObjectExist(20000), 0); }},
    {"CollisionOnlyForArgumentZeroOrLess", 18, kObject, {1}, false, nullptr, nullptr},
    {"UnknownObjectCommand", 21, kObject, {}, false, nullptr, nullptr},
    {"SoundStepNumbersArriveAsObjectCommandsThatDoNothing", 28, kTemplateSound, {}, false, nullptr,
     [] { EXPECT_EQ(SoundPlaying(kTemplateSound), 0); }},
    {"RisingParticles", 100, 5, {kImage, 20, 0, 0, 0, 10, 10, 10}, true, nullptr,
     [] { EXPECT_EQ(ParticlesExist(5), 1); }},
    {"RisingParticlesWithoutAnImage", 100, 5, {0, 20}, false, nullptr, [] { EXPECT_EQ(ParticlesExist(5), 0); }},
    {"ParticlesOfAnExistingEmitter", 103, 5, {kImage, 10, 4, 5, 6, 2, 50, 1}, true,
     [] { MakeParticles(5, kImage, 10, 1.0f); },
     [] {
       // The emitter from `setup` must survive the command and move: after the image and the
       // count, the third to fifth arguments 4, 5 and 6 are its position.
       EXPECT_EQ(ParticlesExist(5), 1);
       EXPECT_FLOAT_EQ(GetParticlesPositionX(5), 4.0f);
       EXPECT_FLOAT_EQ(GetParticlesPositionZ(5), 6.0f);
     }},
    {"ParticlesWithAMissingImage", 103, 5, {61, 10}, false, [] { MakeParticles(5, kImage, 10, 1.0f); }, nullptr},
    {"PositionAMissingEmitter", 102, 5, {1, 2, 3}, false, nullptr, nullptr},
    {"DeleteAnEmitter", 101, 5, {}, true, [] { MakeParticles(5, kImage, 10, 1.0f); },
     [] { EXPECT_EQ(ParticlesExist(5), 0); }},
    {"CopyASound", 200, kTemplateSound, {kObject}, true, nullptr,
     [] {
       // The first argument became the number of the new sound, and the template it was copied
       // from must still exist.
       EXPECT_EQ(SoundExists(kObject), 1);
       EXPECT_EQ(SoundExists(kTemplateSound), 1);
     }},
    {"CopyOverTheGamesOwnSoundsIsRefused", 200, kTemplateSound, {10}, false, nullptr,
     [] { EXPECT_EQ(SoundExists(10), 1); }},
    {"VolumeOfAMissingSound", 201, 8999, {50}, false, nullptr, nullptr},
    {"Volume", 201, kTemplateSound, {40}, true, nullptr,
     [] { EXPECT_EQ(engine::sound::SoundVolume(kTemplateSound), 40); }},
    {"VolumeBeyondOneHundredIsIgnored", 201, kTemplateSound, {400}, false, nullptr, nullptr},
    {"PositionASound", 202, kTemplateSound, {7, 8, 9}, true, nullptr,
     [] { EXPECT_FLOAT_EQ(engine::sound::SoundPositionY(kTemplateSound), 8.0f); }},
    {"Play", 203, kTemplateSound, {}, true, nullptr, [] { EXPECT_EQ(SoundPlaying(kTemplateSound), 1); }},
    {"Loop", 204, kTemplateSound, {}, true, nullptr, [] { EXPECT_EQ(SoundLooping(kTemplateSound), 1); }},
    {"Stop", 205, kTemplateSound, {}, true, [] { PlaySound(kTemplateSound); },
     [] { EXPECT_EQ(SoundPlaying(kTemplateSound), 0); }},
    {"DeleteASound", 206, kTemplateSound, {}, true, nullptr, [] { EXPECT_EQ(SoundExists(kTemplateSound), 0); }},
    {"CommandZero", 0, kObject, {}, false, nullptr, nullptr},
};

TEST_P(EngineCommands, FromTheHost) {
  const CommandCase& c = GetParam();
  // Both are preconditions of the table: without the image or the sound, rows that expect a
  // refusal would pass for the wrong reason.
  ASSERT_EQ(ImageExists(kImage), 1);
  ASSERT_EQ(SoundExists(kTemplateSound), 1);
  if (c.setup) c.setup();
  float arguments[8] = {};
  int i = 0;
  // Fills the array from the front and leaves the rest at zero, so {90} becomes 90 followed by
  // seven zeros.
  for (float f : c.arguments) arguments[i++] = f;
  EXPECT_EQ(gn::ApplyEngineCommandValues(c.object, c.command, arguments), c.applied);
  if (c.check) c.check();
}

// The row's name becomes the test's name, so it must be unique and hold just letters, digits and
// underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, EngineCommands, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& i) { return i.param.name; });

TEST_F(EngineCommands, ARecordIsReadAsTheHostWroteIt) {
  const auto bytes = EngineRecord(5, kObject, {4, 5, 6});
  // Read gives 0 here for the applied record as well as for the refused one below, so the object's
  // position is what tells the two apart.
  EXPECT_EQ(Read(bytes, host_), 0);
  EXPECT_FLOAT_EQ(ObjectPositionX(kObject), 4.0f);
  // A NaN argument is refused by the reader, and by the command itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Read(EngineRecord(5, kObject, {nan, 0, 0}), host_), 0);
  // The X of 4 from the first record is still there, so the record with the NaN moved nothing.
  EXPECT_FLOAT_EQ(ObjectPositionX(kObject), 4.0f);
  const float arguments[8] = {nan};
  // This call goes round the reader, which shows that the command makes its own check on the
  // values.
  EXPECT_FALSE(gn::ApplyEngineCommandValues(kObject, 5, arguments));
}

// A declaration of war plays the acting nation's war speech as sound 28; a
// file name outside the game's folders is reported and nothing is loaded.
TEST_F(EngineCommands, TheWarSpeechStaysInsideTheGamesFolders) {
  struct Case {
    const char* file;
    bool played;
  };
  for (const Case& c : {Case{"speeches\\Brenwick-Declaration_of_War.wav", true},
                        Case{"..\\..\\..\\etc\\passwd.wav", false}, Case{"/etc/passwd", false},
                        Case{"abc", false}}) {
    SCOPED_TRACE(c.file);
    // Sound 28 from an earlier case would make a refused name look as if it had been played.
    if (SoundExists(28) == 1) DeleteSound(28);
    reports_.clear();
    // strncpy fills the rest of the field with zeros, which wipes a longer name left by the case
    // before. The last byte isn't written and must already be zero.
    std::strncpy(gd::NationAdminTable[0].warSpeechFile, c.file, sizeof gd::NationAdminTable[0].warSpeechFile - 1);
    // The declaration itself succeeds in all four cases; a refused file name costs the speech and
    // not the call.
    ASSERT_TRUE(gn::DispatchRemoteValues(119, Values{0, 10, 0, 2, 57}.v, host_));
    EXPECT_EQ(SoundExists(28), c.played ? 1 : 0);
    if (c.played) {
      EXPECT_EQ(SoundPlaying(28), 1);
      EXPECT_EQ(engine::sound::SoundVolume(28), 80);
    }
    // A name of more than three characters outside the folders is reported.
    EXPECT_EQ(reports_.size(), !c.played && std::strlen(c.file) > 3 ? 1u : 0u);
  }
}

// The numbers tested from 25 to 31 move up by 175, so 28 becomes 203 and 31 becomes 206. A copy
// also swaps its object and first argument, because the receiver expects the source sound in the
// object field. Numbers such as 5 and 206 pass unchanged.
TEST(SoundCommandNumbers, TheSoundRoutinesStepsTravelInTheReceiversLayout) {
  struct Case {
    int command, object;
    float first;
    int wireCommand, wireObject;
    float wireFirst;
  };
  const Case cases[] = {
      {25, 8882, 13, 200, 13, 8882},  // copy: the template moves into `object`
      {26, 8882, 50, 201, 8882, 50},  // volume
      {27, 8882, 7, 202, 8882, 7},    // position
      {28, 8882, 0, 203, 8882, 0},    // play
      {31, 8882, 0, 206, 8882, 0},    // delete
      {5, 8882, 1, 5, 8882, 1},       // other commands stay
      {206, 13, 0, 206, 13, 0},
  };
  for (const Case& c : cases) {
    // MapSoundCommand rewrites its arguments in place, so it works on copies and the case keeps
    // the input for the failure message.
    int32_t command = c.command, object = c.object;
    float arguments[8] = {c.first};
    gn::MapSoundCommand(command, object, arguments);
    EXPECT_EQ(command, c.wireCommand) << c.command;
    EXPECT_EQ(object, c.wireObject) << c.command;
    EXPECT_FLOAT_EQ(arguments[0], c.wireFirst) << c.command;
  }
}

// The host plays a sound at an object; its records reach a client over the
// null network, and there the sound numbered like the object plays at the
// volume the host set.
TEST_F(EngineCommands, AHostsObjectSoundPlaysOnAClientThroughTheNullNetwork) {
  app::WireGame();
  // These replace the hooks after WireGame has run, so that a refusal is recorded in the fixture
  // and its last checks can see it.
  gn::Hooks().dropPeer = [this](int32_t row, const std::string&) { dropped_.push_back(row); };
  gn::Hooks().leaveHost = [this](const std::string&) { ++leftHost_; };
  gd::NetworkHost = 1;
  gd::TurnNation = kHostNation;
  gd::GameSettings.soundVolume = 80;
  gd::GameState = 1;
  game::map::PlayObjectSound(kObject, kTemplateSound, 10, 0);
  EXPECT_EQ(MemblockExists(gn::kMainBlock), 0);  // the title state replicates nothing
  gd::GameState = 2;
  // From game state 2 on the same call replicates. Its result is the number of the sound, which
  // equals the object's number.
  ASSERT_EQ(game::map::PlayObjectSound(kObject, kTemplateSound, 10, 0), kObject);
  ASSERT_EQ(MemblockExists(gn::kMainBlock), 1);
  ASSERT_EQ(gn::NetOutputBuffer.mainUsed, 4 * 65);  // copy, volume, position, play
  std::vector<uint8_t> bytes(4 * 65);
  // The records are copied out of the memblock before ClearNetBuffers empties the queue, since the
  // client part sends them much later.
  std::memcpy(bytes.data(), reinterpret_cast<const void*>(GetMemblockPtr(gn::kMainBlock)), bytes.size());
  EXPECT_EQ(bytes[5], 200);
  // The object field holds the template and not the map object: the copy is already in the
  // receiver's layout.
  EXPECT_EQ(bytes[3] | (bytes[4] << 8), kTemplateSound);
  gn::ClearNetBuffers();

  // The client: the object is there, its sound is not. It joins a host on
  // the null network, which sends it the host's records.
  DeleteSound(kObject);
  setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
  // Both variables are set before JoinNetSession, and the short search keeps the join from taking
  // long.
  setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
  pn::NullNetwork network;
  nettest::NetworkClock netClock;
  // Starts from the fixture's present time, so the switch of clocks doesn't make time jump back.
  netClock.now = static_cast<uint32_t>(Now());
  en::SetTransportFactory([&network] { return std::unique_ptr<pn::Transport>(network.MakeEndpoint()); });
  auto host = std::make_unique<nettest::Machine>(network, true);
  netClock.machines.push_back(host.get());
  platform::SetClock(&netClock);
  JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  // From here the globals describe the client, and player 1 counts as the host whose records may
  // be replayed.
  gd::NetworkHost = 0;
  gd::TurnNation = kClientNation;
  gd::NetSyncState.hostPlayer = en::NetPlayerIndex(1);
  host->SendMessage(1, 2, en::kKindMemblock, bytes);
  EXPECT_EQ(gn::ReadNetRecords(static_cast<int32_t>(netClock.now)), 1);
  LeaveNetSession();
  // The factory and the clock both refer to locals of this test, so they are detached before the
  // function returns.
  en::SetTransportFactory(nullptr);
  platform::SetClock(&clock_);
  app::UnwireGame();
  ASSERT_EQ(SoundExists(kObject), 1);
  EXPECT_EQ(SoundPlaying(kObject), 1);
  // The expected volume comes from the sound setting of 80 and the 10 passed to PlayObjectSound,
  // the same inputs the host used.
  EXPECT_EQ(engine::sound::SoundVolume(kObject), game::map::ObjectSoundVolume(80, 10));
  EXPECT_TRUE(dropped_.empty());
  EXPECT_EQ(leftHost_, 0);
}

}  // namespace
}  // namespace remotetest
