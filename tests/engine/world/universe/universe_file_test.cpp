// The universe's ".zdu" file, saving and loading a universe, and the merged area meshes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/object3d/library.h"
#include "engine/world/universe/universe_entries.h"
#include "engine/world/universe/universe_file.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "tests/engine/world/universe/universe_fixture.h"
// The level tool's path, where the build makes the tool.
#if __has_include("valtoria_universe_level_tool.h")
#include "valtoria_universe_level_tool.h"
#endif

namespace unitest {
namespace {

// Checks that a universe can be written to its pair of files and read back, that bad names and bad
// data are refused, and how meshes are merged into the slots of an area's lists. Tests that need a
// level build the three rooms, save them under a fresh name and compare bytes, counts or the
// current record. The build has to come first, and the save is what fills the merged mesh list.
// Reported data errors collect in errors_, which a test clears just before the calls whose reports
// it counts.
class UniverseFileTest : public UniverseTest {
 protected:
  void SetUp() override {
    UniverseTest::SetUp();
    // The callback holds a pointer to this fixture, so TearDown has to remove it before the
    // fixture is destroyed; a later report would otherwise write into a dead vector.
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    // Zero disarms the injected failure, so a test that stopped early cannot leave it armed for
    // the next one's writes.
    platform::fs::InjectReplaceWriteFailure(0);
    UniverseTest::TearDown();
  }

  // The three rooms built and saved under a name of their own.
  void BuildThreeRooms() {
    ThreeRooms();
    ASSERT_EQ(w::BuildUniverse(), 1);
  }

  static std::vector<uint8_t> Bytes(const std::string& gamePath) {
    std::vector<uint8_t> out;
    platform::fs::ReadWholeFile(gamePath, out);
    return out;
  }

  static std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file, so equality
    // alone does not prove that a file exists.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }

  static std::string Unique(const char* stem) {
    // One counter serves every stem for the life of the process, so no two calls give the same
    // name. SaveUniverse refuses a name that is already there, so each save that should succeed
    // needs a new one.
    static int counter = 0;
    return std::string("universes\\") + stem + std::to_string(++counter) + ".zdo";
  }

