#pragma once
// The 3D object module with the static world on the null device (or the real
// one for pictures), and levels of box rooms made from objects.
#include <gtest/gtest.h>

#include "engine/object3d/appearance.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/universe/universe.h"
#include "tests/engine/object3d/render_fixture.h"

namespace unitest {

namespace o3 = engine::object3d;
namespace w = engine::world;
namespace cam = engine::camera;
using UVec3 = platform::math::Vec3;

class UniverseTest : public objtest::RenderTest {
 protected:
  void SetUp() override { StartNull(); }

  w::UniverseRecord* U() { return w::CurrentUniverse(); }

  // A solid box object from (x1, y1, z1) to (x2, y2, z2) taken into the universe.
  int32_t Box(float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind, int32_t tag = 0,
              uint32_t colour = 0xFF808080u, int32_t collisionMode = 0) {
    const int32_t n = next_++;
    o3::MakeObjectBox(n, x2 - x1, y2 - y1, z2 - z1);
    o3::ColorObject(n, colour);
    o3::PositionObject(n, (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
    EXPECT_EQ(w::AddObjectToUniverse(n, collisionMode, tag, 0, kind), 1) << "object " << n;
    return n;
  }

  // A grille across x at x0, filling cell (z0..z0+100, y 0..100) only at its two ends: the
  // coverage test finds it partly covering.
  int32_t Grille(float x0, float z0) {
    const int32_t n = next_++;
    o3::MakeObjectBox(n, 2, 100, 10);
    o3::MeshRecord* mesh = o3::ObjectInSlot(n)->meshes[0];
    o3::MeshRecord bar;
    EXPECT_TRUE(o3::MakeBoxMesh(true, mesh, -1, -50, -50, 1, 50, -40, o3::kFvfPrimitive, 0));
    EXPECT_TRUE(o3::MakeBoxMesh(true, &bar, -1, -50, 40, 1, 50, 50, o3::kFvfPrimitive, 0));
    EXPECT_TRUE(o3::AppendMesh(mesh, &bar));
    o3::CalculateMeshBounds(mesh);
    o3::PositionObject(n, x0, 50, z0 + 50);
    EXPECT_EQ(w::AddObjectToUniverse(n, 0, 0, 0, 1), 1);
    return n;
  }

  // A wall across x at x0 over the cell z0..z0+100 (one cell high).
  int32_t WallX(float x0, float z0, int32_t kind = 2, int32_t tag = 0) {
    return Box(x0 - 1, 0, z0, x0 + 1, 100, z0 + 100, kind, tag);
  }
  // A wall across z at z0 over the cell x0..x0+100.
  int32_t WallZ(float z0, float x0, int32_t kind = 2) { return Box(x0, 0, z0 - 1, x0 + 100, 100, z0 + 1, kind); }
  // A floor slab under x1..x2, z1..z2, kept 2 units inside so that it lies in its own cells only.
  int32_t Floor(float x1, float z1, float x2, float z2, uint32_t colour = 0xFF808080u) {
    return Box(x1 + 2, -1, z1 + 2, x2 - 2, 1, z2 - 2, 0, 0, colour);
  }

  // Three rooms in a row along x, one cell high, z -100..100: A (x -100..100), B (100..300),
  // C (300..500). A door between A and B at z 0..100 (or a grille in it); B and C closed.
  // The closed wall between B and C carries the collision tag tagBC.
  void ThreeRooms(bool grilleInDoor = false, int32_t tagBC = 0) {
    Floor(-100, -100, 100, 100, 0xFF606060u);
    Floor(100, -100, 300, 100, 0xFF20A020u);
    Floor(300, -100, 500, 100, 0xFFA02020u);
    WallX(100, -100);
    if (grilleInDoor) Grille(100, 0);
    wallBC_[0] = WallX(300, -100, 2, tagBC);
    wallBC_[1] = WallX(300, 0, 2, tagBC);
  }

  // The index of the area holding a point, -1 for none.
  int32_t AreaOf(const UVec3& p) {
    for (size_t i = 0; i < U()->areas.size(); ++i) {
      const w::UniverseArea& a = *U()->areas[i];
      if (p.x >= a.boxMin.x && p.x <= a.boxMax.x && p.y >= a.boxMin.y && p.y <= a.boxMax.y && p.z >= a.boxMin.z &&
          p.z <= a.boxMax.z)
        return static_cast<int32_t>(i);
    }
    return -1;
  }

  w::UniverseNode* NodeAt(float x, float y, float z) {
    return w::UniverseCellNode(U(), w::UniverseCellOf(U(), 0, x), w::UniverseCellOf(U(), 1, y),
                               w::UniverseCellOf(U(), 2, z));
  }

  int32_t next_ = 1;
  int32_t wallBC_[2] = {0, 0};
};

}  // namespace unitest
