// The vertex-data lock: per-vertex access, whole-mesh edits, the unlock modes
// and a lock whose mesh is freed under it.
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_data.h"
#include "engine/object3d/vertex_format.h"
#include "fixture.h"

namespace objtest {
namespace {

// Drives the script commands that lock one mesh's vertices and indices, edit them and release
// them, then reads the result back through the getters or straight from the mesh record. A lock is
// taken on a mesh from the numbered table or on a limb of an object. At most one mesh is locked at
// a time, and the setters and getters work on that shared lock without naming a mesh. Locking must
// therefore come before an edit, and TearDown unlocks before the base fixture is torn down because
// several tests end with the lock still held.
class VertexData : public ObjectModule {
 protected:
  void TearDown() override {
    UnlockVertexData();
    ObjectModule::TearDown();
  }

  // A table mesh of `count` vertices (position, normal, one texture set) and `indices` indices.
  static o3::MeshRecord* MakeTableMesh(int32_t number, int32_t format = o3::kFvfPrimitive, int32_t count = 4,
                                       int32_t indices = 6) {
    // Nothing in the tests deletes this pointer; StoreMesh hands it to the table under `number`.
    // Storing under a number already in use has to work, since EditsTable stores mesh 1 once per
    // row without deleting the earlier one.
    auto* mesh = new o3::MeshRecord();
    EXPECT_TRUE(o3::SetupMeshData(mesh, format, count, indices));
    // Vertex i stands at (i, 2i, 3i), so vertex 3 is (3, 6, 9). The expected values in the tests
    // rest on this pattern.
    for (int32_t i = 0; i < count; ++i) o3::SetMeshVertexPosition(mesh, i, float(i), float(i * 2), float(i * 3));
    // With 4 vertices and 6 indices this gives 0, 1, 2, 3, 0, 1, so index 5 reads 1 until
    // something edits it. A count of 0 is only allowed together with 0 indices, because of the
    // modulo.
    for (int32_t i = 0; i < indices; ++i) mesh->indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i % count);
    // Cleared after the position writes, so that a later 1 can only come from the command under
    // test.
    mesh->verticesChanged = 0;
    EXPECT_TRUE(o3::StoreMesh(number, mesh));
    return mesh;
  }
};

TEST_F(VertexData, GettersGiveZeroWithoutALock) {
  // Each lambda returns a float so that counts, colours, coordinates and indices can share one
  // table and one comparison with zero.
  const std::vector<std::function<float()>> getters = {
      [] { return float(GetVertexDataVertexCount()); }, [] { return float(GetVertexDataIndexCount()); },
      [] { return GetVertexDataPositionX(0); },         [] { return GetVertexDataPositionY(0); },
      [] { return GetVertexDataPositionZ(0); },         [] { return GetVertexDataNormalsX(0); },
      [] { return GetVertexDataNormalsY(0); },          [] { return GetVertexDataNormalsZ(0); },
      [] { return float(GetVertexDataDiffuse(0)); },    [] { return GetVertexDataU(0); },
      [] { return GetVertexDataV(0); },                 [] { return GetVertexDataUStage(0, 0); },
      [] { return GetVertexDataVStage(0, 0); },         [] { return float(GetIndexData(0)); },
  };
  for (size_t i = 0; i < getters.size(); ++i) EXPECT_EQ(getters[i](), 0.0f) << "getter " << i;
  // Setters without a lock change nothing and do not crash.
  SetVertexDataPosition(0, 1, 2, 3);
  SetVertexDataUVStage(0, 1, 1, 1);
  SetVertexDataSize(0, 4);
  SetIndexData(0, 1);
  AddMeshToVertexData(1);
  DeleteMeshFromVertexData(0, 1, 0, 1);
}

// Each row edits a fresh locked table mesh (position, normal, one texture set; 4 vertices, 6 indices).
TEST_F(VertexData, EditsTable) {
  // `edit` runs with the mesh locked, and `read` takes one number back while the lock is still
  // held.
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::function<float()> read;
    float expected;
  };
  // Where an edit must be ignored, the expected value is the one MakeTableMesh left, such as 3 for
  // the x of vertex 3. Two rows pack both counts into one number as vertices * 100 + indices:
  // deleting 1 vertex and 3 indices leaves 3 and 3, hence 303, and appending 3 and 3 to 4 and 6
  // gives 7 and 9, hence 709. Index values are held to 16 bits but not to the vertex count, so
  // 65,535 is kept in a mesh of 4 vertices.
  const std::vector<Case> cases = {
      {"position in range", [] { SetVertexDataPosition(3, 7, 8, 9); }, [] { return GetVertexDataPositionZ(3); }, 9},
      {"vertex = count changes nothing", [] { SetVertexDataPosition(4, 7, 8, 9); },
       [] { return GetVertexDataPositionX(3); }, 3},
      {"a negative vertex changes nothing", [] { SetVertexDataPosition(-1, 7, 8, 9); },
       [] { return GetVertexDataPositionX(0); }, 0},
      {"normals", [] { SetVertexDataNormals(1, 0, 0, -1); }, [] { return GetVertexDataNormalsZ(1); }, -1},
      {"uv of set 0", [] { SetVertexDataUV(2, 0.25f, 0.75f); }, [] { return GetVertexDataV(2); }, 0.75f},
      {"diffuse is not in the format", [] { SetVertexDataDiffuse(0, 0xFF102030u); },
       [] { return float(GetVertexDataDiffuse(0)); }, 0},
      {"uv stage 1 converts to two sets first", [] { SetVertexDataUVStage(1, 1, 0.5f, 0.125f); },
       [] { return GetVertexDataVStage(1, 1); }, 0.125f},
      {"uv stage 1 keeps the positions", [] { SetVertexDataUVStage(1, 1, 0.5f, 0.125f); },
       [] { return GetVertexDataPositionY(3); }, 6},
      {"uv stage 8 does nothing", [] { SetVertexDataUVStage(1, 8, 0.5f, 0.5f); },
       [] { return float(o3::FvfTextureCount(o3::LockedVertexDataMesh()->vertexFormat)); }, 1},
      {"uv stage on a vertex outside does nothing", [] { SetVertexDataUVStage(4, 1, 0.5f, 0.5f); },
       [] { return float(o3::FvfTextureCount(o3::LockedVertexDataMesh()->vertexFormat)); }, 1},
      {"index 65,535 is kept", [] { SetIndexData(5, 65535); }, [] { return float(GetIndexData(5)); }, 65535},
      {"index 65,536 is ignored", [] { SetIndexData(5, 65536); }, [] { return float(GetIndexData(5)); }, 1},
      {"a negative index value is ignored", [] { SetIndexData(5, -1); }, [] { return float(GetIndexData(5)); }, 1},
      {"an index outside the mesh is ignored", [] { SetIndexData(6, 3); }, [] { return float(GetIndexData(6)); }, 0},
      {"point size without a size in the format still marks changed", [] { SetVertexDataSize(0, 4); },
       [] { return float(o3::LockedVertexDataMesh()->verticesChanged); }, 1},
      {"delete a range", [] { DeleteMeshFromVertexData(0, 1, 0, 3); },
       [] { return float(GetVertexDataVertexCount() * 100 + GetVertexDataIndexCount()); }, 303},
      {"an appended mesh follows in the locked mesh's format",
       [] {
         MakeTableMesh(2, o3::kFvfXyz | o3::kFvfDiffuse, 3, 3);
         AddMeshToVertexData(2);
       },
       [] { return float(GetVertexDataVertexCount() * 100 + GetVertexDataIndexCount()); }, 709},
      {"appended positions", [] {
         // The appended vertices follow the 4 locked ones, so vertex 6 of the result is vertex 2
         // of the appended mesh, whose z is 2 * 3 = 6.
         MakeTableMesh(2, o3::kFvfXyz | o3::kFvfDiffuse, 3, 3);
         AddMeshToVertexData(2);
       },
       [] { return GetVertexDataPositionZ(6); }, 6},
  };
  for (const Case& c : cases) {
    // A new mesh for each row, so that no edit, format conversion or changed flag reaches the next
    // one.
    MakeTableMesh(1);
    LockVertexDataForMesh(1);
    // Stops here if the lock failed, because some rows dereference LockedVertexDataMesh() when
    // they read.
    ASSERT_NE(o3::LockedVertexDataMesh(), nullptr);
    c.edit();
    EXPECT_NEAR(c.read(), c.expected, 1e-6f) << c.what;
    UnlockVertexData();
    // Out-of-range edits are dropped silently: not even the refused rows may leave an error code.
    EXPECT_EQ(Error(), 0) << c.what;
  }
}