  std::vector<platform::DataError> errors_;
};

TEST_F(UniverseFileTest, SavedLevelWritesBothFilesAndDrawsTheAreaLists) {
  BuildThreeRooms();
  EXPECT_TRUE(U()->universeMeshes.empty());
  const std::string name = Unique("three");
  ASSERT_TRUE(w::SaveUniverse(name));
  EXPECT_TRUE(platform::fs::Exists(name));
  EXPECT_TRUE(platform::fs::Exists(w::ZduNameOf(name)));
  ASSERT_FALSE(U()->universeMeshes.empty());
  // Every universe mesh is in some area's list 0 or 1 and the object file holds them in that order.
  size_t listed = 0;
  // List 2 is left out: its slots can belong to another area's list 1 as well, as the next check
  // shows, and would be counted twice.
  for (const auto& a : U()->areas) listed += a->meshLists[0].size() + a->meshLists[1].size();
  EXPECT_EQ(listed, U()->universeMeshes.size());
  // The room A mesh with room B's wall centre shares B's merged slot through list 2.
  bool shared = false;
  for (const auto& a : U()->areas) {
    for (const auto& slot : a->meshLists[2]) {
      for (const auto& b : U()->areas) {
        if (b.get() == a.get()) continue;
        for (const auto& other : b->meshLists[1]) shared |= other == slot;
      }
    }
  }
  EXPECT_TRUE(shared);
  // The frame now draws the merged meshes, not the node meshes.
  U()->camera = cam::GetCameraRecord(0);
  // The point (0, 50, 0) lies in room A, so the pass starts from inside an area.
  cam::GetCameraRecord(0)->position = UVec3{0, 50, 0};
  const uint32_t stampBefore = U()->frameStamp;
  w::UpdateUniverseObjects();
  int drawnMerged = 0;
  for (o3::MeshRecord* m : U()->universeMeshes) drawnMerged += m->universeFrameStamp != 0;
  EXPECT_GT(drawnMerged, 0);
  for (o3::MeshRecord* m : U()->buildMeshes) EXPECT_NE(m->universeFrameStamp, U()->frameStamp) << stampBefore;
}

TEST_F(UniverseFileTest, SavingAnExistingNameWritesNeitherFileAndReportsIt) {
  BuildThreeRooms();
  const std::string name = Unique("twice");
  ASSERT_TRUE(w::SaveUniverse(name));
  const auto objectBytes = Bytes(name);
  const auto zduBytes = Bytes(w::ZduNameOf(name));
  errors_.clear();
  EXPECT_FALSE(w::SaveUniverse(name));
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(Bytes(name), objectBytes);
  EXPECT_EQ(Bytes(w::ZduNameOf(name)), zduBytes);
  // Only the .zdu there: still refused, the object file is not written either.
  const std::string lone = Unique("lone");
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(w::ZduNameOf(lone), {1, 2, 3}));
  EXPECT_FALSE(w::SaveUniverse(lone));
  EXPECT_FALSE(platform::fs::Exists(lone));
}

TEST_F(UniverseFileTest, FailedWriteLeavesNoHalfPair) {
  BuildThreeRooms();
  const std::string older = Unique("older");
  ASSERT_TRUE(w::SaveUniverse(older));
  const auto olderObject = Bytes(older);
  const auto olderZdu = Bytes(w::ZduNameOf(older));
  // Chunk 1 fails the object file, chunk 2 the .zdu after the object file is complete.
  for (int chunk : {1, 2}) {
    const std::string name = Unique("fail");
    platform::fs::InjectReplaceWriteFailure(chunk);
    errors_.clear();
    EXPECT_FALSE(w::SaveUniverse(name)) << chunk;
    platform::fs::InjectReplaceWriteFailure(0);
    // With chunk 2 the object file was complete before the .zdu failed, so the save also has to
    // take that one back.
    EXPECT_FALSE(platform::fs::Exists(name)) << chunk;
    EXPECT_FALSE(platform::fs::Exists(w::ZduNameOf(name))) << chunk;
    EXPECT_EQ(errors_.size(), 1u) << chunk;
    EXPECT_EQ(Bytes(older), olderObject);
    EXPECT_EQ(Bytes(w::ZduNameOf(older)), olderZdu);
  }
}

TEST_F(UniverseFileTest, NamesTooShortOrOutsideTheGameFoldersAreRefused) {
  BuildThreeRooms();
  // The first three are too short to have a stem before a four-character extension, the fourth
  // climbs out of its folder and the last is an absolute path.
  for (const char* name : {"", ".zdo", "a.z", "..\\up.zdo", "/tmp/abs.zdo"}) {
    errors_.clear();
    EXPECT_FALSE(w::SaveUniverse(name)) << name;
    EXPECT_FALSE(w::LoadUniverse(name, 0)) << name;
    EXPECT_EQ(errors_.size(), 2u) << name;
  }
  EXPECT_EQ(w::ZduNameOf("level.zdo"), "level.zdu");
  EXPECT_EQ(w::ZduNameOf("abcd"), "");
}

TEST_F(UniverseFileTest, LoadedLevelSavesBackToIdenticalBytes) {
  BuildThreeRooms();
  const std::string first = Unique("round");
  ASSERT_TRUE(w::SaveUniverse(first));
  const size_t areas = U()->areas.size();
  const int32_t nodes = U()->nodeCount;

  // A remade universe has no areas, so those counted below come from the files.
  o3::MakeUniverse(3000, 3000, 3000);
  ASSERT_TRUE(w::LoadUniverse(first, 0));
  EXPECT_EQ(U()->areas.size(), areas);
  EXPECT_EQ(w::UniverseAreaCount, static_cast<int32_t>(areas));
  EXPECT_EQ(U()->nodeCount, nodes);
  EXPECT_FALSE(U()->universeMeshes.empty());

  const std::string second = Unique("round");
  ASSERT_TRUE(w::SaveUniverse(second));
  // The two names differ, so equal bytes also mean that neither file holds its own name. The order
  // of areas, nodes and meshes has to survive the load for this to hold.
  EXPECT_EQ(Bytes(second), Bytes(first));
  EXPECT_EQ(Bytes(w::ZduNameOf(second)), Bytes(w::ZduNameOf(first)));
  EXPECT_FALSE(U()->universeMeshes.empty());  // the loaded lists were kept
}

TEST_F(UniverseFileTest, EntriesSaveAndLoadAndAMissingPairKeepsTheUniverse) {
  BuildThreeRooms();
  const std::string name = Unique("entry");
  EXPECT_EQ(w::SaveUniverseEntry(nullptr), 0);
  EXPECT_EQ(w::SaveUniverseEntry(name.c_str()), 1);
  EXPECT_EQ(w::SaveUniverseEntry(name.c_str()), 0);
  w::UniverseRecord* running = U();
  errors_.clear();
  EXPECT_EQ(w::LoadUniverseEntry("universes\\missing.zdo", 0), 0);
  EXPECT_EQ(errors_.size(), 1u);
  // A load that fails must leave the same record current, not an empty or half-read one.
  EXPECT_EQ(U(), running);
  EXPECT_EQ(w::LoadUniverseEntry(name.c_str(), 0), 1);
  EXPECT_NE(U(), nullptr);
  EXPECT_EQ(w::SetUniverseShadowLightEntry(0, 0, 0, 0, 1), 0);
  EXPECT_EQ(w::SetUniverseShadowLightEntry(3, 0, 0, 0, 1), 1);
  EXPECT_EQ(w::MakeUniverseOverlayMeshEntry(0, 0, 1), 0);
  EXPECT_EQ(w::MakeUniverseOverlayMeshEntry(0, 1, 1), 1);
  EXPECT_EQ(w::SetUniverseOverlayFrameEntry(5, 0), 0);  // no ray in the loaded universe yet
}

// The three-room level as committed in tests/fixtures/universe/ (written by
// tools/universe): building and saving it here still gives the same bytes, and the
// committed pair loads.
TEST_F(UniverseFileTest, ThreeRoomLevelStillSavesToTheCommittedFixture) {
  BuildThreeRooms();
  const std::string name = Unique("fixture");
  ASSERT_TRUE(w::SaveUniverse(name));
  const std::filesystem::path folder = std::filesystem::path(std::getenv("VALTORIA_SOURCE_DIR")) / "tests/fixtures/universe";
  const std::pair<std::string, std::string> files[] = {{name, "three_rooms.zdo"},
                                                       {w::ZduNameOf(name), "three_rooms.zdu"}};
  for (const auto& [saved, fixture] : files) {
    const auto bytes = Bytes(saved);
    const std::vector<uint8_t> committed = FileBytes(folder / fixture);
    EXPECT_EQ(bytes, committed) << fixture;
    // The last three letters of the fixture name give the extension, so three_rooms.zdu becomes
    // universes\committed.zdu. Both copies need the same stem, because the load is given only the
    // .zdo name and has to find the .zdu from it.
    const std::string copy = "universes\\committed." + fixture.substr(fixture.size() - 3);
    if (!platform::fs::Exists(copy)) { ASSERT_TRUE(platform::fs::ReplaceWriteBytes(copy, committed)); }
  }
  ASSERT_TRUE(w::LoadUniverse("universes\\committed.zdo", 0));
  EXPECT_EQ(U()->areas.size(), 3u);
}

#ifdef VALTORIA_UNIVERSE_LEVEL_TOOL
// The level tool writes exactly the committed pair, and the corpus seed, run after run.
TEST_F(UniverseFileTest, TheLevelToolWritesTheCommittedFixture) {
  const std::filesystem::path source = std::getenv("VALTORIA_SOURCE_DIR");
  // The process id keeps test processes that run at the same time out of each other's folders; the
  // removal below clears what an earlier process with the same id left.
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) /
                                    ("universe-level-" + std::to_string(::getpid()));
  std::filesystem::remove_all(out);
  for (int run = 0; run < 2; ++run) {
    const std::string level = (out / ("run" + std::to_string(run))).string();
    const std::string corpus = (out / ("corpus" + std::to_string(run))).string();
    std::string tool = VALTORIA_UNIVERSE_LEVEL_TOOL;
    // posix_spawn needs the argument list closed by a null pointer, and the pointers stay good
    // only while tool, level and corpus are alive and unchanged. The level folder comes first,
    // then the corpus folder.
    char* args[] = {tool.data(), const_cast<char*>(level.c_str()), const_cast<char*>(corpus.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), nullptr, nullptr, args, environ), 0) << tool;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* file : {"three_rooms.zdo", "three_rooms.zdu"}) {
      const std::vector<uint8_t> written = FileBytes(std::filesystem::path(level) / file);
      // Without this check, an unwritten file and an unreadable fixture would both be empty and
      // compare equal.
      ASSERT_FALSE(written.empty()) << file;
      EXPECT_EQ(written, FileBytes(source / "tests/fixtures/universe" / file)) << file << " run " << run;
    }
    EXPECT_EQ(FileBytes(std::filesystem::path(corpus) / "three_rooms.zdu"),
              FileBytes(source / "fuzz/corpus/zdu_universe/three_rooms.zdu"));
  }
  // Without a folder the tool refuses and writes nothing.
  std::string tool = VALTORIA_UNIVERSE_LEVEL_TOOL;
  char* bare[] = {tool.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, tool.c_str(), nullptr, nullptr, bare, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  std::filesystem::remove_all(out);
}
#endif

