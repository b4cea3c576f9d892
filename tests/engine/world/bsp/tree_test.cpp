#include "engine/world/bsp/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

#include "tests/engine/world/bsp/bsp_fixtures.h"

namespace {
using namespace engine::world::bsp;
using bsp_test::AddAll;
using bsp_test::BoxQuads;
using bsp_test::Quad;

bool Lists(const cBSPLeaf* leaf, int32_t face) {
  return leaf && std::find(leaf->faces.begin(), leaf->faces.end(), face) != leaf->faces.end();
}

TEST(BspTree, SingleQuadMakesOneLeafAndASolidBack) {
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(Quad({{{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}}, {0, 1, 0}));
  cBSPTree tree;
  TreeStatistics stats;
  tree.SetStatistics(&stats);
  ASSERT_EQ(AddAll(tree, faces), kTreeOk);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  ASSERT_EQ(tree.NodeCount(), 1);
  EXPECT_EQ(tree.Node(0)->frontChild, -1);
  EXPECT_EQ(tree.Node(0)->backChild, -1);
  ASSERT_EQ(tree.LeafCount(), 1);
  EXPECT_EQ(tree.Leaf(0)->faces, std::vector<int32_t>{0});
  EXPECT_EQ(stats.inputFaces, 1);
  EXPECT_EQ(stats.outputFaces, 1);
  EXPECT_EQ(stats.planes, 1);
  EXPECT_EQ(tree.BuildList(), nullptr);
  EXPECT_EQ(tree.FindLeaf({0, 0.01f, 0}), 0);  // on the plane goes to the front
  EXPECT_EQ(tree.FindLeaf({0, -0.5f, 0}), -1);
  EXPECT_EQ(tree.Bounds().max, cVector3(1, 0, 1));
}

TEST(BspTree, ClosedRoomIsOneLeafWithSolidAllAround) {
  auto faces = BoxQuads({-1, -1, -1}, {1, 1, 1}, true);
  cBSPTree tree;
  ASSERT_EQ(AddAll(tree, faces), kTreeOk);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  ASSERT_EQ(tree.NodeCount(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(tree.Node(i)->backChild, -1) << i;
  ASSERT_EQ(tree.LeafCount(), 1);
  std::vector<int32_t> listed = tree.Leaf(0)->faces;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tree.PlaneCount(), 6);
  EXPECT_EQ(tree.FindLeaf({0, 0, 0}), 0);
  EXPECT_EQ(tree.FindLeaf({0, 5, 0}), -1);
  EXPECT_FALSE(tree.SphereTouchesSolid({0, 0, 0}, 0.5f, 0));
  EXPECT_TRUE(tree.SphereTouchesSolid({0, 0.8f, 0}, 0.5f, 0));
  EXPECT_TRUE(tree.SphereTouchesSolid({0, 3, 0}, 0.5f, 0));
}

TEST(BspTree, OutwardCubeIsSolidInside) {
  auto faces = BoxQuads({-1, -1, -1}, {1, 1, 1}, false);
  cBSPTree tree;
  ASSERT_EQ(AddAll(tree, faces), kTreeOk);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  EXPECT_EQ(tree.NodeCount(), 6);
  EXPECT_EQ(tree.LeafCount(), 6);
  EXPECT_EQ(tree.FindLeaf({0, 0, 0}), -1);
  EXPECT_GE(tree.FindLeaf({0, 3, 0}), 0);
  auto inner = Quad({{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}}, {0, 1, 0});
  auto outer = Quad({{{-0.5f, 3, -0.5f}, {-0.5f, 3, 0.5f}, {0.5f, 3, 0.5f}, {0.5f, 3, -0.5f}}}, {0, 1, 0});
  EXPECT_TRUE(tree.FaceTouchesSolid(inner.get(), 0));
  EXPECT_FALSE(tree.FaceTouchesSolid(outer.get(), 0));
  EXPECT_FALSE(tree.FaceTouchesSolid(nullptr, 0));
  EXPECT_FALSE(tree.FaceTouchesSolid(inner.get(), 99));
}

TEST(BspTree, SplitterChoiceFollowsListOrderAndCandidateLimit) {
  // s lies on x = 0 and cuts t; t lies on y = 5 with s wholly behind it.
  auto s = MakeBSPFace(Quad({{{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}}}, {1, 0, 0}).get());
  auto t = MakeBSPFace(Quad({{{-1, 5, -1}, {-1, 5, 1}, {1, 5, 1}, {1, 5, -1}}}, {0, 1, 0}).get());
  s->next = t.get();
  EXPECT_EQ(cBSPTree::SelectSplitter(s.get(), 0, 3.0f), t.get());  // score 1 against 3
  EXPECT_EQ(cBSPTree::SelectSplitter(s.get(), 1, 3.0f), s.get());  // the first candidate is taken
  s->used = 1;
  EXPECT_EQ(cBSPTree::SelectSplitter(s.get(), 1, 3.0f), t.get());
  t->used = 1;
  EXPECT_EQ(cBSPTree::SelectSplitter(s.get(), 0, 3.0f), nullptr);

  // Two parallel quads score alike: the one pushed last heads the list and wins.
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(Quad({{{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}}, {0, 1, 0}));
  faces.push_back(Quad({{{-1, 2, -1}, {-1, 2, 1}, {1, 2, 1}, {1, 2, -1}}}, {0, 1, 0}));
  cBSPTree tree;
  AddAll(tree, faces);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  EXPECT_FLOAT_EQ(tree.Plane(tree.Node(0)->planeIndex)->distance, 2.0f);
}

// The splitter search walks a packed copy of the list and gives up on a
// candidate that can no longer win; its choice must be the plain search's:
// every unused face scored over every face by ClassifyPolygon.
cBSPFace* PlainSelectSplitter(cBSPFace* list, uint32_t candidateLimit, float splitWeight) {
  int32_t best = 10000000;
  cBSPFace* choice = nullptr;
  uint32_t candidates = 0;
  for (cBSPFace* face = list; face; face = face->next) {
    if (!face->used) {
      cPlane test;
      test.MakePlaneFromNormalAndPoint(face->normal, face->vertices.empty() ? cVector3() : face->vertices[0].position);
      int32_t front = 0, back = 0, spanning = 0;
      for (const cBSPFace* other = list; other; other = other->next) {
        switch (test.ClassifyPolygon(other->vertices.data(), other->VertexCount(), sizeof(cVertex))) {
          case kPlaneFront: ++front; break;
          case kPlaneBack: ++back; break;
          case kPlaneSpanning: ++spanning; break;
          default: break;
        }
      }
      const auto score = static_cast<int32_t>(static_cast<float>(std::abs(front - back)) +
                                              static_cast<float>(spanning) * splitWeight);
      if (score < best) best = score, choice = face;
      ++candidates;
    }
    if (candidateLimit != 0 && candidates >= candidateLimit && choice) break;
  }
  return choice;
}

TEST(BspTree, SplitterSearchChoosesAsThePlainSearch) {
  std::mt19937 random(11);
  auto coordinate = [&] { return static_cast<float>(static_cast<int>(random() % 41) - 20) * 0.5f; };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::unique_ptr<cBSPFace>> faces;
    const int count = 1 + static_cast<int>(random() % 300);
    const bool onlyTriangles = round % 2 == 0;
    for (int i = 0; i < count; ++i) {
      auto face = std::make_unique<cBSPFace>();
      const int corners = onlyTriangles ? 3 : 3 + static_cast<int>(random() % 3);
      for (int c = 0; c < corners; ++c) face->vertices.push_back(cVertex({coordinate(), coordinate(), coordinate()}));
      cVector3 normal(coordinate(), coordinate(), coordinate() + 0.25f);
      normal.MakeUnitVector3();
      face->normal = normal;
      face->used = random() % 5 == 0;
      if (!faces.empty()) faces.back()->next = face.get();
      faces.push_back(std::move(face));
    }
    if (round == 0) {
      // Stacked floors in height order behind two heads: the 40% floor
      // first, then the middle one, which wins although the first half of
      // the walk lies wholly behind it.
      faces.clear();
      std::vector<int> heights = {102, 128};
      for (int h = 0; h < 256; ++h)
        if (h != 102 && h != 128) heights.push_back(h);
      for (int h : heights) {
        auto face = std::make_unique<cBSPFace>();
        const auto y = static_cast<float>(h);
        for (const cVector3& p : {cVector3(0, y, 0), cVector3(1, y, 0), cVector3(0, y, 1)}) face->vertices.push_back(cVertex(p));
        face->normal = {0, 1, 0};
        if (!faces.empty()) faces.back()->next = face.get();
        faces.push_back(std::move(face));
      }
      ASSERT_EQ(cBSPTree::SelectSplitter(faces[0].get(), 0, 3.0f), faces[1].get());
    }
    for (uint32_t limit : {0u, 1u, 60u}) {
      for (float weight : {0.0f, 3.0f, 0.4f}) {
        EXPECT_EQ(cBSPTree::SelectSplitter(faces[0].get(), limit, weight),
                  PlainSelectSplitter(faces[0].get(), limit, weight))
            << "round " << round << " limit " << limit << " weight " << weight;
      }
    }
  }
}

// Two quads crossing each other: b (z = 0) splits a (x = 0), and a's front
// part then splits b; a ends up in two leaves.
std::vector<std::unique_ptr<cFace>> CrossedQuads() {
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(Quad({{{0, 0, -1}, {0, 1, -1}, {0, 1, 1}, {0, 0, 1}}}, {1, 0, 0}));
  faces.push_back(Quad({{{-1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {0, 0, 1}));
  return faces;
}

TEST(BspTree, FaceModesHoldSplitFacesWholeOrAsFragments) {
  {
    cBSPTree tree;  // face mode 0
    auto faces = CrossedQuads();
    AddAll(tree, faces);
    ASSERT_EQ(tree.BuildTree(), kTreeOk);
    EXPECT_EQ(tree.FaceCount(), 2);
    ASSERT_EQ(tree.LeafCount(), 2);
    EXPECT_TRUE(Lists(tree.Leaf(0), 0));
    EXPECT_TRUE(Lists(tree.Leaf(0), 1));
    EXPECT_EQ(tree.Leaf(1)->faces, std::vector<int32_t>{0});
    EXPECT_EQ(tree.Face(0)->VertexCount(), 4);  // the whole input face
    EXPECT_EQ(tree.DiscardedFaces().size(), 1u);  // b's part behind a, in solid space
    EXPECT_EQ(tree.FaceCounter(), 0);
  }
  {
    cBSPTree tree;
    TreeOptions options;
    options.faceMode = 1;
    tree.SetOptions(options);
    auto faces = CrossedQuads();
    AddAll(tree, faces);
    ASSERT_EQ(tree.BuildTree(), kTreeOk);
    EXPECT_EQ(tree.FaceCount(), 3);  // a's two parts and b's front part
    for (int32_t l = 0; l < tree.LeafCount(); ++l)
      for (int32_t f : tree.Leaf(l)->faces) EXPECT_EQ(tree.Face(f)->inputIndex, f);
  }
  {
    cBSPTree tree;
    TreeOptions options;
    options.faceMode = 2;
    tree.SetOptions(options);
    auto faces = CrossedQuads();
    AddAll(tree, faces);
    ASSERT_EQ(tree.BuildTree(), kTreeOk);
    EXPECT_EQ(tree.FaceCount(), 5);  // both wholes and the three fragments
  }
}

TEST(BspTree, SolidBackClearKeepsUsedBackFacesAsAPlanelessNode) {
  cBSPTree tree;
  TreeOptions options;
  options.solidBack = 0;
  tree.SetOptions(options);
  auto faces = CrossedQuads();
  AddAll(tree, faces);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  const cBSPNode* planeless = nullptr;
  for (int32_t i = 0; i < tree.NodeCount(); ++i)
    if (tree.Node(i)->planeIndex < 0) planeless = tree.Node(i);
  ASSERT_NE(planeless, nullptr);
  EXPECT_EQ(planeless->frontChild, -1);
  EXPECT_EQ(planeless->backChild, -1);
  EXPECT_EQ(tree.LeftoverFaces().size(), 1u);
  EXPECT_TRUE(tree.DiscardedFaces().empty());
}

TEST(BspTree, ClipDeletesFacesInSolidSpaceAndRestoresWholeOnes) {
  cBSPTree cube;
  auto cubeFaces = BoxQuads({-1, -1, -1}, {1, 1, 1}, false);
  AddAll(cube, cubeFaces);
  ASSERT_EQ(cube.BuildTree(), kTreeOk);

  cBSPTree other;
  std::vector<std::unique_ptr<cFace>> faces;
  // 0: wholly inside the cube; 1: crosses its top face; 2: outside but crossing
  // the planes y = 1 and y = -1 beside the cube.
  faces.push_back(Quad({{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}}, {0, 1, 0}));
  faces.push_back(Quad({{{0, 0, -0.5f}, {0, 3, -0.5f}, {0, 3, 0.5f}, {0, 0, 0.5f}}}, {1, 0, 0}));
  faces.push_back(Quad({{{5, -3, -0.5f}, {5, 3, -0.5f}, {5, 3, 0.5f}, {5, -3, 0.5f}}}, {1, 0, 0}));
  AddAll(other, faces);
  ASSERT_EQ(other.BuildTree(), kTreeOk);
  ASSERT_EQ(other.FaceCount(), 3);

  EXPECT_TRUE(cube.TreesIntersect(&other));
  ASSERT_EQ(cube.ClipTreeFaces(&other, true, false), kTreeOk);
  EXPECT_TRUE(other.Face(0)->deleted);
  EXPECT_TRUE(other.Face(1)->deleted);
  EXPECT_GE(other.Face(1)->frontPart, 3);
  // Of the crossing face only the part above the cube survives.
  int32_t liveAbove = 0;
  for (int32_t i = 3; i < other.FaceCount(); ++i) {
    const cBSPFace* f = other.Face(i);
    if (f->deleted) continue;
    const cVector3 c = bsp_test::Centroid(*f);
    EXPECT_FALSE(bsp_test::StrictlyInside(c, {-1, -1, -1}, {1, 1, 1}));
    if (c.y > 1) ++liveAbove;
  }
  EXPECT_GE(liveAbove, 1);
  cube.RestoreSplitFaces();  // restores nothing of the other tree
  other.RestoreSplitFaces();
  EXPECT_FALSE(other.Face(2)->deleted);  // split beside the cube, every part kept: whole again
  EXPECT_TRUE(other.Face(1)->deleted);
  EXPECT_EQ(cube.ClipTreeFaces(nullptr, true, false), kTreeNothing);
  cBSPTree empty;
  EXPECT_EQ(cube.ClipTreeFaces(&empty, true, false), kTreeNothing);
  EXPECT_FALSE(cube.TreesIntersect(&empty));
}

TEST(BspTree, ClipWithoutRemoveInsideKeepsOnlyWhatIsInside) {
  cBSPTree cube;
  auto cubeFaces = BoxQuads({-1, -1, -1}, {1, 1, 1}, false);
  AddAll(cube, cubeFaces);
  cube.BuildTree();
  cBSPTree other;
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(Quad({{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}}, {0, 1, 0}));
  faces.push_back(Quad({{{-0.5f, 3, -0.5f}, {-0.5f, 3, 0.5f}, {0.5f, 3, 0.5f}, {0.5f, 3, -0.5f}}}, {0, 1, 0}));
  AddAll(other, faces);
  other.BuildTree();
  cube.ClipTreeFaces(&other, false, false);
  EXPECT_FALSE(other.Face(0)->deleted);
  EXPECT_TRUE(other.Face(1)->deleted);
}

TEST(BspTree, EnclosingBoxAndRelease) {
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(Quad({{{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}}, {0, 1, 0}));
  cBSPTree tree;
  EXPECT_EQ(tree.AddEnclosingBoxFaces(true), kTreeNothing);  // nothing to enclose
  AddAll(tree, faces);
  ASSERT_EQ(tree.AddEnclosingBoxFaces(true), kTreeOk);
  EXPECT_EQ(tree.FaceCounter(), 7);
  EXPECT_EQ(tree.FaceCount(), 7);
  // The first quad is the ceiling, 10 above the top, facing down.
  const cBSPFace* ceiling = tree.Face(1);
  EXPECT_EQ(ceiling->normal, cVector3(0, -1, 0));
  EXPECT_FLOAT_EQ(ceiling->vertices[0].position.y, 10.0f);
  EXPECT_EQ(ceiling->vertices[0].position, cVector3(-11, 10, -11));
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  EXPECT_GE(tree.FindLeaf({0, 5, 0}), 0);
  EXPECT_EQ(tree.FindLeaf({0, -5, 0}), -1);  // a one-sided face has solid space behind it
  EXPECT_EQ(tree.FindLeaf({0, 50, 0}), -1);

  uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(tree.SetTreeDataBlock(bytes, 3, 1), 0);
  EXPECT_EQ(tree.DataBlock().size(), 3u);
  // A new batch after a build starts a new tree.
  AddAll(tree, faces);
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(tree.FaceCount(), 1);
  EXPECT_TRUE(tree.DataBlock().empty());
  tree.ReleaseTree();
  EXPECT_EQ(tree.BuildTree(), kTreeNothing);
  EXPECT_EQ(tree.AddFacesToTree(nullptr, 3, true), kTreeNothing);
  EXPECT_EQ(tree.Node(-1), nullptr);
  tree.SetNode(4, std::make_unique<cBSPNode>());  // outside the array: nothing
  EXPECT_EQ(tree.NodeCount(), 0);
}

TEST(BspTree, DeepStairBuildsWithoutExhaustingTheStack) {
  // Each step's tread and riser; added bottom up, so the top tread heads the
  // list and every other face lies behind it: the tree is as deep as the stair.
  std::vector<std::unique_ptr<cFace>> faces;
  const int steps = 2000;
  for (int k = 0; k < steps; ++k) {
    const float x0 = k * 1.0f, x1 = x0 + 1, y = (k + 1) * 0.5f, y0 = k * 0.5f;
    faces.push_back(Quad({{{x0, y0, 0}, {x0, y, 0}, {x0, y, 1}, {x0, y0, 1}}}, {-1, 0, 0}));
    faces.push_back(Quad({{{x0, y, 0}, {x1, y, 0}, {x1, y, 1}, {x0, y, 1}}}, {0, 1, 0}));
  }
  cBSPTree tree;
  TreeOptions options;
  options.candidateLimit = 1;
  tree.SetOptions(options);
  AddAll(tree, faces);
  ASSERT_EQ(tree.BuildTree(), kTreeOk);
  EXPECT_GE(tree.NodeCount(), steps);
  EXPECT_EQ(tree.FindLeaf({0.5f, 0.25f, 0.5f}), -1);  // under the first tread
  EXPECT_GE(tree.FindLeaf({0.5f, 0.75f, 0.5f}), 0);   // above it
  auto probe = Quad({{{0.2f, 0.25f, 0.2f}, {0.2f, 0.25f, 0.8f}, {0.8f, 0.25f, 0.8f}, {0.8f, 0.25f, 0.2f}}},
                    {0, 1, 0});
  EXPECT_TRUE(tree.FaceTouchesSolid(probe.get(), 0));
  EXPECT_TRUE(tree.SphereTouchesSolid({0.5f, 0.75f, 0.5f}, 0.5f, 0));
  EXPECT_FALSE(tree.SphereTouchesSolid({0.5f, 2.75f, 0.5f}, 0.1f, 0));
}
}  // namespace
