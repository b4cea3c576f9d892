/*
 * Checks polygons and the faces, portals and meshes built on them: splitting by a plane, growing
 * vertex and face arrays, and shape tests. A split walks the edges, sends each vertex to its side
 * and adds every crossing to both parts, so the expected results depend on the order of the
 * corners. Faces and portals are split the same way but must also hand their own values to both
 * halves, which is why the tests fill those fields with distinctive numbers first.
 */
#include "engine/world/bsp/polygons.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/world/bsp/bsp_fixtures.h"

namespace {
using namespace engine::world::bsp;

cPlane Plane(const cVector3& n, float d) {
  cPlane p;
  p.MakePlaneFromNormalAndDistance(n, d);
  return p;
}

TEST(BspPolygons, SplitKeepsWindingAndInterpolates) {
  cPolygon triangle;
  triangle.vertices = {cVertex({0, 0, 0}), cVertex({2, 0, 0}), cVertex({0, 2, 0})};
  triangle.vertices[0].u = 0;
  triangle.vertices[1].u = 1;
  triangle.vertices[1].normal = {1, 0, 0};
  triangle.vertices[0].normal = {0, 1, 0};
  cPolygon front, back;
  // The plane x = 1 cuts the edge from (0, 0) to (2, 0) at (1, 0) and the edge from (2, 0) to (0,
  // 2) at (1, 1). The third edge lies at x 0 and is not cut, so the front keeps one corner and the
  // back two, plus both crossings each.
  EXPECT_EQ(triangle.SplitPolygon(Plane({1, 0, 0}, 1), &front, &back), 0);
  ASSERT_EQ(front.VertexCount(), 3);
  ASSERT_EQ(back.VertexCount(), 4);
  // Crossings join both parts where the walk meets them.
  EXPECT_EQ(front.vertices[0].position, cVector3(1, 0, 0));
  EXPECT_EQ(front.vertices[1].position, cVector3(2, 0, 0));
  EXPECT_EQ(front.vertices[2].position, cVector3(1, 1, 0));
  EXPECT_EQ(back.vertices[0].position, cVector3(0, 0, 0));
  EXPECT_EQ(back.vertices[1].position, cVector3(1, 0, 0));
  EXPECT_EQ(back.vertices[2].position, cVector3(1, 1, 0));
  EXPECT_EQ(back.vertices[3].position, cVector3(0, 2, 0));
  // The crossing halfway along the edge with u 0 and 1.
  EXPECT_FLOAT_EQ(back.vertices[1].u, 0.5f);
  EXPECT_NEAR(back.vertices[1].normal.Length(), 1.0f, 1e-6);
  // Halfway between (0, 1, 0) and (1, 0, 0) is (0.5, 0.5, 0), only about 0.707 long. The split
  // scales it back to unit length, which makes x the root of 0.5.
  EXPECT_NEAR(back.vertices[1].normal.x, std::sqrt(0.5f), 1e-6);

  // Only a front part asked for; a polygon in the band goes whole to both.
  cPolygon onlyFront;
  triangle.SplitPolygon(Plane({1, 0, 0}, 1), &onlyFront, nullptr);
  EXPECT_EQ(onlyFront.VertexCount(), 3);
  cPolygon a, b;
  // The triangle lies 0.005 from this plane, inside the 0.01 tolerance, so there is nothing to
  // cut.
  triangle.SplitPolygon(Plane({0, 0, 1}, 0.005f), &a, &b);
  EXPECT_EQ(a.VertexCount(), 3);
  EXPECT_EQ(b.VertexCount(), 3);
}

TEST(BspPolygons, SplitOfAZigzagInsideTheBandHasRoomForEveryCrossing) {
  // Vertices alternate just outside the band: each edge crosses the plane.
  cPolygon zigzag;
  for (int i = 0; i < 8; ++i) zigzag.vertices.push_back(cVertex({float(i), (i % 2) ? 0.02f : -0.02f, 0}));
  cPolygon front, back;
  zigzag.SplitPolygon(Plane({0, 1, 0}, 0), &front, &back);
  // A plane cuts a convex outline at most twice, but here all 8 edges cross, the closing one
  // included. Each part gets its own 4 vertices and all 8 crossings, so room for two extra
  // vertices would not be enough.
  EXPECT_EQ(front.VertexCount(), 4 + 8);
  EXPECT_EQ(back.VertexCount(), 4 + 8);
}

TEST(BspPolygons, GenerateFromPlaneCoversTheBox) {
  cFace face;
  ASSERT_TRUE(face.GenerateFromPlane(Plane({0, 1, 0}, 5), cBoundingBox(-1, -1, -1, 1, 1, 1)));
  // Half the diagonal of a box with sides of 2. No point of the box is further than this from its
  // centre, so a quad reaching r each way along the plane covers any cut through the box. The
  // plane y = 5 misses the box, and the quad is still centred over it.
  const float r = std::sqrt(3.0f);
  const cVector3 expected[4] = {{r, 5, r}, {-r, 5, r}, {-r, 5, -r}, {r, 5, -r}};
  ASSERT_EQ(face.VertexCount(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(face.vertices[k].position.x, expected[k].x, 1e-5) << k;
    EXPECT_NEAR(face.vertices[k].position.y, expected[k].y, 1e-5) << k;
    EXPECT_NEAR(face.vertices[k].position.z, expected[k].z, 1e-5) << k;
    EXPECT_EQ(face.vertices[k].normal, cVector3(0, 1, 0));
  }
  EXPECT_EQ(face.normal, cVector3(0, 1, 0));
}

TEST(BspPolygons, VertexArraysAndShapeTests) {
  cPolygon p;
  EXPECT_EQ(p.AddPolygonVertices(0), -1);
  EXPECT_EQ(p.VertexCount(), 0);
  // The result is the index of the first new vertex, so it equals the old count: 0, then 2. Asking
  // for none gives -1 and adds nothing.
  EXPECT_EQ(p.AddPolygonVertices(2), 0);
  p.vertices[1].position = {5, 5, 5};
  EXPECT_EQ(p.AddPolygonVertices(1), 2);
  EXPECT_EQ(p.vertices[1].position, cVector3(5, 5, 5));
  // Inserting at 1 moves the marked vertex (5, 5, 5) up to 2. An index past the end is refused
  // with -1.
  EXPECT_EQ(p.InsertPolygonVertex(1), 1);
  EXPECT_EQ(p.vertices[2].position, cVector3(5, 5, 5));
  EXPECT_EQ(p.InsertPolygonVertex(9), -1);

  auto square = bsp_test::Quad({{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {0, 0, -1});
  EXPECT_TRUE(square->IsPolygonConvex());
  EXPECT_FALSE(square->HasCollinearEdges());
  EXPECT_FLOAT_EQ(GetPolygonArea(*square), 1.0f);
  const cVector3 n = square->ComputePolygonNormal();
  EXPECT_TRUE(n.EqualWithin({0, 0, -1}, 1e-6f));
  // The corner (1, 1) lies inside the triangle of the other three, which makes the outline bend
  // inward there.
  auto dart = bsp_test::Quad({{{0, 0, 0}, {1, 3, 0}, {2, 0, 0}, {1, 1, 0}}}, {0, 0, 1});
  EXPECT_FALSE(dart->IsPolygonConvex());
  // The first three corners lie on one line, so two neighbouring edges share a direction.
  auto line = bsp_test::Quad({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}}, {0, 0, 1});
  EXPECT_TRUE(line->HasCollinearEdges());
}

TEST(BspPolygons, FacesCarryTheirValuesThroughSplitsAndCopies) {
  auto source = bsp_test::Quad({{{-1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {0, 0, -1});
  source->textureIndex = 4;
  source->attributes[2] = 9;
  std::unique_ptr<cBSPFace> face = MakeBSPFace(source.get());
  ASSERT_TRUE(face);
  // A new BSP face takes the texture and attributes of its source but has no input index until one
  // is set.
  EXPECT_EQ(face->inputIndex, -1);
  EXPECT_EQ(face->textureIndex, 4);
  face->used = 1;
  face->planeIndex = 3;
  face->inputIndex = 8;
  cBSPFace front, back;
  face->SplitBSPFace(Plane({1, 0, 0}, 0), &front, &back);
  for (const cBSPFace* part : {&front, &back}) {
    EXPECT_EQ(part->VertexCount(), 4);
    EXPECT_EQ(part->attributes[2], 9);
    EXPECT_EQ(part->planeIndex, 3);
    EXPECT_EQ(part->inputIndex, 8);
    EXPECT_EQ(part->used, 1);
    EXPECT_EQ(part->normal, cVector3(0, 0, -1));
  }
  std::unique_ptr<cBSPFace> empty = MakeBSPFace(nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->VertexCount(), 0);

  cBSPPortal portal;
  portal.vertices = source->vertices;
  portal.ownerNode = 2;
  portal.leaves[0] = 5;
  portal.leafCount = 1;
  cBSPPortal pf, pb;
  portal.SplitPortal(Plane({1, 0, 0}, 0), &pf, &pb);
  EXPECT_EQ(pf.ownerNode, 2);
  EXPECT_EQ(pb.leaves[0], 5);
  EXPECT_EQ(pb.leaves[1], 2);
  EXPECT_EQ(pb.leafCount, 1);

  cMesh mesh;
  EXPECT_EQ(mesh.AddMeshFaces(0), -1);
  EXPECT_EQ(mesh.AddMeshFaces(3), 0);
  EXPECT_EQ(mesh.AddMeshFaces(1), 3);
  // A null tree is refused before anything is replaced, so the four faces already there stay.
  EXPECT_FALSE(mesh.CopyFacesFromTree(nullptr, true));
  EXPECT_EQ(mesh.FaceCount(), 4);
  cTexture texture(16);
  EXPECT_EQ(texture.dataSize, 16);
}
}  // namespace