TEST_F(UniverseFileTest, NodeWithoutNeighbourReadsBackWithNodeZero) {
  BuildThreeRooms();
  const std::string name = Unique("neighbour");
  ASSERT_TRUE(w::SaveUniverse(name));
  // Pointers to nodes may not outlast the load, so the gaps are kept as numbers: node times 6 plus
  // face. Node 2, face 3 becomes 15, and below 15 / 6 gives back 2 and 15 % 6 gives 3.
  std::vector<int32_t> missing;
  for (int32_t i = 0; i < U()->nodeCount; ++i) {
    for (int f = 0; f < 6; ++f) {
      if (!U()->nodes[i].neighbours[f]) missing.push_back(i * 6 + f);
    }
  }
  // With no gaps the loop after the load would check nothing and still pass.
  ASSERT_FALSE(missing.empty());
  ASSERT_TRUE(w::LoadUniverse(name, 0));
  for (int32_t k : missing) EXPECT_EQ(U()->nodes[k / 6].neighbours[k % 6], &U()->nodes[0]) << k;
  EXPECT_EQ(w::GetNodeIndex(&U()->nodes[0]), 0);
  EXPECT_EQ(w::GetNodeIndex(&U()->nodes[U()->nodeCount - 1]), U()->nodeCount - 1);
  // Null and the first node share index 0, so an index cannot tell a missing neighbour from node
  // 0.
  EXPECT_EQ(w::GetNodeIndex(nullptr), 0);
  EXPECT_EQ(w::GetUniverseMeshIndex(nullptr), 0);
  EXPECT_EQ(w::GetUniverseMeshIndex(U()->universeMeshes.back()),
            static_cast<int32_t>(U()->universeMeshes.size()) - 1);
}