// The size is read from the vertex memory through the layout. Only vertex 1 is written, so vertex
// 0 must still hold the zero from set-up.
TEST_F(VertexData, PointSizeIsWrittenWhereTheFormatHasOne) {
  o3::MeshRecord* mesh = MakeTableMesh(1, o3::kFvfXyz | o3::kFvfPointSize, 2, 0);
  LockVertexDataForMesh(1);
  SetVertexDataSize(1, 4.5f);
  o3::FVFLayout layout;
  ASSERT_TRUE(o3::GetFVFLayout(mesh, &layout));
  EXPECT_EQ(*o3::VertexFloat(mesh, layout, 1, o3::kLayoutPointSize), 4.5f);
  EXPECT_EQ(*o3::VertexFloat(mesh, layout, 0, o3::kLayoutPointSize), 0.0f);
}

// Each part clears the flags it watches, locks, unlocks and then looks at what the unlock alone
// has set. The parts share one box object and one table mesh, so their order matters.
TEST_F(VertexData, UnlockModes) {
  MakeBoxObject(1);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  o3::MeshRecord* mesh = r->rootFrame->mesh;

  // A table mesh's unlock marks nothing.
  o3::MeshRecord* table = MakeTableMesh(5);
  LockVertexDataForMesh(5);
  UnlockVertexData();
  EXPECT_EQ(table->verticesChanged, 0);
  EXPECT_EQ(o3::LockedVertexDataMesh(), nullptr);

  // Mode 1 (the default) marks the vertices changed.
  mesh->verticesChanged = 0;
  r->repool = 0;
  LockVertexDataForLimbDefault(1, 0);
  // A lock taken through a limb also remembers the object, which mode 0 needs in order to mark it
  // for re-pooling.
  EXPECT_EQ(o3::LockedVertexDataObject(), r);
  UnlockVertexData();
  EXPECT_EQ(mesh->verticesChanged, 1);
  EXPECT_EQ(r->repool, 0);

  // Mode 2 renews the kept copy from the edited vertices.
  o3::KeepMeshVertices(mesh);
  LockVertexDataForLimb(1, 0, 2);
  SetVertexDataPosition(0, 40, 50, 60);
  // The edit has marked the mesh already, so the flag is cleared again to show that the unlock
  // sets it too.
  mesh->verticesChanged = 0;
  UnlockVertexData();
  EXPECT_EQ(mesh->verticesChanged, 1);
  // The copy was kept before vertex 0 moved to (40, 50, 60), so the two can only match if the
  // unlock took the copy again.
  EXPECT_EQ(mesh->keptVertices, mesh->vertices);

  // Mode 0 re-pools the object.
  mesh->verticesChanged = 0;
  // No edit is made under this lock, because a setter would raise verticesChanged by itself and
  // hide what mode 0 does.
  LockVertexDataForLimb(1, 0, 0);
  UnlockVertexData();
  EXPECT_EQ(r->repool, 1);
  EXPECT_EQ(mesh->verticesChanged, 0);

  // Bad numbers: the checks' codes, the lock as it was.
  LockVertexDataForMesh(5);
  LockVertexDataForLimb(1, 9, 1);
  EXPECT_EQ(Error(), 7023);
  ClearError();
  LockVertexDataForMesh(77);
  EXPECT_EQ(Error(), 7003);
  EXPECT_EQ(o3::LockedVertexDataMesh(), table);
}

