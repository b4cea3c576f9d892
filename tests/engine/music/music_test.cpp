/*
 * Tests music from loading to looping: file formats, error codes, volume, files with tags or
 * broken contents, pausing and CD tracks. Playback advances by itself on a streaming thread, while
 * the playing flag of a track that has ended falls at an Update call. Tests of timing therefore
 * poll with generous limits instead of expecting a state after a fixed time. InspectMusic shows
 * what the commands do not, such as the number of wraps and of frames streamed. Load errors are
 * checked through the shared error state, which the tables clear before each case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/commands/music.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/music/music.h"
#include "platform/audio/device.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "tests/engine/sound/audio_test_files.h"

namespace {

namespace mus = engine::music;
using audiotest::Tone;
using audiotest::WriteTone;

int32_t ErrorCode() { return engine::core::ErrorState()->code; }

// Music plays on the null device, which consumes samples in real time.
class MusicTest : public ::testing::Test {
 protected:
  // The device settings and error handlers are in place before Constructor runs, and an error code
  // left by an earlier test is cleared.
  void SetUp() override {
    platform::audio::SetDeviceConfig({});
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    mus::SetErrorHandler(engine::core::ErrorState());
    mus::PassCoreData(engine::core::GetCoreData());
    ASSERT_EQ(mus::Constructor(), 1);
  }
  void TearDown() override { mus::Destructor(); }

  // Runs updates every 20 ms until done() holds; false when it has not
  // within two minutes (only a fault takes that long).
  template <class F>
  static bool UpdateUntil(F done) {
    // The steady clock is not affected by changes to the system time, which could otherwise cut
    // the wait short or stretch it.
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < limit) {
      // The update comes before the question, so done() sees the state that the update has just
      // left.
      mus::Update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_F(MusicTest, FileFormatsLoad) {
  struct Case {
    const char* name;
    int format;
  };
  // Each format joins a libsndfile container with the encoding used inside it.
  const Case cases[] = {
      {"m.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"m.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"m.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"m.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  // Each file gets a number of its own, since loading into a number in use raises 3503.
  int32_t n = 1;
  for (const Case& c : cases) {
    Tone tone;
    tone.format = c.format;
    tone.sampleRate = 44100;
    tone.channels = 2;
    ASSERT_TRUE(WriteTone(c.name, tone)) << c.name;
    LoadMusic(c.name, n);
    EXPECT_EQ(ErrorCode(), 0) << c.name;
    EXPECT_EQ(MusicExists(n), 1) << c.name;
    ++n;
  }
}

TEST_F(MusicTest, Errors) {
  ASSERT_TRUE(WriteTone("m.wav", {}));
  {
    FILE* f = std::fopen(platform::fs::ResolveForWrite("junk.wav").c_str(), "wb");
    std::fputs("not a sound at all", f);
    std::fclose(f);
  }
  LoadMusic("m.wav", 1);
  // The unusual volume marks track 1. If it still reads 40 after the table, the refused loads into
  // number 1 did not replace the track.
  mus::SetMusicVolume(1, 40);
  struct Case {
    const char* what;
    void (*call)();
    int32_t error;
  };
  const Case cases[] = {
      {"number in use", [] { LoadMusic("m.wav", 1); }, 3503},
      {"number 0", [] { LoadMusic("m.wav", 0); }, 3501},
      {"missing file", [] { LoadMusic("nothing.wav", 2); }, 3502},
      {"not music", [] { LoadMusic("junk.wav", 2); }, 3502},
      {"loop missing", [] { LoopMusic(9); }, 3504},
      {"exists out of range", [] { MusicExists(22000001); }, 3501},
      {"negative speed", [] { mus::SetMusicSpeed(1, -1); }, 3506},
      {"CD track 0", [] { mus::LoadCDMusic(0, 3); }, 3508},
      {"CD number in use", [] { mus::LoadCDMusic(2, 1); }, 3503},
      {"CD track", [] { mus::LoadCDMusic(2, 4); }, 0},
  };
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    c.call();
    EXPECT_EQ(ErrorCode(), c.error) << c.what;
  }
  EXPECT_EQ(mus::MusicVolume(1), 40);  // the track in use was kept
  // Numbers 2 and 3 were the targets of refused loads, which must not leave a half-made track
  // behind.
  EXPECT_EQ(MusicExists(2), 0);
  EXPECT_EQ(MusicExists(3), 0);
}

TEST_F(MusicTest, VolumeLevels) {
  ASSERT_TRUE(WriteTone("m.wav", {}));
  LoadMusic("m.wav", 1);
  // Above 0 the level is (volume - 100) * 25, so 50 gives -1250, 1 gives -2475 and 120 gives 500,
  // without an upper limit at 100. From 0 down it drops to -10000, where the formula would give
  // -2500 for 0.
  const int32_t cases[][2] = {{0, -10000}, {100, 0}, {50, -1250}, {1, -2475}, {120, 500}, {-3, -10000}};
  for (const auto& c : cases) {
    SetMusicVolume(1, c[0]);
    mus::MusicInspection view;
    ASSERT_TRUE(mus::InspectMusic(1, &view));
    EXPECT_EQ(view.volumeLevel, c[1]) << c[0];
    // The volume reads back as it was set, even -3 and 120; it is not limited to a range.
    EXPECT_EQ(mus::MusicVolume(1), c[0]);
  }
}

// Music files as other tools leave them: tags before and after the MP3
// frames load; a file the decoder cannot read says so in one line naming it.
TEST_F(MusicTest, FilesOfOtherToolsLoadOrSayWhyNot) {
  Tone tone;
  tone.sampleRate = 44100;
  tone.channels = 2;
  tone.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  ASSERT_TRUE(WriteTone("plain.mp3", tone));
  std::vector<uint8_t> mp3;
  // The encoded bytes are read back because the tagged and cut files below are built from them.
  ASSERT_TRUE(platform::fs::ReadWholeFile("plain.mp3", mp3));
  // Writes the bytes exactly as given. An empty vector still creates the file, with a length of 0.
  auto write = [](const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(platform::fs::ResolveForWrite(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // An ID3v2.3 tag holding the title, as tagging tools put in front.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  const std::string title = "Calvadine";
  // The frame size counts the text and the one encoding byte in front of it: 9 + 1 = 10.
  const uint32_t frame = static_cast<uint32_t>(title.size() + 1);
  for (uint8_t b : {'T', 'I', 'T', '2'}) tagged.push_back(b);
  // ID3v2.3 stores the frame size with the highest byte first, here 0, 0, 0, 10.
  for (int shift : {24, 16, 8, 0}) tagged.push_back(static_cast<uint8_t>(frame >> shift));
  tagged.insert(tagged.end(), {0, 0, 0});  // frame flags, then Latin-1 text
  tagged.insert(tagged.end(), title.begin(), title.end());
  // The tag size leaves out the 10-byte tag header: 4 + 4 + 3 + 9 = 20. It has to be taken before
  // the MP3 data is appended, and a value below 128 is the same in syncsafe form.
  tagged[9] = static_cast<uint8_t>(tagged.size() - 10);  // tag size (syncsafe; it fits in the last byte)
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  write("tagged.mp3", tagged);
  // An ID3v1 tag of 128 bytes at the end.
  std::vector<uint8_t> tail = mp3;
  tail.insert(tail.end(), {'T', 'A', 'G'});
  tail.resize(tail.size() + 125, 0);
  write("tail.mp3", tail);
  write("empty.mp3", {});
  // Three bytes are fewer than the four of an MPEG frame header.
  write("cut.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3));
  write("text.mp3", std::vector<uint8_t>(title.begin(), title.end()));

  std::vector<platform::DataError> reports;
  platform::SetDataErrorCapture([&](const platform::DataError& e) { reports.push_back(e); });
  struct Case {
    const char* file;
    bool loads;
  };
  const Case cases[] = {
      {"plain.mp3", true}, {"tagged.mp3", true}, {"tail.mp3", true}, {"missing.mp3", false},
      {"empty.mp3", false}, {"cut.mp3", false},  {"text.mp3", false},
  };
  int32_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    reports.clear();
    engine::core::ErrorState()->code = 0;
    LoadMusic(c.file, n);
    EXPECT_EQ(MusicExists(n), c.loads ? 1 : 0);
    EXPECT_EQ(ErrorCode(), c.loads ? 0 : 3502);
    // This has to be a fatal assertion, because reports[0] is read next. It also fixes that a file
    // that loads reports nothing and a refused one reports once.
    ASSERT_EQ(reports.size(), c.loads ? 0u : 1u);
    if (!c.loads) {
      EXPECT_EQ(reports[0].file, c.file);
      EXPECT_NE(reports[0].text.find("music does not play"), std::string::npos) << reports[0].text;
    }
    ++n;
  }
  // The capture refers to the local reports vector, so it must be removed before the test returns.
  platform::SetDataErrorCapture(nullptr);
}

TEST_F(MusicTest, LoopingGoesOnAcrossTheEnd) {
  ASSERT_TRUE(WriteTone("short.wav", {.seconds = 0.15}));
  LoadMusic("short.wav", 1);
  LoopMusic(1);
  mus::MusicInspection view;
  // The playing flag is checked at each poll, so a gap at a wrap would be noticed too. Three wraps
  // of a 0.15-second file show that looping goes on beyond the first return to the start.
  EXPECT_TRUE(UpdateUntil([&] {
    EXPECT_EQ(MusicPlaying(1), 1);
    return mus::InspectMusic(1, &view) && view.wraps >= 3;
  }));
  EXPECT_EQ(MusicPlaying(1), 1);
  EXPECT_EQ(mus::MusicLooping(1), 1);
  StopMusic(1);
  EXPECT_EQ(MusicPlaying(1), 0);
  // Stopping clears the looping flag as well as the playing flag.
  EXPECT_EQ(mus::MusicLooping(1), 0);
}

TEST_F(MusicTest, PlayingOnceEndsAtTheUpdateAfterTheEnd) {
  ASSERT_TRUE(WriteTone("short.wav", {.seconds = 0.15}));
  LoadMusic("short.wav", 1);
  PlayMusic(1);
  EXPECT_EQ(MusicPlaying(1), 1);
  // The flag falls during an Update after the sound has run out, so the wait has to keep updating.
  EXPECT_TRUE(UpdateUntil([] { return MusicPlaying(1) == 0; }));
  mus::MusicInspection view;
  ASSERT_TRUE(mus::InspectMusic(1, &view));
  // No wraps means that the track ended at its end and did not start over.
  EXPECT_EQ(view.wraps, 0u);
  EXPECT_FALSE(view.sounding);
  // It can be played again from the start.
  PlayMusic(1);
  EXPECT_EQ(MusicPlaying(1), 1);
}

TEST_F(MusicTest, StreamsWhileTheMainThreadIsBlocked) {
  ASSERT_TRUE(WriteTone("loop.wav", {.seconds = 0.3}));
  LoadMusic("loop.wav", 1);
  LoopMusic(1);
  mus::MusicInspection view;
  ASSERT_TRUE(mus::InspectMusic(1, &view));
  const uint64_t queuedAtStart = view.framesStreamed;
  // Right after the start, the frames streamed so far are still ahead of the playing position.
  EXPECT_EQ(queuedAtStart, view.framesAhead);
  // No update in between: only the streaming thread can decode past the
  // first queue. Waits until it has (a quarter second more, and the loop
  // wrapped), however long the busy machine takes to let it run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool streamed = false;
  while (!streamed && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(mus::InspectMusic(1, &view));
    // The tone has 22,050 frames per second, so the target is 5,512 frames beyond the first queue.
    // The file has 0.3 * 22,050 = 6,615 frames, and the wrap shows that the thread also got past
    // its end.
    streamed = view.framesStreamed > queuedAtStart + 22050 / 4 && view.wraps >= 1;
  }
  EXPECT_TRUE(streamed) << view.framesStreamed << " frames streamed, " << view.wraps << " wraps";
  EXPECT_TRUE(view.sounding);
}

TEST_F(MusicTest, PausedTrackIsSkippedAndKeepsItsFlags) {
  ASSERT_TRUE(WriteTone("short.wav", {.seconds = 0.1}));
  LoadMusic("short.wav", 1);
  LoopMusic(1);
  mus::PauseMusic(1);
  // Three times the length of the track, long enough for it to have ended or wrapped had it not
  // been paused.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  mus::Update();
  EXPECT_EQ(mus::MusicPaused(1), 1);
  // A paused track does not count as playing but keeps its looping flag, so ResumeMusic is enough
  // to carry on without another LoopMusic.
  EXPECT_EQ(MusicPlaying(1), 0);
  EXPECT_EQ(mus::MusicLooping(1), 1);
  mus::ResumeMusic(1);
  EXPECT_EQ(MusicPlaying(1), 1);
  mus::MusicInspection view;
  ASSERT_TRUE(mus::InspectMusic(1, &view));
  EXPECT_TRUE(view.sounding);
}

TEST_F(MusicTest, CdTracksKeepTheirFlagsWithoutADrive) {
  mus::LoadCDMusic(3, 1);
  EXPECT_EQ(ErrorCode(), 0);
  LoopMusic(1);
  // An update must not take the silent CD track for one that has ended and clear its flags.
  mus::Update();
  EXPECT_EQ(MusicPlaying(1), 1);
  EXPECT_EQ(mus::MusicLooping(1), 1);
  StopMusic(1);
  EXPECT_EQ(MusicPlaying(1), 0);
  // There are no tracks to count here, yet loading track 3 above raised no error: the load does
  // not compare the number with the disc.
  EXPECT_EQ(mus::CDTrackCount(), 0);
  DeleteMusic(1);
  EXPECT_EQ(MusicExists(1), 0);
}

}  // namespace
