#pragma once
// A stand-in for the 3D object engine: objects with a placement and limb
// meshes held in plain arrays, handed to the collision library through its
// services table. The bounds display's calls are recorded.
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/collision/library.h"
#include "engine/collision/shapes.h"

namespace collision_test {

using engine::collision::CollisionLimbMesh;
using engine::collision::CollisionObjectPlacement;
using engine::collision::Vector3;

struct FakeMesh {
  std::vector<uint8_t> vertices;
  int32_t vertexCount = 0;
  int32_t vertexSize = 12;
  std::vector<uint16_t> indices;
  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool present = true;  // false: a limb without a mesh
};

struct FakeObject {
  CollisionObjectPlacement placement;
  std::vector<FakeMesh> limbs;
  bool refuseRecord = false;  // the object exists but its record cannot be had
};

struct FakeEngine {
  std::map<int32_t, FakeObject> objects;
  std::map<int32_t, int32_t> meshes;  // mesh number -> object it was made from
  std::vector<std::string> calls;

  static FakeEngine*& Current() {
    static FakeEngine* engine = nullptr;
    return engine;
  }

  void Install() {
    Current() = this;
    auto& s = engine::collision::EngineServices();
    s = engine::collision::CollisionEngineServices{};
    s.ObjectExist = [](int32_t o) -> int32_t { return Current()->objects.count(o) ? 1 : 0; };
    s.ObjectPlacement = [](int32_t o, CollisionObjectPlacement* p) -> int32_t {
      auto it = Current()->objects.find(o);
      if (it == Current()->objects.end()) return 0;
      *p = it->second.placement;
      return 1;
    };
    s.ObjectLimbMeshes = [](int32_t o, std::vector<CollisionLimbMesh>* out) -> int32_t {
      auto it = Current()->objects.find(o);
      if (it == Current()->objects.end() || it->second.refuseRecord) return 0;
      for (const FakeMesh& m : it->second.limbs) {
        if (!m.present) continue;
        CollisionLimbMesh view;
        view.vertices = m.vertices.data();
        view.vertexBytes = m.vertices.size();
        view.vertexCount = m.vertexCount;
        view.vertexSize = m.vertexSize;
        view.indices = m.indices.empty() ? nullptr : m.indices.data();
        view.indexCount = static_cast<int32_t>(m.indices.size());
        std::memcpy(view.transform, m.transform.data(), sizeof(view.transform));
        out->push_back(view);
      }
      return 1;
    };
    s.MakeObjectBox = [](int32_t o, float w, float h, float d) {
      Current()->objects[o];
      Current()->calls.push_back("box " + std::to_string(o) + " " + std::to_string(w) + " " + std::to_string(h) +
                                 " " + std::to_string(d));
    };
    s.MakeObjectSphere = [](int32_t o, float diameter) {
      Current()->objects[o];
      Current()->calls.push_back("sphere " + std::to_string(o) + " " + std::to_string(diameter));
    };
    s.OffsetLimb = [](int32_t, int32_t, float, float, float) {};
    s.DeleteObject = [](int32_t o) {
      Current()->objects.erase(o);
      Current()->calls.push_back("delete " + std::to_string(o));
    };
    s.MeshExist = [](int32_t m) -> int32_t { return Current()->meshes.count(m) ? 1 : 0; };
    s.MakeMeshFromObject = [](int32_t m, int32_t o) {
      Current()->meshes[m] = o;
      Current()->calls.push_back("mesh " + std::to_string(m) + " from " + std::to_string(o));
    };
    s.MakeObjectFromMesh = [](int32_t o, int32_t m, int32_t) {
      Current()->objects[o];
      Current()->calls.push_back("object " + std::to_string(o) + " from mesh " + std::to_string(m));
    };
    s.SetObjectWireframe = [](int32_t o, int32_t on) {
      Current()->calls.push_back("wireframe " + std::to_string(o) + " " + std::to_string(on));
    };
    s.SetObjectCull = [](int32_t o, int32_t mode) {
      Current()->calls.push_back("cull " + std::to_string(o) + " " + std::to_string(mode));
    };
    s.PositionObject = [](int32_t o, float x, float y, float z) {
      Current()->objects[o].placement.position = {x, y, z};
    };
    s.RotateObject = [](int32_t o, float x, float y, float z) { Current()->objects[o].placement.angles = {x, y, z}; };
    s.ScaleObject = [](int32_t o, float x, float y, float z) {
      Current()->calls.push_back("scale " + std::to_string(o) + " " + std::to_string(x) + " " + std::to_string(y) +
                                 " " + std::to_string(z));
    };
  }

  ~FakeEngine() {
    if (Current() == this) {
      engine::collision::EngineServices() = engine::collision::CollisionEngineServices{};
      Current() = nullptr;
    }
  }
};

// An unindexed mesh of the given triangles; each vertex is `vertexSize` bytes
// with its position first (cut short when the vertex is shorter).
inline FakeMesh TriangleMesh(const std::vector<std::array<Vector3, 3>>& triangles, int32_t vertexSize = 24) {
  FakeMesh mesh;
  mesh.vertexSize = vertexSize;
  mesh.vertexCount = static_cast<int32_t>(triangles.size() * 3);
  mesh.vertices.assign(static_cast<size_t>(mesh.vertexCount) * static_cast<size_t>(vertexSize), 0);
  size_t v = 0;
  for (const auto& t : triangles) {
    for (const Vector3& p : t) {
      float xyz[3] = {p.x, p.y, p.z};
      // A vertex shorter than a position keeps what fits.
      const size_t bytes = vertexSize < 12 ? static_cast<size_t>(vertexSize) : sizeof(xyz);
      std::memcpy(mesh.vertices.data() + v * static_cast<size_t>(vertexSize), xyz, bytes);
      ++v;
    }
  }
  return mesh;
}

// The corners of a cube of half size h around the origin: bit 0 is x, bit 1 y, bit 2 z.
inline std::vector<Vector3> CubeCorners(Vector3 h) {
  std::vector<Vector3> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  }
  return corners;
}

// 36 indices over the 8 corners, every face wound to face outwards;
// triangles 4 and 5 are the top (+y).
inline std::vector<uint16_t> CubeIndices() {
  return {1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2, 2, 6, 7, 2, 7, 3, 0, 1, 5, 0, 5, 4, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
}

inline FakeMesh IndexedCube(Vector3 half) {
  FakeMesh mesh;
  mesh.vertexSize = 12;
  std::vector<Vector3> corners = CubeCorners(half);
  mesh.vertexCount = 8;
  mesh.vertices.resize(8 * 12);
  std::memcpy(mesh.vertices.data(), corners.data(), 8 * 12);
  mesh.indices = CubeIndices();
  return mesh;
}

// A square of half size s in the plane y = 0 facing +y, as two triangles.
inline std::vector<std::array<Vector3, 3>> FloorTriangles(float s) {
  return {{Vector3{-s, 0, -s}, Vector3{-s, 0, s}, Vector3{s, 0, s}},
          {Vector3{-s, 0, -s}, Vector3{s, 0, s}, Vector3{s, 0, -s}}};
}

inline FakeObject ObjectAt(Vector3 position, std::vector<FakeMesh> limbs, Vector3 size, Vector3 angles = {}) {
  FakeObject object;
  object.placement.position = position;
  object.placement.angles = angles;
  object.placement.scaledSize = size;
  object.limbs = std::move(limbs);
  return object;
}

}  // namespace collision_test