TEST_F(UniverseFileTest, DecoderChecksEveryCountAndIndex) {
  // Lays out one area: nine zero words, three mesh lists, each a count followed by that many
  // indices, and last the portal count. The lists {1, 2, 0, 0} mean one mesh with index 2 and two
  // empty lists. The portals themselves are joined on by the caller.
  auto area = [](std::vector<int32_t> lists, int32_t portals) {
    std::vector<int32_t> w(9, 0);
    w.insert(w.end(), lists.begin(), lists.end());
    w.push_back(portals);
    return w;
  };
  auto join = [](std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  };
  auto bytes = [](const std::vector<int32_t>& w) {
    std::vector<uint8_t> out;
    for (int32_t v : w) {
      // Lowest byte first: 10 becomes 0A 00 00 00. The value is made unsigned before the shift, so
      // -1 gives four FF bytes without shifting a negative number.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    return out;
  };
  // A portal takes 27 words; word 0 is the target area and word 1 the direction, of which 0 is
  // accepted and 6 refused below.
  std::vector<int32_t> portal(27, 0);
  std::vector<int32_t> node(12, 0);
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    bool accepted;
  };
  // Word 6 of the node's twelve is a neighbour's index. The triangle count follows as a thirteenth
  // word, and no triangle data is added after it.
  auto nodeWith = [&](int32_t neighbour, int32_t triangles) {
    std::vector<int32_t> n = node;
    n[6] = neighbour;
    n.push_back(triangles);
    return n;
  };
  std::vector<int32_t> portalTo1 = portal;
  portalTo1[0] = 1;
  std::vector<int32_t> portalDir6 = portal;
  portalDir6[1] = 6;
  // Three words and the area count come first, then the areas, the node count and the nodes. An
  // index equal to its count is already refused: mesh 2 of 2, area 1 of 1, node 1 of 1. A count
  // must also fit the bytes that are left. The large ones strain the arithmetic: 40,000,000
  // portals of 108 bytes make 4,320,000,000, which no longer fits in 32 bits.
  const Case cases[] = {
      {"empty", {}, false},
      {"header only", {10, 10, 10, 0, 0}, true},
      {"no node count", {10, 10, 10, 0}, false},
      {"huge area count", {10, 10, 10, 0x7FFFFFFF}, false},
      {"negative area count", {10, 10, 10, -1, 0}, false},
      {"one area", join({{10, 10, 10, 1}, area({1, 0, 0, 0, 0}, 0), {0}}), true},
      {"mesh index beyond", join({{10, 10, 10, 1}, area({1, 2, 0, 0}, 0), {0}}), false},
      {"negative mesh index", join({{10, 10, 10, 1}, area({1, -1, 0, 0}, 0), {0}}), false},
      {"list count beyond", join({{10, 10, 10, 1}, area({1000, 0, 0}, 0), {0}}), false},
      {"portal to itself", join({{10, 10, 10, 1}, area({0, 0, 0}, 1), portal, {0}}), true},
      {"portal target beyond", join({{10, 10, 10, 1}, area({0, 0, 0}, 1), portalTo1, {0}}), false},
      {"portal direction 6", join({{10, 10, 10, 1}, area({0, 0, 0}, 1), portalDir6, {0}}), false},
      {"portal count beyond", join({{10, 10, 10, 1}, area({0, 0, 0}, 40000000), {0}}), false},
      {"node", join({{10, 10, 10, 0, 1}, nodeWith(0, 0)}), true},
      {"neighbour beyond", join({{10, 10, 10, 0, 1}, nodeWith(1, 0)}), false},
      {"negative neighbour", join({{10, 10, 10, 0, 1}, nodeWith(-3, 0)}), false},
      {"triangle count beyond", join({{10, 10, 10, 0, 1}, nodeWith(0, 1)}), false},
      {"node count beyond", {10, 10, 10, 0, 0x40000000}, false},
  };
  for (const Case& c : cases) {
    const auto b = bytes(c.words);
    w::ZduUniverseFile file;
    std::string error;
    // The 2 is the number of merged meshes that the lists may point at, so indices 0 and 1 are
    // valid.
    EXPECT_EQ(w::DecodeZduFile(b.data(), b.size(), 2, file, error), c.accepted) << c.what << ": " << error;
    EXPECT_EQ(error.empty(), c.accepted) << c.what;
  }
}

