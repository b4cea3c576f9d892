/*
 * Checks the collision file format in both directions, and the error reporting that goes with it.
 * Shapes are built from a small cube, written to bytes and read back, and the result is compared
 * with the source shape. Other tests alter, shorten or hand-build the bytes and expect a refusal
 * that leaves no shape in the contents. The save and load test goes through real files, and the
 * last two tests cover the error mode and the length limit of messages. ErrorCapture stands in for
 * the message box and the exit, so it has to exist before an error is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "engine/collision/collision.h"
#include "engine/collision/collision_file.h"
#include "engine/collision/tree.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace engine::collision {
namespace {

using collision_test::ErrorCapture;
using collision_test::ExpectVector;

// Twelve triangles: the six sides of a cube, two each.
std::vector<Vector3> CubeTriangles() {
  // The index of a corner holds its signs as bits: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is
  // binary 101 and so (1, -1, 1).
  const Vector3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                        {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  // Each side lists its four corners in order around the edge, so that the cross product of the
  // first two edges points out of the cube. Changing the order of a row would turn its faces
  // inwards.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Vector3> v;
  // Splits a side into two triangles that share its first corner: 0, 2, 3, 1 gives 0 2 3 and 0 3
  // 1. Six sides make 36 vertices.
  for (const auto& s : sides) v.insert(v.end(), {c[s[0]], c[s[1]], c[s[2]], c[s[0]], c[s[2]], c[s[3]]});
  return v;
}

TEST(CollisionFileTest, FileSizesAndHeader) {
  CollisionPolygon polygon;
  polygon.BuildFromVertices(CubeTriangles());
  CollisionBox box;
  box.BuildFromVertices(CubeTriangles());
  CollisionSphere sphere;
  sphere.BuildFromVertices(CubeTriangles());
  // Each size includes the 12-byte file header, so the box takes 29 bytes of its own and the
  // sphere 21.
  EXPECT_EQ(WriteCollisionFile(12, polygon).size(), 729u);
  EXPECT_EQ(WriteCollisionFile(12, box).size(), 41u);
  EXPECT_EQ(WriteCollisionFile(12, sphere).size(), 33u);

  // A face count above 16 bits shows that the short field keeps just the low half, 0x2345, while
  // the 32-bit field after it holds the full number, low byte first.
  std::vector<uint8_t> bytes = WriteCollisionFile(0x12345, box);
  const uint8_t header[12] = {'Q', 'C', 'D', 1,      // magic, version
                              2, 0,                  // type: box
                              0x45, 0x23,            // low half of the face count
                              0x45, 0x23, 0x01, 0};  // the face count
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), bytes.begin()));
  EXPECT_EQ(bytes[12], 1);  // the block's own version
}

TEST(CollisionFileTest, EveryShapeReadsBackAsWritten) {
  ErrorCapture errors;
  CollisionSphere sphere;
  // These points are not symmetric about the origin as the cube's are, so the centre has something
  // to lose on the way.
  sphere.BuildFromVertices({{0, 0, 0}, {4, 0, 0}, {1, 3, 0}});
  CollisionBox box;
  box.BuildFromVertices(CubeTriangles());
  CollisionPolygon polygon;
  std::vector<Vector3> vertices = CubeTriangles();
  // Three points on one line span no area. They make face 13, which is why the polygon is written
  // with a count of 13 below.
  vertices.insert(vertices.end(), {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});  // an inactive face
  polygon.BuildFromVertices(vertices);
  CollisionTree tree(2);
  tree.BuildFromVertices(CubeTriangles());

  // One contents object serves all the loads, so each must replace the shape of the one before.
  // The pointers cast from read.shape must not be used after the next load.
  CollisionFileContents read;
  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(12, sphere), "s.qcd", read), CollisionFileStatus::kLoaded);
  EXPECT_EQ(read.type, 1);
  EXPECT_EQ(read.faceCount, 12);
  auto* s = dynamic_cast<CollisionSphere*>(read.shape.get());
  ASSERT_NE(s, nullptr);
  // Floats are stored in binary, so the values must match exactly; the vectors are compared with a
  // tolerance of 0 for the same reason.
  EXPECT_EQ(s->originRadius, sphere.originRadius);
  EXPECT_EQ(s->radius, sphere.radius);
  ExpectVector(s->centre, sphere.centre, 0);

  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(12, box), "b.qcd", read), CollisionFileStatus::kLoaded);
  auto* b = dynamic_cast<CollisionBox*>(read.shape.get());
  ASSERT_NE(b, nullptr);
  ExpectVector(b->bounds.Min(), box.bounds.Min(), 0);
  ExpectVector(b->bounds.Max(), box.bounds.Max(), 0);

  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(13, polygon), "p.qcd", read), CollisionFileStatus::kLoaded);
  auto* p = dynamic_cast<CollisionPolygon*>(read.shape.get());
  ASSERT_NE(p, nullptr);
  ExpectVector(p->bounds.Min(), polygon.bounds.Min(), 0);
  const Face* a = polygon.Faces();
  const Face* c = p->Faces();
  // Stops at the end of the shorter list. The two null checks after the loop then prove that both
  // lists have the same length.
  for (; a && c; a = a->NextFace(), c = c->NextFace()) {
    EXPECT_EQ(a->faceNumber, c->faceNumber);
    EXPECT_EQ(a->active, c->active);
    EXPECT_EQ(a->planeConstant, c->planeConstant);
    ExpectVector(a->third, c->third, 0);
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(c, nullptr);

  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(12, tree), "t.qcd", read), CollisionFileStatus::kLoaded);
  auto* t = dynamic_cast<CollisionTree*>(read.shape.get());
  ASSERT_NE(t, nullptr);
  // Writing the loaded tree again and comparing the bytes covers whatever the file stores of its
  // nodes, without walking them here.
  EXPECT_EQ(WriteCollisionFile(12, *t), WriteCollisionFile(12, tree));

  // Shapes built from nothing survive the trip too.
  CollisionTree emptyTree(2);
  emptyTree.BuildFromVertices({});
  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(0, emptyTree), "e.qcd", read), CollisionFileStatus::kLoaded);
  EXPECT_EQ(dynamic_cast<CollisionTree*>(read.shape.get())->Root(), nullptr);
  CollisionPolygon emptyPolygon;
  ASSERT_EQ(ReadCollisionFile(WriteCollisionFile(0, emptyPolygon), "e.qcd", read), CollisionFileStatus::kLoaded);
  EXPECT_EQ(dynamic_cast<CollisionPolygon*>(read.shape.get())->Faces(), nullptr);
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST(CollisionFileTest, RefusedFilesGiveNoShapeAndTheirMessage) {
  CollisionBox box;
  box.BuildFromVertices(CubeTriangles());
  const std::vector<uint8_t> good = WriteCollisionFile(12, box);
  // Copies the good box file and changes one byte. Offset 3 is the file version, 4 the low byte of
  // the type, and 12 the version of the shape's block.
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    CollisionFileStatus status;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The magic is checked before the version (which is also wrong here).
      {"wrong magic", [&] {
         std::vector<uint8_t> bytes = with(3, 2);
         bytes[2] = 'X';
         return bytes;
       }(),
       CollisionFileStatus::kNotCollisionFile,
       "Error loading collision object: File is not recognised as a collision file \"m.qcd\""},
      {"version 2", with(3, 2), CollisionFileStatus::kBadVersion,
       "Error loading collision object: Unrecognised file version (2) in \"m.qcd\""},
      {"type 3", with(4, 3), CollisionFileStatus::kUnknownType,
       "Error loading collision object: could not determine collision object type (Box, Sphere, Poly, Tree) "
       "\"m.qcd\""},
      {"block version 2", with(12, 2), CollisionFileStatus::kBadShape,
       "Error loading collision object: Unrecognised shape version (2) in \"m.qcd\""},
      {"empty file", {}, CollisionFileStatus::kNotCollisionFile,
       "Error loading collision object: File is not recognised as a collision file \"m.qcd\""},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), CollisionFileStatus::kDamaged,
       "Error loading collision object: File is damaged or incomplete \"m.qcd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so a count of 1 means that this file alone gave exactly one
    // message.
    ErrorCapture errors;
    CollisionFileContents contents;
    EXPECT_EQ(ReadCollisionFile(c.bytes, "m.qcd", contents), c.status);
    EXPECT_EQ(contents.shape, nullptr);
    EXPECT_EQ(errors.boxes.count, 1);
    EXPECT_EQ(errors.boxes.last_text, c.message);
    EXPECT_EQ(errors.boxes.last_caption, "Collision Error");
  }
}

TEST(CollisionFileTest, EveryPrefixOfAFileIsRefusedCleanly) {
  CollisionTree tree(2);
  tree.BuildFromVertices(CubeTriangles());
  CollisionPolygon polygon;
  polygon.BuildFromVertices(CubeTriangles());
  CollisionSphere sphere;
  sphere.BuildFromVertices(CubeTriangles());
  CollisionBox box;
  box.BuildFromVertices(CubeTriangles());
  ErrorCapture errors(0);
  // The element type is spelled out because the four pointers have different types and the list
  // could not be deduced from them.
  for (const CollisionObject* shape :
       std::initializer_list<const CollisionObject*>{&tree, &polygon, &sphere, &box}) {
    std::vector<uint8_t> bytes = WriteCollisionFile(12, *shape);
    // Starts at the empty file and stops one byte short of the full one, so a cut falls inside and
    // between the fields. The skipped size 21 is the 12-byte header, the block version, a float
    // and an Int32.
    for (size_t size = 0; size < bytes.size(); ++size) {
      CollisionFileContents contents;
      // A tree cut exactly after its block header reads as a tree without nodes.
      if (shape == &tree && size == 21) continue;
      EXPECT_NE(ReadCollisionFile(std::span(bytes.data(), size), "cut.qcd", contents), CollisionFileStatus::kLoaded)
          << size;
      EXPECT_EQ(contents.shape, nullptr);
    }
  }
}

TEST(CollisionFileTest, MalformedSamplesAreRefused) {
  ErrorCapture errors(0);
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/qcd";
  // Without this count the test would pass on an empty folder, having read nothing.
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CollisionFileContents contents;
    EXPECT_NE(ReadCollisionFile(bytes, entry.path().string(), contents), CollisionFileStatus::kLoaded);
    EXPECT_EQ(contents.shape, nullptr);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(CollisionFileTest, TreeNestingIsLimited) {
  ErrorCapture errors(0);
  // Builds the bytes of a lopsided tree with two children per node. Nodes are stored parent first,
  // so the inner nodes in a row each become the first child of the one before.
  auto chain = [](int depth) {
    ByteWriter w;
    w.Raw("QCD", 3);
    w.Byte(1);
    w.UInt16(4);
    w.UInt16(0);
    w.Int32(0);
    w.Byte(1);
    w.Float(1.0f);
    w.Int32(2);
    // depth - 1 inner nodes down the first children, then leaves for every child.
    for (int i = 0; i < depth - 1; ++i) {
      w.Vector({0, 0, 0});
      w.Vector({1, 1, 1});
      w.Byte(0);
    }
    // A two-way tree with depth - 1 inner nodes needs depth leaves. For depth 3 that is two inner
    // nodes and three leaves: the first leaf lies at level 3, and the others fill the second
    // children on the way back up.
    for (int i = 0; i < depth; ++i) {
      w.Vector({0, 0, 0});
      w.Vector({1, 1, 1});
      w.Byte(1);
      w.Int32(0);
    }
    return w.Bytes();
  };
  CollisionFileContents contents;
  // The limit itself is still allowed; one level more is refused.
  EXPECT_EQ(ReadCollisionFile(chain(kMaxTreeDepth), "deep.qcd", contents), CollisionFileStatus::kLoaded);
  EXPECT_EQ(ReadCollisionFile(chain(kMaxTreeDepth + 1), "deep.qcd", contents), CollisionFileStatus::kDamaged);
  // The load before this one succeeded, so the refusal must also have cleared the shape left in
  // contents.
  EXPECT_EQ(contents.shape, nullptr);
}

TEST(CollisionFileTest, SaveAndLoadThroughTheGameFolders) {
  ErrorCapture errors;
  CollisionSphere sphere;
  sphere.BuildFromVertices(CubeTriangles());
  ASSERT_TRUE(SaveCollisionFile("media\\Objects\\crate.qcd", 3, 12, &sphere));
  CollisionFileContents contents;
  // Asks for the saved file with different upper and lower case, which must still find it.
  ASSERT_EQ(LoadCollisionFile("MEDIA\\objects\\Crate.qcd", 3, contents), CollisionFileStatus::kLoaded);
  EXPECT_EQ(contents.faceCount, 12);
  EXPECT_EQ(dynamic_cast<CollisionSphere*>(contents.shape.get())->radius, sphere.radius);
  EXPECT_EQ(errors.boxes.count, 0);

  EXPECT_EQ(LoadCollisionFile("missing.qcd", 5, contents), CollisionFileStatus::kCannotOpen);
  // contents held the sphere until now; a file that cannot be opened empties it as well.
  EXPECT_EQ(contents.shape, nullptr);
  EXPECT_EQ(errors.boxes.last_text, "Error loading collision object 5: Could not open file \"missing.qcd\"");

  // With no shape the save has to stop before it creates the file, so not even an empty one is
  // left behind.
  EXPECT_FALSE(SaveCollisionFile("nothing.qcd", 6, 0, nullptr));
  EXPECT_EQ(errors.boxes.last_text, "Error saving collision object 6: No collision shape to save");
  EXPECT_FALSE(platform::fs::Exists("nothing.qcd"));

  // A file where a folder should be: the file cannot be created.
  ASSERT_TRUE(SaveCollisionFile("blocked.qcd", 7, 12, &sphere));
  EXPECT_FALSE(SaveCollisionFile("blocked.qcd\\inner.qcd", 7, 12, &sphere));
  EXPECT_EQ(errors.boxes.last_text,
            "Error saving collision object 7: Could not create file \"blocked.qcd\\inner.qcd\"");
}

TEST(CollisionErrors, ModesDecideBoxAndExit) {
  struct Case {
    int32_t asked, stored;
    int boxes;
    int exitCode;
  };
  // Modes outside 0 to 2 go to the nearest end: -5 is stored as 0 and 7 as 2. Mode 0 shows no box,
  // 1 shows one, and 2 shows one and exits with code 1. An exit code of -1 means that no exit was
  // asked for.
  const Case cases[] = {{-5, 0, 0, -1}, {0, 0, 0, -1}, {1, 1, 1, -1}, {2, 2, 1, 1}, {7, 2, 1, 1}};
  for (const Case& c : cases) {
    ErrorCapture errors;
    EXPECT_EQ(SetErrorMode(c.asked), c.stored);
    EXPECT_EQ(GetErrorMode(), c.stored);
    ReportCollisionError("Something failed");
    EXPECT_EQ(errors.boxes.count, c.boxes) << c.asked;
    EXPECT_EQ(ErrorCapture::exitCode(), c.exitCode) << c.asked;
    // The last message is kept in each mode, even when no box is shown.
    EXPECT_STREQ(LastCollisionMessage(), "Something failed");
  }
}

TEST(CollisionErrors, LongMessagesAreCutToTheBuffer) {
  ErrorCapture errors;
  const std::string longName(600, 'n');
  ReportCollisionErrorFormat("Error loading collision object %d: Could not open file \"%s\"", 12, longName.c_str());
  // The full text would be 657 characters: 56 up to the opening quote, 600 of the name and the
  // closing quote. The cut leaves 198 letters of the name.
  EXPECT_EQ(errors.boxes.last_text.size(), 254u);
  // rfind with position 0 can match at the start alone, so this checks how the message begins.
  EXPECT_EQ(errors.boxes.last_text.rfind("Error loading collision object 12: Could not open file \"nnn", 0), 0u);
}

}  // namespace
}  // namespace engine::collision