// Stage 2 needs three texture sets, so the setter converts the mesh from one set to three. A kept
// copy still has the old, shorter vertices and could not be put back over the new ones, so it has
// to go.
TEST_F(VertexData, UVStageDropsAKeptCopyOfTheOldLayout) {
  MakeBoxObject(1);
  o3::MeshRecord* mesh = o3::ObjectInSlot(1)->rootFrame->mesh;
  // Brings the box to a known format with a single texture set, so that the later count of 3 shows
  // a conversion.
  o3::ConvertMeshFVF(mesh, o3::kFvfPrimitive);
  o3::KeepMeshVertices(mesh);
  ASSERT_FALSE(mesh->keptVertices.empty());
  LockVertexDataForLimb(1, 0, 1);
  SetVertexDataUVStage(2, 2, 0.5f, 0.25f);
  EXPECT_EQ(o3::FvfTextureCount(mesh->vertexFormat), 3);
  EXPECT_TRUE(mesh->keptVertices.empty());
  EXPECT_EQ(GetVertexDataUStage(2, 2), 0.5f);
  EXPECT_EQ(GetVertexDataVStage(2, 2), 0.25f);
  EXPECT_EQ(GetVertexDataPositionY(3), 2.0f);
}

// Each row frees the locked mesh in another way; the lock must let go of it.
TEST_F(VertexData, AFreedMeshClearsTheLock) {
  // `lock` chooses which mesh is held, and `free` destroys or replaces that same mesh while the
  // lock is on.
  struct Case {
    const char* what;
    std::function<void()> lock;
    std::function<void()> free;
  };
  const std::vector<Case> cases = {
      {"object deleted", [] { LockVertexDataForLimb(1, 0, 0); }, [] { DeleteObject(1); }},
      {"limb removed", [] { LockVertexDataForLimb(1, 1, 1); }, [] { RemoveLimb(1, 1); }},
      {"limb mesh changed", [] { LockVertexDataForLimb(1, 0, 1); }, [] { ChangeLimbMesh(1, 0, 2); }},
      {"table mesh deleted", [] { LockVertexDataForMesh(2); }, [] { DeleteMesh(2); }},
      {"device torn down and set up again", [] { LockVertexDataForLimb(1, 0, 1); },
       [] {
         o3::ObjectRefreshD3D(0);
         o3::ObjectRefreshD3D(1);
       }},
  };
  for (const Case& c : cases) {
    // The box has a second limb for the row that removes limb 1. Table mesh 2 serves both as the
    // replacement in the limb mesh row and as the locked mesh in the table row.
    MakeBoxObject(1, 2);
    MakeTableMesh(2);
    c.lock();
    ASSERT_NE(o3::LockedVertexDataMesh(), nullptr) << c.what;
    c.free();
    EXPECT_EQ(o3::LockedVertexDataMesh(), nullptr) << c.what;
    EXPECT_EQ(o3::LockedVertexDataObject(), nullptr) << c.what;
    // Under ASan these would report a use after free if the lock had kept the mesh.
    SetVertexDataPosition(0, 1, 2, 3);
    EXPECT_EQ(GetVertexDataPositionX(0), 0.0f) << c.what;
    // Unlocking after the lock has already let go must do no harm.
    UnlockVertexData();
    DeleteObject(1);
    DeleteMesh(2);
    // The two deletes also run for rows that have deleted the object or the mesh already, so any
    // code they leave is dropped before the next row.
    ClearError();
  }
}