TEST_F(UniverseFileTest, MalformedSamplesAreRefusedWithTheRunningUniverseIntact) {
  BuildThreeRooms();
  const std::string good = Unique("good");
  ASSERT_TRUE(w::SaveUniverse(good));
  // The object file is a good one for every sample, so a refusal can only come from the .zdu
  // beside it.
  const auto objectBytes = Bytes(good);
  w::UniverseRecord* running = U();
  const size_t areas = U()->areas.size();
  const size_t meshes = U()->universeMeshes.size();
  const std::filesystem::path folder = std::filesystem::path(std::getenv("VALTORIA_SOURCE_DIR")) / "tests/malformed/zdu";
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> zdu((std::istreambuf_iterator<char>(in)), {});
    const std::string name = Unique("bad");
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(name, objectBytes));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(w::ZduNameOf(name), zdu));
    errors_.clear();
    EXPECT_FALSE(w::LoadUniverse(name, 0)) << entry.path();
    EXPECT_EQ(errors_.size(), 1u) << entry.path();
    EXPECT_EQ(U(), running);
    EXPECT_EQ(U()->areas.size(), areas);
    EXPECT_EQ(U()->universeMeshes.size(), meshes);
    ++samples;
  }
  // An empty folder would skip every check above and still pass.
  EXPECT_GT(samples, 0);
}

