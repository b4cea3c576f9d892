#include <algorithm>
#include <array>

#include "engine/commands/object3d.h"
#include "game/battle3d/shots/shots.h"

namespace game::battle3d::shots {

namespace {

constexpr int32_t kMaxCorners = 8;

struct TracerMesh {
  int32_t object = 0;
  int32_t corners = 0;  // vertices of one quad
  std::array<std::array<float, 3>, kMaxCorners> corner{};
  int32_t quads = 0;     // quads placed by the last update
  int32_t capacity = 0;  // quads the mesh holds
  bool shown = false;
};

TracerMesh g_mesh;

bool MeshThere() { return g_mesh.object > 0 && g_mesh.corners > 0 && ObjectExist(g_mesh.object); }

void ShowMesh(bool on) {
  if (on == g_mesh.shown) return;
  if (on) ShowObject(g_mesh.object);
  else HideObject(g_mesh.object);
  g_mesh.shown = on;
}

}  // namespace

void MakeTracerMesh(float width, float height, const std::function<void(int32_t object)>& look) {
  const int32_t object = kTracerMeshObject;
  g_mesh = TracerMesh{};
  if (ObjectExist(object)) DeleteObject(object);
  MakeObjectPlane(object, width, height);
  if (!ObjectExist(object)) return;
  // The plane's own corners: each tracer places a copy of them.
  LockVertexDataForLimb(object, 0, 1);
  const int32_t corners = GetVertexDataVertexCount();
  if (corners <= 0 || corners > kMaxCorners) {
    UnlockVertexData();
    DeleteObject(object);
    return;
  }
  for (int32_t i = 0; i < corners; ++i)
    g_mesh.corner[static_cast<size_t>(i)] = {GetVertexDataPositionX(i), GetVertexDataPositionY(i),
                                             GetVertexDataPositionZ(i)};
  UnlockVertexData();
  // Grown to one quad per tracer row as the row count's binary digits read
  // from the top: each digit doubles the quads, a 1 adds one more.
  const int32_t rows = LastTracerIndex + 1;
  const int32_t single = kTracerScratchMesh, copy = kTracerScratchMesh + 1;
  MakeMeshFromObject(single, object);
  int32_t top = 0;
  while ((rows >> (top + 1)) > 0) ++top;
  for (int32_t bit = top - 1; bit >= 0; --bit) {
    MakeMeshFromObject(copy, object);
    LockVertexDataForLimb(object, 0, 1);
    AddMeshToVertexData(copy);
    if ((rows >> bit) & 1) AddMeshToVertexData(single);
    UnlockVertexData();
  }
  for (int32_t mesh : {single, copy})
    if (MeshExist(mesh)) DeleteMesh(mesh);
  LockVertexDataForLimb(object, 0, 1);
  const bool whole = GetVertexDataVertexCount() == rows * corners;
  // Every quad starts collapsed: nothing is drawn until a tracer shows.
  for (int32_t v = 0; whole && v < rows * corners; ++v) SetVertexDataPosition(v, 0.0f, 0.0f, 0.0f);
  UnlockVertexData();
  if (!whole) {
    DeleteObject(object);
    return;
  }
  // The vertices are written in world space: no transform and no culling of
  // the object as a whole (its tracers spread over the field).
  PositionObject(object, 0.0f, 0.0f, 0.0f);
  RotateObject(object, 0.0f, 0.0f, 0.0f);
  SetObjectWorldSpace(object, 1);
  SetObjectCollisionOff(object);
  if (look) look(object);
  HideObject(object);
  g_mesh.object = object;
  g_mesh.corners = corners;
  g_mesh.capacity = rows;
  for (int32_t k = 0; k <= LastTracerIndex; ++k) {
    const int32_t tracer = ShotTable[k].object;
    if (tracer > 0 && ObjectExist(tracer)) ExcludeObjectOn(tracer);
  }
}

void UpdateTracerMesh() {
  if (!MeshThere()) return;
  const int32_t corners = g_mesh.corners;
  int32_t placed = 0;
  bool locked = false;
  for (int32_t k = 0; k <= LastTracerIndex && placed < g_mesh.capacity; ++k) {
    const int32_t tracer = ShotTable[k].object;
    if (tracer <= 0 || !ObjectExist(tracer) || !ObjectVisible(tracer)) continue;
    if (!locked) {
      LockVertexDataForLimb(g_mesh.object, 0, 1);
      locked = true;
    }
    // Row vectors: a corner (x, y, z, 1) times the limb's world matrix.
    float m[16];
    GetLimbWorldMatrix(tracer, 0, m);
    for (int32_t i = 0; i < corners; ++i) {
      const auto& c = g_mesh.corner[static_cast<size_t>(i)];
      SetVertexDataPosition(placed * corners + i, c[0] * m[0] + c[1] * m[4] + c[2] * m[8] + m[12],
                            c[0] * m[1] + c[1] * m[5] + c[2] * m[9] + m[13],
                            c[0] * m[2] + c[1] * m[6] + c[2] * m[10] + m[14]);
    }
    ++placed;
  }
  if (placed < g_mesh.quads) {
    if (!locked) {
      LockVertexDataForLimb(g_mesh.object, 0, 1);
      locked = true;
    }
    for (int32_t v = placed * corners; v < g_mesh.quads * corners; ++v) SetVertexDataPosition(v, 0.0f, 0.0f, 0.0f);
  }
  if (locked) UnlockVertexData();
  g_mesh.quads = placed;
  ShowMesh(placed > 0);
}

int32_t TracerMeshQuads() { return MeshThere() ? g_mesh.quads : 0; }
int32_t TracerMeshCornerCount() { return MeshThere() ? g_mesh.corners : 0; }
void ForgetTracerMesh() { g_mesh = TracerMesh{}; }

}  // namespace game::battle3d::shots