// The boolean operations run through the static world's entries; a recorder stands in here.
struct CsgCall {
  int32_t operation;
  o3::MeshRecord* first;
  o3::MeshRecord* second;
  bool identities;
};
// The world entries are plain function pointers and cannot carry state, so the recorders share
// this one list. Tests clear it before they count calls.
std::vector<CsgCall>& CsgCalls() {
  static std::vector<CsgCall> calls;
  return calls;
}
// One instance per operation gives each entry its own function, so the recorded number tells which
// entry was called. The return value of 1 reports success to the caller.
template <int32_t kOperation>
int32_t RecordCsg(o3::MeshRecord* a, const Mat4* ma, o3::MeshRecord* b, const Mat4* mb) {
  // The pointers are tested before they are dereferenced, so a missing matrix is recorded as false
  // instead of crashing.
  const bool identities = ma && mb && platform::math::MatrixIsIdentity(*ma) && platform::math::MatrixIsIdentity(*mb);
  CsgCalls().push_back(CsgCall{kOperation, a, b, identities});
  return 1;
}

// Each form must pass the locked mesh first and the table mesh second, with identity matrices, and
// must drop the kept vertices, which no longer match the mesh once its geometry is replaced.
TEST_F(VertexData, BooleanFormsRunOnTheLockedMeshAndTheTableMesh) {
  links_.world.CsgMergeMeshes = &RecordCsg<1>;
  links_.world.CsgClipBothMeshes = &RecordCsg<2>;
  links_.world.CsgClipFirstMesh = &RecordCsg<3>;
  CsgCalls().clear();
  MakeBoxObject(1);
  o3::MeshRecord* locked = o3::ObjectInSlot(1)->rootFrame->mesh;
  o3::MeshRecord* table = MakeTableMesh(2);
  PerformCSGMergeOnVertexData(2);  // nothing locked: nothing runs
  EXPECT_TRUE(CsgCalls().empty());
  LockVertexDataForLimb(1, 0, 1);
  for (int32_t operation = 1; operation <= 3; ++operation) {
    // Kept anew in each round, since the previous operation dropped the copy and an empty one
    // would prove nothing.
    o3::KeepMeshVertices(locked);
    CsgCalls().clear();
    if (operation == 1) PerformCSGMergeOnVertexData(2);
    if (operation == 2) PerformCSGClipBothOnVertexData(2);
    if (operation == 3) PerformCSGClipFirstOnVertexData(2);
    // An ASSERT, because the lines after it read element 0.
    ASSERT_EQ(CsgCalls().size(), 1u);
    EXPECT_EQ(CsgCalls()[0].operation, operation);
    EXPECT_EQ(CsgCalls()[0].first, locked);
    EXPECT_EQ(CsgCalls()[0].second, table);
    EXPECT_TRUE(CsgCalls()[0].identities);
    EXPECT_TRUE(locked->keptVertices.empty());
  }
  // The module's entry takes the operation as a number.
  CsgCalls().clear();
  // Operation 2 has to arrive at the clip-both recorder, the same one that
  // PerformCSGClipBothOnVertexData reaches.
  links_.object3d.PerformCsgOnMesh(2, 2);
  ASSERT_EQ(CsgCalls().size(), 1u);
  EXPECT_EQ(CsgCalls()[0].operation, 2);
  // A missing table mesh records 7003 and runs nothing.
  CsgCalls().clear();
  PerformCSGClipFirstOnVertexData(9);
  EXPECT_EQ(Error(), 7003);
  EXPECT_TRUE(CsgCalls().empty());
  // The recorders are taken out again, so that the world's entries do not keep pointing at them
  // after this test.
  links_.world.CsgMergeMeshes = nullptr;
  links_.world.CsgClipBothMeshes = nullptr;
  links_.world.CsgClipFirstMesh = nullptr;
}

}  // namespace
}  // namespace objtest