// A mesh of `vertices` vertices and `triangles` indexed triangles, textured with `texture`.
o3::MeshRecord* TestMesh(int32_t vertices, int32_t triangles, const char* texture = "wall.png") {
  auto* m = new o3::MeshRecord;
  EXPECT_TRUE(o3::SetupMeshData(m, o3::kFvfPrimitive, vertices, triangles * 3));
  m->drawVertexCount = vertices;
  m->drawPrimitiveCount = triangles;
  m->stages.resize(1);
  m->stages[0].textureFileName = texture;
  return m;
}

TEST_F(UniverseFileTest, MergeLimits) {
  struct Case {
    int32_t vertices[2];
    int32_t triangles[2];
    bool merged;
  };
  // 999 triangles in all merge, 1,000 do not; 43,687 vertices merge, 43,688 do not.
  const Case cases[] = {
      {{3, 3}, {500, 499}, true},
      {{3, 3}, {500, 500}, false},
      {{40000, 3687}, {1, 1}, true},
      {{40000, 3688}, {1, 1}, false},
  };
  for (const Case& c : cases) {
    w::UniverseArea area;
    std::unique_ptr<o3::MeshRecord> a(TestMesh(c.vertices[0], c.triangles[0]));
    std::unique_ptr<o3::MeshRecord> b(TestMesh(c.vertices[1], c.triangles[1]));
    // The first mesh opens a slot. The second either joins it and returns the same slot or opens
    // another, which is how the cases tell merging from not merging.
    auto first = w::MergeMeshIntoArea(&area, a.get(), nullptr);
    ASSERT_TRUE(first);
    auto second = w::MergeMeshIntoArea(&area, b.get(), nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(first == second, c.merged) << c.vertices[1] << " " << c.triangles[1];
    EXPECT_EQ(area.meshLists[0].size(), c.merged ? 1u : 2u);
    if (c.merged) {
      EXPECT_EQ(first->mesh->vertexCount, c.vertices[0] + c.vertices[1]);
      EXPECT_EQ(first->mesh->indexCount, 3 * (c.triangles[0] + c.triangles[1]));
      // The second mesh's last index is 0, so in the first case it becomes 0 + 3 = 3, just past
      // the first mesh's vertices 0 to 2.
      EXPECT_EQ(first->mesh->indices.back(), c.vertices[0]);  // the second mesh's indices follow the first's vertices
    }
    // The area does not free the merged meshes, so the test does. They are separate from a and b,
    // which their own pointers free.
    for (auto& slot : area.meshLists[0]) delete slot->mesh;
  }
}

TEST_F(UniverseFileTest, SameTexturesIgnoreCaseButNotStagesOrEffect) {
  std::unique_ptr<o3::MeshRecord> a(TestMesh(3, 1, "Wall.PNG")), b(TestMesh(3, 1, "wall.png")),
      c(TestMesh(3, 1, "floor.png")), d(TestMesh(3, 1, "wall.png"));
  d->stages.resize(2);
  EXPECT_TRUE(w::HaveSameTextures(a.get(), b.get()));
  EXPECT_FALSE(w::HaveSameTextures(a.get(), c.get()));
  EXPECT_FALSE(w::HaveSameTextures(b.get(), d.get()));
  // Different textures never share a slot.
  w::UniverseArea area;
  auto s1 = w::MergeMeshIntoArea(&area, a.get(), nullptr);
  auto s2 = w::MergeMeshIntoArea(&area, c.get(), nullptr);
  // By now c has opened a second slot, and b still has to find a's, so the search cannot look at
  // the newest slot alone.
  auto s3 = w::MergeMeshIntoArea(&area, b.get(), nullptr);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(s1, s3);
  for (auto& slot : area.meshLists[0]) delete slot->mesh;
}

}  // namespace
}  // namespace unitest
