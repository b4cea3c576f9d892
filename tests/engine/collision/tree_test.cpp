/*
 * Checks a face tree that splits its triangles by centroid, mostly by holding its answers against
 * a second source: a flat CollisionPolygon of the same triangles, the sorted list of all hits, or
 * the same tree written out and read back. Triangles go in as vertex lists or as linked faces, a
 * build shares them out among the nodes, and the queries then walk from the root. The ray queries
 * take the segment, its length, its unit direction and the reciprocal of the whole segment, which
 * have to agree with one another. A FreshList() keeps the closest hit only, while FreshList(1,
 * 500) collects the hits, so the two kinds can be compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "collision_test_support.h"
#include "engine/collision/tree.h"
#include "platform/random.h"

namespace engine::collision {
namespace {

using collision_test::ExpectVector;
using collision_test::FreshList;
using Triangle = std::array<Vector3, 3>;

// Counts the faces chained to this one node, without descending into its children.
int32_t LeafCount(const CollisionTreeNode* node) {
  int32_t n = 0;
  for (const Face* f = node->faces; f; f = f->NextFace()) ++n;
  return n;
}

// Keeps the chain's own order, so comparing two results also compares the order in which the faces
// are linked.
std::vector<int32_t> FaceNumbers(const CollisionTreeNode* node) {
  std::vector<int32_t> numbers;
  for (const Face* f = node->faces; f; f = f->NextFace()) numbers.push_back(f->faceNumber);
  return numbers;
}

// Limits of 0 and 1 are raised to 2, so two faces stay together in the root. A third face exceeds
// that limit and forces a split.
TEST(CollisionTreeTest, SmallListsMakeOneLeafAndTinyLimitsActAsTwo) {
  const std::vector<Triangle> two = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}}};
  for (int32_t limit : {0, 1, 2}) {
    CollisionTree tree(limit);
    EXPECT_EQ(tree.facesPerLeaf, 2);
    tree.BuildFromFaces(collision_test::MakeFaces(two));
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_TRUE(tree.Root()->IsLeaf());
    EXPECT_EQ(LeafCount(tree.Root()), 2);
  }
  CollisionTree bigger(0);
  bigger.facesPerLeaf = 0;  // a build raises it again
  std::vector<Triangle> three = two;
  three.push_back({{{9, 0, 0}, {10, 0, 0}, {9, 1, 0}}});
  bigger.BuildFromFaces(collision_test::MakeFaces(three));
  EXPECT_EQ(bigger.facesPerLeaf, 2);
  EXPECT_FALSE(bigger.Root()->IsLeaf());
}

// No axis can separate faces that share one centroid, so they are dealt out in turn and the first
// child takes the odd one: 5 faces give 3 and 2.
TEST(CollisionTreeTest, CoincidentCentroidsAreDealtAlternately) {
  for (int n : {3, 5, 8}) {
    std::vector<Triangle> same(n, Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    // A limit one below the face count forces the root to split, while either half is small enough
    // to stay a leaf.
    CollisionTree tree(n - 1);
    tree.BuildFromFaces(collision_test::MakeFaces(same));
    const CollisionTreeNode* root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    ASSERT_TRUE(root->first->IsLeaf());
    ASSERT_TRUE(root->second->IsLeaf());
    EXPECT_EQ(LeafCount(root->first), (n + 1) / 2) << n;
    EXPECT_EQ(LeafCount(root->second), n / 2) << n;
  }
}

TEST(CollisionTreeTest, SplitPassesFollowTheAxisOrder) {
  struct Case {
    const char* what;
    std::vector<Triangle> faces;
    int axis;          // the axis whose split separates the two children
    float firstMin;    // the first child's minimum on that axis (unwidened)
  };
  // Faces whose centroid lies above the middle of the box go to the first child. In "x second" the
  // box spans 0 to 10 on y, but the highest centroid is 10 / 3, below the middle at 5, so y
  // separates nothing. On x the centroids are 1/3 and 9 1/3, and the split succeeds with the first
  // child starting at 9.
  const std::vector<Case> cases = {
      // dx = dy > dz: y comes first.
      {"y first",
       {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{9, 0, 0}, {10, 0, 0}, {9, 1, 0}}},
        {{{0, 9, 0}, {1, 9, 0}, {0, 10, 0}}}, {{{9, 9, 0}, {10, 9, 0}, {9, 10, 0}}}},
       1, 9},
      // Every centroid below the middle of y: x comes second.
      {"x second",
       {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {{{9, 0, 0}, {10, 0, 0}, {9, 1, 0}}}, {{{9, 0, 0}, {10, 0, 0}, {9, 10, 0}}}},
       0, 9},
      // Below the middle of y and of x: z comes third.
      {"z third",
       {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}},
        {{{0, 0, 2}, {10, 0, 2}, {0, 10, 2}}}, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
       2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionTree tree(2);
    tree.BuildFromFaces(collision_test::MakeFaces(c.faces));
    const CollisionTreeNode* root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    ASSERT_EQ(LeafCount(root->first), 2);
    ASSERT_EQ(LeafCount(root->second), 2);
    // Node boxes are widened by 0.0001 on each side, so a child whose faces start at 9 has its
    // minimum at 8.9999.
    EXPECT_NEAR(Component(root->first->bounds.Min(), c.axis), c.firstMin - 0.0001f, 1e-5f);
    // The second child must end below where the first begins, which shows both that the boxes are
    // apart on this axis and which side went where.
    EXPECT_LT(Component(root->second->bounds.Max(), c.axis), c.firstMin);
  }
}

// A bumpy grid of triangles facing up, n x n squares over 0..n.
std::vector<Vector3> Terrain(int n) {
  std::vector<Vector3> v;
  // Heights run from 0 to 1.2 in steps of 0.3; corner (0, 1) gives 13 % 5 = 3, so 0.9. The height
  // depends on the corner alone, so neighbouring squares meet without gaps.
  auto height = [](int x, int z) { return static_cast<float>((x * 7 + z * 13) % 5) * 0.3f; };
  for (int x = 0; x < n; ++x) {
    for (int z = 0; z < n; ++z) {
      Vector3 a{float(x), height(x, z), float(z)}, b{float(x), height(x, z + 1), float(z + 1)},
          c{float(x + 1), height(x + 1, z), float(z)}, d{float(x + 1), height(x + 1, z + 1), float(z + 1)};
      // Both triangles share the edge from b to c. This vertex order makes the cross product of
      // their edges point up; swapping two vertices would turn the face over.
      v.insert(v.end(), {a, b, c, b, d, c});
    }
  }
  return v;
}

// The polygon holds the same faces without a tree, so any difference means the tree passed over a
// node it should have visited. The fixed seed repeats the same 200 segments on each run.
TEST(CollisionTreeTest, RaysAndSweepsMatchThePlainPolygon) {
  CollisionTree tree(4);
  tree.BuildFromVertices(Terrain(12));
  CollisionPolygon polygon;
  polygon.BuildFromVertices(Terrain(12));
  EXPECT_EQ(tree.originRadius, polygon.originRadius);
  platform::SeedRandom(7);
  // Takes 32767 as the top of the random draw, giving values from 0 to span.
  auto coordinate = [](float span) { return static_cast<float>(platform::RandomValue()) / 32767.0f * span; };
  int rayHits = 0, scaledContacts = 0;
  for (int i = 0; i < 200; ++i) {
    // Starts lie at 3 or higher and ends at -1 or lower, on either side of the terrain's 0 to 1.2.
    // The x and z values run from -1 to 13 over a grid of 0 to 12, so some segments miss.
    Vector3 start{coordinate(14) - 1, 3 + coordinate(2), coordinate(14) - 1};
    Vector3 end{coordinate(14) - 1, -1 - coordinate(2), coordinate(14) - 1};
    Vector3 segment = end - start;
    CollisionSegment s{segment, Length(segment)};
    Vector3 direction = segment * (1.0f / s.length);
    // The reciprocal is of the whole segment, not of the unit direction, so box entries come out
    // as fractions of the segment and are multiplied by the length to get distances.
    Vector3 inverse{1 / segment.x, 1 / segment.y, 1 / segment.z};
    CollisionResultList a = FreshList(), b = FreshList();
    bool treeHit = tree.IntersectRay(start, s, direction, inverse, 1, a);
    bool polygonHit = polygon.IntersectRay(start, s, direction, inverse, 1, b);
    rayHits += treeHit ? 1 : 0;
    ASSERT_EQ(treeHit, polygonHit) << i;
    if (treeHit) {
      EXPECT_EQ(a.face[0], b.face[0]) << i;
      EXPECT_EQ(a.distance[0], b.distance[0]) << i;
    }
    a = FreshList(1, 500);
    b = FreshList(1, 500);
    tree.IntersectSweptSphere(start, s, direction, inverse, 0.4f, nullptr, a);
    polygon.IntersectSweptSphere(start, s, direction, inverse, 0.4f, nullptr, b);
    // Only the counts are compared, because the tree meets the faces leaf by leaf and may list the
    // same contacts in another order.
    EXPECT_EQ(a.count, b.count) << i;
    // The factors differ on each axis, so one that is dropped or applied to the wrong axis can
    // change the count.
    const Vector3 scale{1.5f, 0.5f, 1.0f};
    a = FreshList(1, 500);
    b = FreshList(1, 500);
    tree.IntersectSweptSphere(start, s, direction, inverse, 0.4f, &scale, a);
    polygon.IntersectSweptSphere(start, s, direction, inverse, 0.4f, &scale, b);
    EXPECT_EQ(a.count, b.count) << i;
    scaledContacts += a.count;
  }
  // Most rays land on the terrain; the comparison is not an empty one.
  EXPECT_GT(rayHits, 100);
  EXPECT_GT(scaledContacts, 100);
}

TEST(CollisionTreeTest, NodeEntryAtTheClosestHitIsSkipped) {
  CollisionTree tree(2);
  tree.BuildFromVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, -5}});
  Vector3 start{-1, 5, -1};
  Vector3 segment{0, -10, 0};
  CollisionSegment s{segment, 10.0f};
  Vector3 direction{0, -1, 0};
  // The segment does not move along x or z, so those two reciprocals are infinite.
  Vector3 inverse{1 / segment.x, 1 / segment.y, 1 / segment.z};
  float entry = 0;
  ASSERT_NE(IntersectSegmentBounds(tree.Root()->bounds, start, inverse, entry), 0);
  CollisionResultList list = FreshList();
  // The flat face at y = 0 has a box reaching up to 0.0001, so the ray from y = 5 enters after
  // about 4.9999. Nothing inside the box can be nearer than that, and the query reports no hit.
  list.distance[0] = entry * s.length;
  EXPECT_FALSE(tree.IntersectRay(start, s, direction, inverse, 1, list));
  list = FreshList();
  // The face lies at distance 5, nearer than the 5.5 already held, so now the node must be visited
  // and the hit taken.
  list.distance[0] = 5.5f;
  EXPECT_TRUE(tree.IntersectRay(start, s, direction, inverse, 1, list));
  // A start inside the node's box still visits it.
  list = FreshList();
  // The start is 0.00005 above the face, within the 0.0001 by which the box is widened.
  EXPECT_TRUE(tree.IntersectRay({-1, 0.00005f, -1}, s, direction, inverse, 1, list));
}

// A grid of cells (sx by sz) with the given heights, two triangles a cell.
template <typename Height>
std::vector<Vector3> Grid(int n, float sx, float sz, Height height) {
  std::vector<Vector3> v;
  for (int x = 0; x < n; ++x) {
    for (int z = 0; z < n; ++z) {
      // Cells that share a corner compute it from the same indices and get exactly equal
      // coordinates, which the ties between neighbouring faces rely on.
      auto at = [&](int i, int k) { return Vector3{i * sx, height(i, k), k * sz}; };
      v.insert(v.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z)});
    }
  }
  return v;
}

// The closest-hit walk must give what the plain first-child-first walk gives:
// the nearest hit, and of equal distances the first that walk meets, which is
// the first of its collect-all list once sorted. Rays through shared corners
// and edges of a flat grid hit several faces at the same distance, from every
// side, so that the nearer child is now the first, now the second.
TEST(CollisionTreeTest, ClosestRayHitIsTheFirstOfTheFullWalk) {
  auto flat = [](int, int) { return 0.0f; };
  auto rolling = [](int x, int z) { return static_cast<float>((x * 7 + z * 13) % 5) * 0.3f; };
  struct Case {
    const char* what;
    std::vector<Vector3> vertices;
    float sx, sz;
    int32_t perLeaf;
  };
  const std::vector<Case> cases = {
      {"flat grid", Grid(10, 1.0f, 1.0f, flat), 1.0f, 1.0f, 2},
      {"flat grid, big leaves", Grid(10, 1.0f, 1.0f, flat), 1.0f, 1.0f, 8},
      {"rolling grid", Grid(10, 1.0f, 1.0f, rolling), 1.0f, 1.0f, 3},
      {"long thin triangles", Grid(10, 0.05f, 8.0f, rolling), 0.05f, 8.0f, 4},
  };
  for (const Case& c : cases) {
    CollisionTree built(c.perLeaf);
    built.BuildFromVertices(c.vertices);
    ByteWriter writer;
    ASSERT_TRUE(built.WriteShape(writer));
    // Built with another limit than the cases with larger leaves, then filled from the bytes. The
    // slanted rays below run on both trees, so the walk is checked for either way of filling one.
    CollisionTree read(2);
    ByteReader reader(writer.Bytes());
    ASSERT_TRUE(read.ReadShape(reader));
    int hits = 0, ties = 0;
    // Asks for the closest hit and for all hits along the same segment and compares them exactly.
    // A failed ASSERT leaves only this call, so the remaining rays still run.
    auto check = [&](CollisionTree& tree, const Vector3& start, const Vector3& end, const char* which) {
      Vector3 segment = end - start;
      CollisionSegment s{segment, Length(segment)};
      Vector3 direction = segment * (1.0f / s.length);
      Vector3 inverse{1 / segment.x, 1 / segment.y, 1 / segment.z};
      CollisionResultList closest = FreshList(), all = FreshList(1, 500);
      bool hit = tree.IntersectRay(start, s, direction, inverse, 1, closest);
      tree.IntersectRay(start, s, direction, inverse, 1, all);
      // Sorting must leave hits of equal distance in the order the walk met them, or the first
      // entry would not tell which face wins a tie.
      SortResults(all);
      SCOPED_TRACE(testing::Message() << c.what << ", " << which << ": from " << start.x << " " << start.y << " "
                                      << start.z << " to " << end.x << " " << end.y << " " << end.z);
      ASSERT_EQ(hit, all.count > 0);
      if (!hit) return;
      ++hits;
      if (all.count > 1 && all.distance[1] == all.distance[0]) ++ties;
      EXPECT_EQ(closest.face[0], all.face[0]);
      EXPECT_EQ(closest.distance[0], all.distance[0]);
      ExpectVector({closest.contactX[0], closest.contactY[0], closest.contactZ[0]},
                   {all.contactX[0], all.contactY[0], all.contactZ[0]}, 0);
      ExpectVector({closest.normalX[0], closest.normalY[0], closest.normalZ[0]},
                   {all.normalX[0], all.normalY[0], all.normalZ[0]}, 0);
      // An entry already in the list at that very distance is not displaced.
      CollisionResultList held = FreshList();
      held.distance[0] = all.distance[0];
      // The marker -7 reveals a replaced entry, which the distance could not, being equal by
      // design.
      held.face[0] = -7;
      EXPECT_FALSE(tree.IntersectRay(start, s, direction, inverse, 1, held));
      EXPECT_EQ(held.face[0], -7);
    };
    // The first letter of the case name selects the height, here and for the tie count below, so
    // renaming a case can change what it tests. For the rolling grids 0.6 is the middle of the
    // height range.
    const float h = c.what[0] == 'f' ? 0.0f : 0.6f;
    // Only inner corners are aimed at. Each case makes 9 * 9 corners times 2 offsets times 17
    // rays, 2754 checks in all.
    for (int x = 1; x < 10; ++x) {
      for (int z = 1; z < 10; ++z) {
        // Through a shared corner (and, half a cell on, a shared edge) from eight sides.
        for (float half : {0.0f, 0.5f}) {
          Vector3 target{x * c.sx, h, (z + half) * c.sz};
          for (int side = 0; side < 8; ++side) {
            float a = static_cast<float>(side) * 0.785398163f;
            Vector3 from{target.x + std::cos(a) * 0.5f * c.sx, 4.0f, target.z + std::sin(a) * 0.5f * c.sz};
            // Mirrors the start through the target, so the target lies halfway along the segment.
            Vector3 to = target + (target - from);
            check(built, from, to, "built");
            check(read, from, to, "read");
          }
          check(built, target + Vector3{0, 4, 0}, target - Vector3{0, 4, 0}, "straight down");
        }
      }
    }
    EXPECT_GT(hits, 1000) << c.what;
    if (c.what[0] == 'f') { EXPECT_GT(ties, 500) << c.what; }
  }
}

// A tree built or read again answers from its new faces, not from what the
// ray walk laid out for the old ones, even where the new root takes the old
// root's memory (one leaf each time).
TEST(CollisionTreeTest, RebuiltOrReadTreeAnswersFromItsNewFaces) {
  // One cell makes two triangles, below the limit of 4, so the tree is a single leaf.
  auto flatAt = [](float height) {
    return Grid(1, 2.0f, 2.0f, [height](int, int) { return height; });
  };
  auto closest = [](CollisionTree& tree) {
    CollisionResultList list = FreshList();
    Vector3 segment{0, -20, 0};
    EXPECT_TRUE(tree.IntersectRay({1.3f, 10, 1.6f}, {segment, 20}, {0, -1, 0}, {1 / 0.0f, -0.05f, 1 / 0.0f}, 1, list));
    return list.contactY[0];
  };
  CollisionTree tree(4);
  tree.BuildFromVertices(flatAt(1.0f));
  // This query is needed as well as checked: it makes the ray walk lay out its data for the old
  // faces, which the rebuild must then discard. The queries after each later change do the same.
  EXPECT_FLOAT_EQ(closest(tree), 1.0f);
  tree.BuildFromVertices(flatAt(-2.0f));
  EXPECT_FLOAT_EQ(closest(tree), -2.0f);

  CollisionTree other(4);
  other.BuildFromVertices(flatAt(3.0f));
  ByteWriter writer;
  ASSERT_TRUE(other.WriteShape(writer));
  ByteReader reader(writer.Bytes());
  ASSERT_TRUE(tree.ReadShape(reader));
  EXPECT_FLOAT_EQ(closest(tree), 3.0f);
  // Building from no vertices must also drop the faces read just before.
  tree.BuildFromVertices({});
  CollisionResultList list = FreshList();
  EXPECT_FALSE(tree.IntersectRay({1.3f, 10, 1.6f}, {{0, -20, 0}, 20}, {0, -1, 0}, {1 / 0.0f, -0.05f, 1 / 0.0f}, 1,
                                 list));
}

// With no faces the root stays null, and the queries must answer false without following it.
TEST(CollisionTreeTest, EmptyTreeIsHitByNothing) {
  CollisionTree tree(2);
  tree.BuildFromVertices({});
  EXPECT_EQ(tree.Root(), nullptr);
  CollisionResultList list = FreshList();
  Vector3 inverse{1.0f / 0.0f, -0.1f, 1.0f / 0.0f};
  EXPECT_FALSE(tree.IntersectRay({0, 5, 0}, {{0, -10, 0}, 10}, {0, -1, 0}, inverse, 1, list));
  EXPECT_FALSE(tree.IntersectSweptSphere({0, 5, 0}, {{0, -10, 0}, 10}, {0, -1, 0}, inverse, 1, nullptr, list));
  EXPECT_FALSE(tree.CheckTreeFaces(nullptr, CollisionMatrix{}));
}

// Walks both trees in step and compares with a tolerance of 0, since writing and reading must not
// alter a value. The null and leaf checks stop this branch at a mismatch before the children are
// followed.
void ExpectSameTree(const CollisionTreeNode* a, const CollisionTreeNode* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ExpectVector(a->bounds.Min(), b->bounds.Min(), 0);
  ExpectVector(a->bounds.Max(), b->bounds.Max(), 0);
  ASSERT_EQ(a->IsLeaf(), b->IsLeaf());
  if (a->IsLeaf()) {
    EXPECT_EQ(FaceNumbers(a), FaceNumbers(b));
    // Ends with the shorter chain; a difference in length has already been reported by the face
    // numbers.
    for (const Face *fa = a->faces, *fb = b->faces; fa && fb; fa = fa->NextFace(), fb = fb->NextFace()) {
      ExpectVector(fa->normal, fb->normal, 0);
      EXPECT_EQ(fa->planeConstant, fb->planeConstant);
      EXPECT_EQ(fa->active, fb->active);
    }
    return;
  }
  ExpectSameTree(a->first, b->first);
  ExpectSameTree(a->second, b->second);
}

TEST(CollisionTreeTest, WriteThenReadKeepsNodesFacesAndNumbers) {
  std::vector<Vector3> vertices = Terrain(6);
  // The three points lie on one line, so the triangle has no area.
  vertices.insert(vertices.end(), {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});  // an inactive face
  CollisionTree tree(3);
  tree.BuildFromVertices(vertices);
  ByteWriter writer;
  ASSERT_TRUE(tree.WriteShape(writer));
  // Starts with a limit of 2, so the 3 expected below can only have come from the bytes.
  CollisionTree read(2);
  ByteReader reader(writer.Bytes());
  ASSERT_TRUE(read.ReadShape(reader));
  // The reader must use up exactly what was written; bytes left over would mean the two sides
  // disagree on the layout.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read.facesPerLeaf, 3);
  EXPECT_EQ(read.originRadius, tree.originRadius);
  ExpectSameTree(tree.Root(), read.Root());
}

// Three faces under a limit of 4 make one leaf, and the sum comes to 209 bytes, 57 of them for
// each face. Any change to the written layout that alters its length fails here.
TEST(CollisionTreeTest, OneLeafBlockHasTheStatedSize) {
  CollisionTree tree(4);
  tree.BuildFromVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {0, 2, 0}, {0, 2, 1},
                          {1, 2, 0}});
  ByteWriter writer;
  tree.WriteShape(writer);
  EXPECT_EQ(writer.Bytes().size(), 9u + 25u + 4u + 3u * 57u);
}

TEST(CollisionTreeTest, TreeAgainstFacesSphereBoxAndTree) {
  CollisionTree tree(2);
  tree.BuildFromVertices(Terrain(8));
  const Vector3 one{1, 1, 1};
  CollisionMatrix identity, lift;
  // A steep triangle from y = 5 down to -5 passes right through the terrain; lifted by 20 it
  // clears it.
  auto crossing = collision_test::MakeFaces({{{{2.5f, 5, 2.5f}, {2.6f, -5, 2.5f}, {2.5f, -5, 2.7f}}}});
  EXPECT_TRUE(tree.CheckTreeFaces(crossing.Head(), identity));
  MakeCollisionTranslation(lift, 0, 20, 0);
  EXPECT_FALSE(tree.CheckTreeFaces(crossing.Head(), lift));

  CollisionSphere sphere;
  sphere.radius = 0.5f;
  CollisionMatrix place;
  MakeCollisionTranslation(place, 4, 1.5f, 4);
  // The centre is 1.5 above a terrain corner of height 0. sphere.radius stays at 0.5 throughout,
  // so the third argument alone turns the answer from true to false.
  EXPECT_TRUE(tree.CheckTreeSphere(sphere, one, 3.0f, place));
  EXPECT_FALSE(tree.CheckTreeSphere(sphere, one, 0.5f, place));
  MakeCollisionTranslation(place, 4, 0.5f, 4);
  EXPECT_TRUE(tree.CheckTreeSphere(sphere, one, 100.0f, place));  // the whole tree inside the sphere

  CollisionBounds box;
  box.SetBounds(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  // The two matrices must be inverses of each other, so both are changed together whenever the box
  // moves.
  CollisionMatrix boxToTree, treeToBox;
  MakeCollisionTranslation(boxToTree, 3, 0.5f, 3);
  MakeCollisionTranslation(treeToBox, -3, -0.5f, -3);
  EXPECT_TRUE(tree.CheckTreeBox(box, one, one, boxToTree, treeToBox));
  // At height 5 the unit box spans 4.5 to 5.5, above the terrain's highest point of 1.2.
  MakeCollisionTranslation(boxToTree, 3, 5, 3);
  MakeCollisionTranslation(treeToBox, -3, -5, -3);
  EXPECT_FALSE(tree.CheckTreeBox(box, one, one, boxToTree, treeToBox));

  // A small tree well inside the big one's box, and the same tree lifted clear of it.
  CollisionTree small(2);
  small.BuildFromVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0.5f}});
  CollisionMatrix smallToBig, bigToSmall;
  MakeCollisionTranslation(smallToBig, 3.2f, 0.6f, 3.2f);
  MakeCollisionTranslation(bigToSmall, -3.2f, -0.6f, -3.2f);
  EXPECT_TRUE(tree.CheckTreeTree(small, one, one, smallToBig, bigToSmall));
  // Swapping the trees and their matrices describes the same placement, so the answer must not
  // change.
  EXPECT_TRUE(small.CheckTreeTree(tree, one, one, bigToSmall, smallToBig));
  MakeCollisionTranslation(smallToBig, 3.2f, 6, 3.2f);
  MakeCollisionTranslation(bigToSmall, -3.2f, -6, -3.2f);
  EXPECT_FALSE(tree.CheckTreeTree(small, one, one, smallToBig, bigToSmall));
  EXPECT_FALSE(small.CheckTreeTree(tree, one, one, bigToSmall, smallToBig));
}

TEST(CollisionTreeTest, ShowBoundsAddsOneLimbPerNodeInPreOrder) {
  // Static, so that the hooks below can reach them without capturing anything. They outlive a
  // single run of the test and are therefore cleared first.
  static std::vector<int32_t> limbs;
  static std::vector<float> widths;
  limbs.clear();
  widths.clear();
  CollisionEngineServices saved = EngineServices();
  EngineServices() = CollisionEngineServices{};
  // Numbers from 64000 up read as taken, so the boxes must be made as object 63999, the only
  // number whose widths are recorded.
  EngineServices().ObjectExist = [](int32_t object) { return object >= 64000 ? 1 : 0; };
  EngineServices().MakeObjectBox = [](int32_t object, float w, float, float) {
    if (object == 63999) widths.push_back(w);
  };
  EngineServices().AddLimb = [](int32_t object, int32_t limb, int32_t mesh) {
    EXPECT_EQ(object, 5);
    EXPECT_EQ(mesh, 65000);
    limbs.push_back(limb);
  };
  CollisionTree tree(2);
  // The box spans 0 to 10 on x. Only the last triangle has its centroid above the middle, so it
  // forms the first child and the other two the second: three nodes, hence limbs 1 to 3. The
  // root's width is 10 plus 0.0001 on either side.
  tree.BuildFromVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {4, 0, 0}, {4, 0, 1}, {5, 0, 0}, {8, 0, 0}, {8, 0, 1},
                          {10, 0, 0}});
  tree.ShowBounds(5);
  EXPECT_EQ(limbs, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_NEAR(widths[0], 10.0002f, 1e-4f);  // the root comes first
  EngineServices() = saved;
}

}  // namespace
}  // namespace engine::collision
