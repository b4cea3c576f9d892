// The object table, number checks, records, deleting, cloning and instancing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/commands/object3d.h"
#include "fixture.h"
#include "platform/fs.h"

namespace objtest {
namespace {

using Library = ObjectModule;

// The records are made directly, so these are the values their own initialisation gives, before
// any loader or set-up has touched them.
TEST_F(Library, NewRecordsStartWithTheirDefaults) {
  o3::ObjectRecord object;
  EXPECT_EQ(object.transform.scale.x, 1.0f);
  EXPECT_EQ(object.transform.look.z, 1.0f);
  EXPECT_EQ(object.transform.up.y, 1.0f);
  EXPECT_EQ(object.transform.right.x, 1.0f);
  EXPECT_TRUE(platform::math::MatrixIsIdentity(object.transform.worldMatrix));
  EXPECT_TRUE(platform::math::MatrixIsIdentity(object.transform.FreeFlightMatrix()));
  EXPECT_EQ(object.cameraMask, -1);
  EXPECT_EQ(object.area, -1);
  EXPECT_EQ(object.previousLevel, -1);
  EXPECT_EQ(object.speed, 1.0f);
  EXPECT_EQ(object.blendSpeed, 1.0f);
  EXPECT_EQ(object.visible, 1);
  EXPECT_EQ(object.areaVisible, 1);
  EXPECT_EQ(object.bounds.collisionOn, 1);
  EXPECT_EQ(object.bounds.collisionShape, 2);

  o3::MeshRecord mesh;
  EXPECT_EQ(mesh.primitiveType, 4);
  EXPECT_EQ(mesh.render->ghostMode, 2);
  const o3::MeshRenderSettings& settings = mesh.render.Get();
  // Seven switches that start at 1 add up to 7. When this fails, the sum does not say which switch
  // changed.
  EXPECT_EQ(settings.lighting + settings.culling + settings.fog + settings.ambient + mesh.visible + settings.depthRead +
                settings.depthWrite,
            7);
  EXPECT_EQ(mesh.render->material.diffuse.r, 1.0f);
  EXPECT_EQ(mesh.render->material.ambient.a, 1.0f);
  EXPECT_EQ(mesh.bounds->collisionOn, 0);
  EXPECT_EQ(mesh.bounds->collisionShape, 0);
  EXPECT_EQ(mesh.bounds->collisionByte, 0);
  // Stream 0xFF marks the end of a declaration; a new mesh has that end marker in every place, so
  // its declaration is empty.
  EXPECT_EQ(mesh.declaration[0].stream, 0xFF);
  for (const o3::VertexElement& e : mesh.declaration)
    EXPECT_EQ(std::memcmp(&e, &o3::kDeclarationEnd, sizeof e), 0);

  o3::TextureStageRecord stage;
  EXPECT_EQ(stage.colourOperation, 2);
  EXPECT_EQ(stage.addressU, 1);
  EXPECT_EQ(stage.magFilter, 2);
  EXPECT_EQ(stage.resultArgument, 1);
}

// Meshes read one default declaration and share a copied one until a write:
// an element set on one mesh, or a whole declaration given to it, never shows
// in another, and a holder that goes leaves the others' elements whole.
TEST_F(Library, DeclarationsAreSharedUntilOneMeshWrites) {
  // The second number of an element is its byte offset: the position takes bytes 0 to 11, and both
  // the normal and the colour start at 12.
  const o3::VertexElement position{0, 0, 2, 0, 0, 0}, normal{0, 12, 2, 0, 3, 0}, colour{0, 12, 4, 0, 10, 0};
  const o3::VertexElement given[] = {position, normal, o3::kDeclarationEnd};
  struct Case {
    const char* what;
    // One way of writing to a mesh's declaration. The loop runs it on a mesh that shares a copied
    // declaration and again on one that still reads the default.
    std::function<void(o3::MeshRecord&)> write;
  };
  const Case cases[] = {
      {"one element set", [&](o3::MeshRecord& m) { m.declaration.Set(1, colour); }},
      {"set up with a declaration",
       [&](o3::MeshRecord& m) { ASSERT_TRUE(o3::SetupMeshDeclaration(&m, given, 24, 3, 0)); }},
      {"set back to the default", [](o3::MeshRecord& m) { m.declaration.Reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::MeshRecord plain, other;
    EXPECT_TRUE(plain.declaration.SharesWith(other.declaration));
    auto source = std::make_unique<o3::MeshRecord>();
    ASSERT_TRUE(o3::SetupMeshDeclaration(source.get(), given, 24, 3, 0));
    source->declaration.Set(0, position);  // its own already: written in place
    o3::MeshRecord clone, sibling;
    // After these copies three meshes hold the same elements: source, clone and sibling. One
    // writes, one is destroyed, and sibling is the witness for both.
    clone.declaration = source->declaration;
    sibling.declaration = source->declaration;
    ASSERT_TRUE(clone.declaration.SharesWith(source->declaration));
    // Copied out by value, so it still holds the old elements after the write and after source is
    // gone.
    const std::vector<o3::VertexElement> before(source->declaration.begin(), source->declaration.end());
    auto elements = [](const o3::MeshRecord& m) { return std::vector<o3::VertexElement>(m.declaration.begin(), m.declaration.end()); };
    auto same = [](const std::vector<o3::VertexElement>& a, const std::vector<o3::VertexElement>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
    };
    // The writer must take its own copy first. Source and sibling are both checked, since either
    // could be hit by a write in place.
    c.write(clone);
    EXPECT_FALSE(clone.declaration.SharesWith(source->declaration));
    EXPECT_TRUE(same(elements(*source), before));
    EXPECT_TRUE(same(elements(sibling), before));
    // The same write on a mesh that reads the default. If it went into the shared default, `other`
    // and all later meshes would change too; `other` must still show nothing but end markers.
    c.write(plain);
    EXPECT_TRUE(same(elements(other), std::vector<o3::VertexElement>(o3::kDeclarationElements, o3::kDeclarationEnd)));
    // With the first holder destroyed, sibling must still have live elements.
    source.reset();
    EXPECT_TRUE(same(elements(sibling), before));
  }
}

// A null mesh, 65,536 indices, a negative count and a byte count that overflows are refused;
// 65,535 indices is the largest count taken.
TEST_F(Library, MeshArraysRefuseBadCounts) {
  o3::MeshRecord mesh;
  mesh.vertexSize = 12;
  EXPECT_FALSE(o3::AllocateMeshArrays(nullptr, 3, 3));
  EXPECT_FALSE(o3::AllocateMeshArrays(&mesh, 3, 65536));
  EXPECT_FALSE(o3::AllocateMeshArrays(&mesh, -1, 0));
  EXPECT_FALSE(o3::AllocateMeshArrays(&mesh, 0x7FFFFFFF, 0));  // more bytes than a count holds
  ASSERT_TRUE(o3::AllocateMeshArrays(&mesh, 3, 65535));
  // Three vertices of 12 bytes make 36.
  EXPECT_EQ(mesh.vertices.size(), 36u);
  EXPECT_EQ(mesh.indices.size(), 65535u);
  ASSERT_TRUE(o3::AllocateMeshArrays(&mesh, 2, 0));
  // A second allocation replaces the first, so a count of 0 drops the earlier 65,535 indices.
  EXPECT_TRUE(mesh.indices.empty());
}

// A box starts inside out, its least corner at 1,000,000 and its greatest at -1,000,000, so that
// the first point replaces both. With no points it stays that way, while centre and radius are 0
// and not worked out from it.
TEST_F(Library, MeshBoundsWithoutVerticesStayOpen) {
  o3::MeshRecord mesh;
  o3::CalculateMeshBounds(&mesh);
  EXPECT_EQ(mesh.bounds->boxMin.x, 1000000.0f);
  EXPECT_EQ(mesh.bounds->boxMax.z, -1000000.0f);
  EXPECT_EQ(mesh.bounds->centre.y, 0.0f);
  EXPECT_EQ(mesh.bounds->radius, 0.0f);
}

// Bounds read each vertex's position where its layout puts it: after a
// colour in a declaration, and not past the end of a short vertex array.
TEST_F(Library, MeshBoundsReadPositionsWhereTheLayoutPutsThem) {
  // With x at -1, 1 and 3 the centre is 1 and the radius 2. The third vertex starts at byte 32 and
  // its position ends at 44, so an array of 40 bytes has room for two positions: the box then runs
  // from -1 to 1 with radius 1.
  struct Case {
    const char* what;
    bool declared;       // a declaration with the position after a 4-byte colour
    size_t byteCount;    // of the vertex array (three 16-byte vertices fill 48)
    float minX, maxX, radius;
  } cases[] = {
      {"vertex format", false, 48, -1, 3, 2},
      {"declaration", true, 48, -1, 3, 2},
      {"array short of the last vertex", false, 40, -1, 1, 1},
  };
  for (const Case& c : cases) {
    o3::MeshRecord mesh;
    mesh.vertexSize = 16;
    mesh.vertexCount = 3;
    const float xs[3] = {-1, 1, 3};
    mesh.vertices.assign(48, 0);
    // The position's offset inside its 16-byte vertex: after the colour in the declaration, at the
    // front in the vertex format.
    const size_t at = c.declared ? 4 : 0;
    if (c.declared) {
      mesh.vertexFormat = 0;
      mesh.declaration.Set(0, o3::VertexElement{0, 0, 4, 0, 10, 0});  // colour
      mesh.declaration.Set(1, o3::VertexElement{0, 4, 2, 0, o3::kUsagePosition, 0});
      mesh.declaration.Set(2, o3::kDeclarationEnd);
    } else {
      mesh.vertexFormat = static_cast<int32_t>(platform::fvf::kXyz | platform::fvf::kDiffuse);
    }
    // Just x is written. With y and z at 0 the radius depends on x alone.
    for (int v = 0; v < 3; ++v) std::memcpy(mesh.vertices.data() + v * 16 + at, &xs[v], 4);
    // The array is cut after filling while vertexCount stays 3, so the count promises more than
    // the bytes hold.
    mesh.vertices.resize(c.byteCount);
    o3::CalculateMeshBounds(&mesh);
    EXPECT_EQ(mesh.bounds->boxMin.x, c.minX) << c.what;
    EXPECT_EQ(mesh.bounds->boxMax.x, c.maxX) << c.what;
    EXPECT_EQ(mesh.bounds->boxMax.y, 0.0f) << c.what;
    EXPECT_FLOAT_EQ(mesh.bounds->radius, c.radius) << c.what;
  }
}

// Bounds measured as one walk over the points would measure them: each end
// of the box the least or greatest coordinate (a NaN coordinate taken as it
// comes and replaced by the next point's), the centre halfway, the radius
// the root of the largest square distance from the centre (a NaN square never
// taken). Points given as x, y, z; each placed by `m` first when given.
struct WalkedBounds {
  Vec3 lo{1000000.0f, 1000000.0f, 1000000.0f}, hi{-1000000.0f, -1000000.0f, -1000000.0f}, centre{0, 0, 0};
  float radius = 0;
};
// The plain reference that the module's bounds are held against, bit for bit. The order of the
// arithmetic matters here, as rounding in another order could change the last bit.
WalkedBounds WalkBounds(const std::vector<Vec3>& points, const Mat4* m = nullptr) {
  std::vector<Vec3> placed;
  for (const Vec3& p : points) {
    if (!m) {
      placed.push_back(p);
      continue;
    }
    // The point is a row vector, so the translation sits in the fourth row of the matrix. An
    // infinite coordinate times a 0 in the matrix is NaN, which spreads to the other coordinates
    // even at the identity.
    const float x = p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0] + m->m[3][0];
    const float y = p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1] + m->m[3][1];
    const float z = p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2] + m->m[3][2];
    const float w = p.x * m->m[0][3] + p.y * m->m[1][3] + p.z * m->m[2][3] + m->m[3][3];
    // The division by w is what makes a projection count; for a plain move w is 1.
    placed.push_back({x / w, y / w, z / w});
  }
  WalkedBounds b;
  for (const Vec3& v : placed) {
    // The way round of these comparisons carries the NaN rule. Comparing with NaN is false, so a
    // NaN coordinate is taken, and at the next point the comparison is false again and that point
    // replaces it. std::min or a turned-round test would give other results.
    b.lo = {v.x > b.lo.x ? b.lo.x : v.x, v.y > b.lo.y ? b.lo.y : v.y, v.z > b.lo.z ? b.lo.z : v.z};
    b.hi = {v.x < b.hi.x ? b.hi.x : v.x, v.y < b.hi.y ? b.hi.y : v.y, v.z < b.hi.z ? b.hi.z : v.z};
  }
  // No points: the box stays inside out and the centre stays 0.
  if (placed.empty()) return b;
  b.centre = {b.lo.x + (b.hi.x - b.lo.x) * 0.5f, b.lo.y + (b.hi.y - b.lo.y) * 0.5f, b.lo.z + (b.hi.z - b.lo.z) * 0.5f};
  float largest = 0;
  for (const Vec3& v : placed) {
    const float x = v.x - b.centre.x, y = v.y - b.centre.y, z = v.z - b.centre.z;
    // std::max returns its first argument when the comparison fails, so a NaN square leaves
    // `largest` as it was.
    largest = std::max(largest, x * x + y * y + z * z);
  }
  b.radius = std::sqrt(largest);
  return b;
}

// `count` points of a fixed scatter (no coordinate 0), one coordinate of
// point `odd` set to `value` when `odd` is in range.
std::vector<Vec3> Scatter(size_t count, size_t odd = SIZE_MAX, float value = 0) {
  std::vector<Vec3> points;
  // A fixed seed gives the same points on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The remainder runs from 0 to 19,999, so a coordinate lies between -100.005 and 99.985 in
    // steps of 0.01. The extra 0.005 keeps the steps from landing on 0.
    return static_cast<float>((seed >> 8) % 20000u) / 100.0f - 100.005f;
  };
  for (size_t i = 0; i < count; ++i) points.push_back({next(), next(), next()});
  // The default SIZE_MAX is beyond any count, so by default no point is changed. Otherwise it is y
  // that takes the value.
  if (odd < count) points[odd].y = value;
  return points;
}

// Copies the points in one block, which works because a Vec3 and a vertex of 12 bytes have the
// same layout. Format and vertex size are set first, since the allocation uses the size.
void FillPositions(o3::MeshRecord* mesh, const std::vector<Vec3>& points) {
  mesh->vertexFormat = static_cast<int32_t>(platform::fvf::kXyz);
  mesh->vertexSize = 12;
  ASSERT_TRUE(o3::AllocateMeshArrays(mesh, static_cast<int32_t>(points.size()), 0));
  std::memcpy(mesh->vertices.data(), points.data(), points.size() * 12);
}

// Compares bytes, because NaN is not equal to itself under == and two matching NaN results would
// fail. It is also stricter: 0 and -0 differ here.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Points are measured several at a time; the bounds stay those of a walk
// over them, whatever their count, and where a coordinate is not finite.
TEST_F(Library, MeshBoundsAreThoseOfAWalkOverThePoints) {
  const float nan = std::nanf(""), infinity = HUGE_VALF;
  // Counts lie around multiples of four, so both whole groups and leftover points are measured.
  // NaN stands first, in the middle, as the leftover ninth point, and as the fourth of five. A NaN
  // in the last point stays in the box and the centre; every square is then NaN, and the radius is
  // 0.
  struct Case {
    const char* what;
    size_t count, odd;
    float value;
  } cases[] = {
      {"one point", 1, SIZE_MAX, 0},       {"three", 3, SIZE_MAX, 0},         {"four", 4, SIZE_MAX, 0},
      {"five", 5, SIZE_MAX, 0},            {"eight", 8, SIZE_MAX, 0},         {"nine", 9, SIZE_MAX, 0},
      {"a hundred and one", 101, SIZE_MAX, 0}, {"NaN first", 9, 0, nan},     {"NaN amid", 9, 5, nan},
      {"NaN last", 9, 8, nan},             {"NaN last of four", 5, 3, nan},  {"infinity", 9, 2, infinity},
      {"minus infinity", 13, 6, -infinity},
  };
  for (const Case& c : cases) {
    const std::vector<Vec3> points = Scatter(c.count, c.odd, c.value);
    o3::MeshRecord mesh;
    FillPositions(&mesh, points);
    o3::CalculateMeshBounds(&mesh);
    // The walk gets the same points, so no expected number has to be written down by hand.
    const WalkedBounds want = WalkBounds(points);
    EXPECT_TRUE(SameBits(mesh.bounds->boxMin, want.lo)) << c.what;
    EXPECT_TRUE(SameBits(mesh.bounds->boxMax, want.hi)) << c.what;
    EXPECT_TRUE(SameBits(mesh.bounds->centre, want.centre)) << c.what;
    EXPECT_TRUE(SameBits(mesh.bounds->radius, want.radius)) << c.what;
  }
}

// An object's box and radius are those of its points where its limb places
// them: at the identity its mesh's own, moved or seen through a projection
// the placed points'.
TEST_F(Library, ObjectBoundsAreThoseOfThePlacedPoints) {
  Mat4 moved = platform::math::MatrixIdentity();
  moved.m[3][0] = 10.0f;
  moved.m[3][2] = -4.0f;
  Mat4 projected = platform::math::MatrixIdentity();
  // Makes w = 1 + 0.001 * x. For x between about -100 and 100 that is roughly 0.9 to 1.1, so w
  // changes from point to point but stays well away from 0.
  projected.m[0][3] = 0.001f;
  const Mat4 identity = platform::math::MatrixIdentity();
  struct Case {
    const char* what;
    size_t count;
    // `limb` is what the object is given and `place` what the reference walk uses. They differ in
    // the last row: the limb has no matrix, yet the expected bounds come from points put through
    // the identity.
    const Mat4* limb;   // the root limb's file matrix, null for none
    const Mat4* place;  // what places the points
    float infinite;     // a coordinate of point 4 when not 0
  } cases[] = {
      {"at the identity", 9, nullptr, nullptr, 0},
      {"moved", 9, &moved, &moved, 0},
      {"projected", 10, &projected, &projected, 0},
      {"one point", 1, nullptr, nullptr, 0},
      // Placed, a point with an infinite coordinate has none finite.
      {"an infinite coordinate", 9, nullptr, &identity, HUGE_VALF},
  };
  for (const Case& c : cases) {
    const std::vector<Vec3> points = Scatter(c.count, c.infinite != 0 ? 4 : SIZE_MAX, c.infinite);
    ASSERT_TRUE(o3::CreateObjectWithLimbs(4, "root", 1)) << c.what;
    o3::ObjectRecord* r = o3::ObjectInSlot(4);
    FillPositions(r->rootFrame->mesh, points);
    // The matrix must be in place before SetupNewObject, which works out the bounds.
    if (c.limb) r->rootFrame->fileMatrix.Set(*c.limb);
    ASSERT_TRUE(o3::SetupNewObject(4, -1.0f)) << c.what;
    const WalkedBounds want = WalkBounds(points, c.place);
    EXPECT_TRUE(SameBits(r->bounds.boxMin, want.lo)) << c.what;
    EXPECT_TRUE(SameBits(r->bounds.boxMax, want.hi)) << c.what;
    EXPECT_TRUE(SameBits(r->bounds.centre, want.centre)) << c.what;
    EXPECT_TRUE(SameBits(r->bounds.radius, want.radius)) << c.what;
    // Before any scaling the base culling radius equals the measured one.
    EXPECT_TRUE(SameBits(r->bounds.baseCullingRadius, want.radius)) << c.what;
    // Each row builds object 4 anew, so the number must be free again.
    o3::DeleteObject(4);
  }
}

TEST_F(Library, FinishedObjectHasBoundsAndSpheres) {
  MakeBoxObject(3);
  o3::ObjectRecord* r = o3::ObjectInSlot(3);
  EXPECT_EQ(r->ownNumber, 3);
  EXPECT_EQ(r->bounds.boxMin.y, -2.0f);
  EXPECT_EQ(r->bounds.boxMax.z, 3.0f);
  // The box reaches 1, 2 and 3 from its centre, so the radius is the root of 1 + 4 + 9 = 14.
  EXPECT_NEAR(r->bounds.radius, std::sqrt(14.0f), 1e-5f);
  // Set-up has changed the shape from 2, the value a new record starts with.
  EXPECT_EQ(r->bounds.collisionShape, 1);
  EXPECT_EQ(r->bounds.sphereFlag, 1);
  EXPECT_EQ(r->meshCount, 1);
  // Set-up keeps a second copy of the vertices, equal to the first at this point.
  EXPECT_EQ(r->meshes[0]->keptVertices, r->meshes[0]->vertices);
}

TEST_F(Library, ObjectWithoutLimbsIsRefused) {
  // The slot must exist before a record is stored straight into it.
  ASSERT_TRUE(o3::GrowObjectTable(4));
  o3::ObjectInSlotStore(4, std::make_unique<o3::ObjectRecord>());
  // The failed set-up does more than return false: it records 7018 and empties the slot, so the
  // caller is not left with a half-made object.
  EXPECT_FALSE(o3::SetupNewObject(4, -1.0f));
  EXPECT_EQ(Error(), 7018);
  EXPECT_EQ(o3::ObjectInSlot(4), nullptr);
}

// An empty table that gets number 1 grows to 51. Another fifty would give 101, too few for number
// 200, so there the capacity becomes the number plus 5, which is 205.
TEST_F(Library, TableCapacityGrowsByFiftyOrToTheNumber) {
  EXPECT_EQ(o3::ObjectTableCapacity(), 0);
  ASSERT_TRUE(o3::CreateEmptyObject(1, nullptr));
  EXPECT_EQ(o3::ObjectTableCapacity(), 51);
  ASSERT_TRUE(o3::CreateEmptyObject(200, nullptr));
  EXPECT_EQ(o3::ObjectTableCapacity(), 205);
}

// Deleting leaves the others in the order they were added, whether it takes
// the last number, one in the middle or most of them (the list then closes
// up), and a number deleted and made again goes to the end; large numbers too.
TEST_F(Library, UsedObjectsKeepTheirOrderThroughDeletes) {
  // Deliberately unsorted, so a list kept in order of number could not pass for one kept in order
  // of adding.
  const std::vector<int32_t> made = {7, 3, 21999999, 9, 1, 70000, 5, 2};
  for (int32_t n : made) ASSERT_TRUE(o3::CreateEmptyObject(n, nullptr));
  EXPECT_EQ(o3::UsedObjects(), made);
  struct Step {
    int32_t deleted;  // negative: made again
    std::vector<int32_t> used;
  };
  // The steps build on one another; each list is what remains after that step and all those before
  // it. Numbers 21999999, 9 and 7 are deleted and made again, and come back at the end and not in
  // their old places.
  const Step steps[] = {
      {2, {7, 3, 21999999, 9, 1, 70000, 5}},
      {21999999, {7, 3, 9, 1, 70000, 5}},
      {-21999999, {7, 3, 9, 1, 70000, 5, 21999999}},
      {3, {7, 9, 1, 70000, 5, 21999999}},
      {9, {7, 1, 70000, 5, 21999999}},
      {1, {7, 70000, 5, 21999999}},
      {70000, {7, 5, 21999999}},
      {-9, {7, 5, 21999999, 9}},
      {7, {5, 21999999, 9}},
      {-7, {5, 21999999, 9, 7}},
      {21999999, {5, 9, 7}},
      {5, {9, 7}},
      {7, {9}},
      {9, {}},
      {-3, {3}},
  };
  for (const Step& step : steps) {
    if (step.deleted > 0) {
      o3::DeleteObjectRecord(step.deleted);
    } else {
      ASSERT_TRUE(o3::CreateEmptyObject(-step.deleted, nullptr));
    }
    EXPECT_EQ(o3::UsedObjects(), step.used) << "after " << step.deleted;
    ASSERT_EQ(o3::UsedObjectRecords().size(), step.used.size());
    // The list of records runs beside the list of numbers, so entry i of both must mean the same
    // object after every step.
    for (size_t i = 0; i < step.used.size(); ++i) EXPECT_EQ(o3::UsedObjectRecords()[i], o3::ObjectInSlot(step.used[i]));
  }
  // A number on the list is not added twice.
  o3::AddUsedObject(3);
  // The second add must change nothing; a number listed twice would make its object turn up twice
  // in every walk over the list.
  EXPECT_EQ(o3::UsedObjects(), std::vector<int32_t>{3});
}

// The capacity follows the highest number, 21,999,999 + 5 = 22,000,004, but the storage must
// follow the count. With 100,001 objects the limit below is 800,008.
TEST_F(Library, TableMemoryFollowsTheObjects) {
  constexpr int32_t kCount = 100000;
  for (int32_t n = 1; n <= kCount; ++n) ASSERT_TRUE(o3::CreateEmptyObject(n, nullptr));
  ASSERT_TRUE(o3::CreateEmptyObject(21999999, nullptr));
  EXPECT_EQ(o3::ObjectTableCapacity(), 22000004);
  EXPECT_EQ(o3::ObjectCount(), kCount + 1);
  // Storage in proportion to the objects, nowhere near the 22 million numbers.
  EXPECT_LE(o3::ObjectTableStorage(), static_cast<size_t>(8 * (kCount + 1)));
  // The list ends with the object made last, here also the one with the highest number.
  EXPECT_EQ(o3::UsedObjects().back(), 21999999);
}

// Lookups by number stay right through deletions in any order and new
// objects under old numbers: numbers that crowd together (neighbours, and
// multiples of a large power of two) each find their own record.
TEST_F(Library, LookupsFollowDeletionsAndNewObjectsUnderOldNumbers) {
  std::vector<int32_t> numbers;
  for (int32_t n = 1; n <= 3000; ++n) numbers.push_back(n);
  // Multiples of 1,048,576 up to 20,971,520, still inside the range of object numbers. Their low
  // 20 bits are all 0, so a lookup that used those bits alone would put them in one place.
  for (int32_t k = 1; k <= 20; ++k) numbers.push_back(k << 20);
  for (int32_t n : numbers) ASSERT_TRUE(o3::CreateEmptyObject(n, nullptr));
  // Remembers where each record lives, so the loop below can tell that a kept object is still the
  // same record and has not moved.
  std::vector<o3::ObjectRecord*> first;
  for (int32_t n : numbers) first.push_back(o3::ObjectInSlot(n));
  // Deletes the entries at index 0, 3, 6 and so on, spread across both the neighbours and the
  // large multiples.
  for (size_t i = 0; i < numbers.size(); i += 3) o3::DeleteObject(numbers[i]);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const bool kept = i % 3 != 0;
    ASSERT_EQ(o3::ObjectExist(numbers[i]), kept ? 1 : 0) << numbers[i];
    if (kept) { ASSERT_EQ(o3::ObjectInSlot(numbers[i]), first[i]) << numbers[i]; }
  }
  // A number looked up, deleted and made again names the new object.
  const int32_t again = numbers[3];
  ASSERT_EQ(o3::ObjectExist(again), 0);
  ASSERT_TRUE(o3::CreateEmptyObject(again, nullptr));
  EXPECT_EQ(o3::ObjectExist(again), 1);
  EXPECT_NE(o3::ObjectInSlot(again), nullptr);
  // The opposite direction: number 5 was kept and found, so a remembered hit must not outlive its
  // object.
  o3::DeleteObject(numbers[4]);
  EXPECT_EQ(o3::ObjectInSlot(numbers[4]), nullptr);
  EXPECT_EQ(o3::ObjectExist(numbers[4]), 0);
  // Of 3,020 numbers (3020 + 2) / 3 = 1,007 were deleted, which leaves 2,013. The one made again
  // and the one deleted since cancel out.
  EXPECT_EQ(o3::ObjectCount(), static_cast<int32_t>(numbers.size() - (numbers.size() + 2) / 3));
  // The end of the range may lie far above the largest object number.
  o3::DeleteObjects(1, 0x7FFFFFFF);
  for (int32_t n : numbers) ASSERT_EQ(o3::ObjectInSlot(n), nullptr) << n;
  EXPECT_EQ(o3::ObjectCount(), 0);
}

TEST_F(Library, NumberChecks) {
  MakeBoxObject(5);
  ::InstanceObject(6, 5);
  ClearError();

  // An instance passes the instance check but not the plain one, which wants an object with its
  // own limbs. That refusal records no error, unlike a missing object.
  EXPECT_TRUE(o3::ConfirmObjectInstance(6));
  EXPECT_FALSE(o3::ConfirmObject(6));
  EXPECT_EQ(Error(), 0);  // an instance fails silently
  // While the switch is on, ConfirmObject takes instances as well. It has to go back to 0, as the
  // limb check below expects the plain behaviour.
  o3::SetInstanceSwitch(1);
  EXPECT_TRUE(o3::ConfirmObject(6));
  o3::SetInstanceSwitch(0);
  EXPECT_TRUE(o3::ObjectSlotUsed(6));
  EXPECT_TRUE(o3::ConfirmNewObject(6));  // an instance's slot counts as free
  EXPECT_EQ(Error(), 0);
  EXPECT_FALSE(o3::ConfirmLimb(6, 0));
  EXPECT_EQ(Error(), 0);
  // Object 5 has a single limb, yet limb 7 passes: for an instance this check does not hold the
  // limb number against the source's count.
  EXPECT_TRUE(o3::ConfirmLimbInstance(6, 7));

  // The answer and the error code expected from one check; code 0 means nothing was recorded.
  struct Case {
    const char* what;
    bool result;
    int32_t code;
  };
  // The codes tell the reasons apart: a limb outside the allowed range gives 7021, a limb in range
  // but beyond the object's count 7023, and a missing object 7008.
  const std::vector<std::pair<Case, std::function<bool()>>> cases = {
      {{"new on an object", false, 7007}, [] { return o3::ConfirmNewObject(5); }},
      {{"new out of range", false, 7006}, [] { return o3::ConfirmNewObject(0); }},
      {{"limb -1", false, 7021}, [] { return o3::ConfirmLimb(5, -1); }},
      {{"limb 22,000,001", false, 7021}, [] { return o3::ConfirmLimb(5, 22000001); }},
      {{"limb beyond the count", false, 7023}, [] { return o3::ConfirmLimb(5, 1); }},
      {{"limb of a missing object", false, 7008}, [] { return o3::ConfirmLimb(9, 0); }},
      {{"mesh 0", false, 7001}, [] { return o3::ConfirmMesh(0); }},
      {{"empty mesh", false, 7003}, [] { return o3::ConfirmMesh(3); }},
      {{"effect 65,536", false, 7721}, [] { return o3::ConfirmEffect(65536); }},
      {{"limb 0", true, 0}, [] { return o3::ConfirmLimb(5, 0); }},
  };
  for (const auto& [c, check] : cases) {
    // Cleared for each row, or a code left by the row before could pass for this one's.
    ClearError();
    EXPECT_EQ(check(), c.result) << c.what;
    EXPECT_EQ(Error(), c.code) << c.what;
  }
}

TEST_F(Library, MissingObjectRecordsItsText) {
  std::strcpy(core_->BaseFolder, "base");
  ::PositionObject(5, 1, 2, 3);
  EXPECT_EQ(Error(), 7008);
  // The text is stored behind the folder's own end: "base" takes 4 characters and its zero the
  // fifth, so the text starts at 5 and BaseFolder still reads "base".
  EXPECT_STREQ(core_->BaseFolder + 5, "Object Number Not Found: 5");
  core_->BaseFolder[0] = '\0';
}

// Every command that takes an object number, with the numbers just outside the range.
TEST_F(Library, EveryCommandRefusesNumbersOutOfRange) {
  // 22,000,000 is the highest valid number. The object is there so that the commands have
  // something to work on when they get a valid number.
  MakeBoxObject(22000000);
  float matrix[16] = {};
  // Starts at zero, so a GetLimbWorldMatrix that refuses and writes nothing gives the expected 0
  // through out[0].
  float out[16] = {};
  using Command = std::function<float(int32_t)>;
  // Each command is wrapped to take one number and return a float; those without a result return
  // 0. One loop can then check that a refused command answers 0. The last two rows put the tested
  // number in the source's place.
  const std::vector<std::pair<const char*, Command>> commands = {
      {"PositionObject", [](int32_t n) { ::PositionObject(n, 1, 2, 3); return 0.0f; }},
      {"RotateObject", [](int32_t n) { ::RotateObject(n, 1, 2, 3); return 0.0f; }},
      {"XRotateObject", [](int32_t n) { ::XRotateObject(n, 1); return 0.0f; }},
      {"YRotateObject", [](int32_t n) { ::YRotateObject(n, 1); return 0.0f; }},
      {"SetObjectAngleY", [](int32_t n) { ::SetObjectAngleY(n, 1); return 0.0f; }},
      {"ZRotateObject", [](int32_t n) { ::ZRotateObject(n, 1); return 0.0f; }},
      {"ScaleObject", [](int32_t n) { ::ScaleObject(n, 50, 50, 50); return 0.0f; }},
      {"PointObject", [](int32_t n) { ::PointObject(n, 5, 5, 5); return 0.0f; }},
      {"MoveObject", [](int32_t n) { ::MoveObject(n, 1); return 0.0f; }},
      {"MoveObjectUp", [](int32_t n) { ::MoveObjectUp(n, 1); return 0.0f; }},
      {"MoveObjectDown", [](int32_t n) { ::MoveObjectDown(n, 1); return 0.0f; }},
      {"MoveObjectLeft", [](int32_t n) { ::MoveObjectLeft(n, 1); return 0.0f; }},
      {"MoveObjectRight", [](int32_t n) { ::MoveObjectRight(n, 1); return 0.0f; }},
      {"TurnObjectLeft", [](int32_t n) { ::TurnObjectLeft(n, 1); return 0.0f; }},
      {"TurnObjectRight", [](int32_t n) { ::TurnObjectRight(n, 1); return 0.0f; }},
      {"PitchObjectUp", [](int32_t n) { ::PitchObjectUp(n, 1); return 0.0f; }},
      {"PitchObjectDown", [](int32_t n) { ::PitchObjectDown(n, 1); return 0.0f; }},
      {"RollObjectLeft", [](int32_t n) { ::RollObjectLeft(n, 1); return 0.0f; }},
      {"RollObjectRight", [](int32_t n) { ::RollObjectRight(n, 1); return 0.0f; }},
      {"SetObjectRotationXYZ", [](int32_t n) { ::SetObjectRotationXYZ(n); return 0.0f; }},
      {"SetObjectRotationZYX", [](int32_t n) { ::SetObjectRotationZYX(n); return 0.0f; }},
      {"FixObjectPivot", [](int32_t n) { ::FixObjectPivot(n); return 0.0f; }},
      {"SetObjectToObjectOrientation", [](int32_t n) { ::SetObjectToObjectOrientation(n, n); return 0.0f; }},
      {"SetObjectToObjectOrientationEx", [](int32_t n) { ::SetObjectToObjectOrientationEx(n, n, 1); return 0.0f; }},
      {"SetObjectToLimbOrientation", [](int32_t n) { ::SetObjectToLimbOrientation(n, n, 0); return 0.0f; }},
      {"GlueObjectToLimb", [](int32_t n) { ::GlueObjectToLimb(n, 1, 0); return 0.0f; }},
      {"GlueObjectToLimbEx", [](int32_t n) { ::GlueObjectToLimbEx(n, 1, 0, 1); return 0.0f; }},
      {"UnglueObject", [](int32_t n) { ::UnglueObject(n); return 0.0f; }},
      {"SetObjectWorldMatrix", [&](int32_t n) { ::SetObjectWorldMatrix(n, matrix); return 0.0f; }},
      {"CalculateObjectBoundsCmd", [](int32_t n) { ::CalculateObjectBoundsCmd(n); return 0.0f; }},
      {"ObjectPositionX", [](int32_t n) { return ::ObjectPositionX(n); }},
      {"ObjectPositionY", [](int32_t n) { return ::ObjectPositionY(n); }},
      {"ObjectPositionZ", [](int32_t n) { return ::ObjectPositionZ(n); }},
      {"ObjectAngleX", [](int32_t n) { return ::ObjectAngleX(n); }},
      {"ObjectAngleY", [](int32_t n) { return ::ObjectAngleY(n); }},
      {"ObjectAngleZ", [](int32_t n) { return ::ObjectAngleZ(n); }},
      {"OffsetLimb", [](int32_t n) { ::OffsetLimb(n, 0, 1, 2, 3); return 0.0f; }},
      {"OffsetLimbEx", [](int32_t n) { ::OffsetLimbEx(n, 0, 1, 2, 3, 1); return 0.0f; }},
      {"RotateLimb", [](int32_t n) { ::RotateLimb(n, 0, 1, 2, 3); return 0.0f; }},
      {"RotateLimbEx", [](int32_t n) { ::RotateLimbEx(n, 0, 1, 2, 3, 1); return 0.0f; }},
      {"ScaleLimb", [](int32_t n) { ::ScaleLimb(n, 0, 50, 50, 50); return 0.0f; }},
      {"ScaleLimbEx", [](int32_t n) { ::ScaleLimbEx(n, 0, 50, 50, 50, 1); return 0.0f; }},
      {"LimbOffsetX", [](int32_t n) { return ::LimbOffsetX(n, 0); }},
      {"LimbOffsetY", [](int32_t n) { return ::LimbOffsetY(n, 0); }},
      {"LimbOffsetZ", [](int32_t n) { return ::LimbOffsetZ(n, 0); }},
      {"LimbAngleX", [](int32_t n) { return ::LimbAngleX(n, 0); }},
      {"LimbAngleY", [](int32_t n) { return ::LimbAngleY(n, 0); }},
      {"LimbAngleZ", [](int32_t n) { return ::LimbAngleZ(n, 0); }},
      {"LimbScaleX", [](int32_t n) { return ::LimbScaleX(n, 0); }},
      {"LimbScaleY", [](int32_t n) { return ::LimbScaleY(n, 0); }},
      {"LimbScaleZ", [](int32_t n) { return ::LimbScaleZ(n, 0); }},
      {"LimbPositionX", [](int32_t n) { return ::LimbPositionX(n, 0); }},
      {"LimbPositionY", [](int32_t n) { return ::LimbPositionY(n, 0); }},
      {"LimbPositionZ", [](int32_t n) { return ::LimbPositionZ(n, 0); }},
      {"LimbDirectionX", [](int32_t n) { return ::LimbDirectionX(n, 0); }},
      {"LimbDirectionY", [](int32_t n) { return ::LimbDirectionY(n, 0); }},
      {"LimbDirectionZ", [](int32_t n) { return ::LimbDirectionZ(n, 0); }},
      {"GetLimbWorldMatrix", [&](int32_t n) { ::GetLimbWorldMatrix(n, 0, out); return out[0]; }},
      {"ObjectExist", [](int32_t n) { return static_cast<float>(::ObjectExist(n)); }},
      {"AddObjectDeleteCallback", [](int32_t n) { ::AddObjectDeleteCallback(n, nullptr, 0); return 0.0f; }},
      {"CloneObject", [](int32_t n) { ::CloneObject(n, 22000000); return 0.0f; }},
      {"CloneObjectEx", [](int32_t n) { ::CloneObjectEx(n, 22000000, 1); return 0.0f; }},
      {"InstanceObject", [](int32_t n) { ::InstanceObject(n, 22000000); return 0.0f; }},
      {"clone from", [](int32_t n) { ::CloneObject(7, n); return 0.0f; }},
      {"instance from", [](int32_t n) { ::InstanceObject(8, n); return 0.0f; }},
  };
  for (const auto& [name, command] : commands) {
    // The nearest number on each side of the range 1 to 22,000,000.
    for (int32_t bad : {0, 22000001}) {
      ClearError();
      EXPECT_EQ(command(bad), 0.0f) << name << " " << bad;
      EXPECT_EQ(Error(), 7006) << name << " " << bad;
    }
    ClearError();
    command(22000000);
    // The code may be something else, since some commands name object 1, which does not exist, or
    // copy the object onto itself. What must not appear is the range error.
    EXPECT_NE(Error(), 7006) << name;
  }
  // Deleting tests existence without recording anything.
  ClearError();
  ::DeleteObject(0);
  ::DeleteObject(22000001);
  EXPECT_EQ(Error(), 0);
}

TEST_F(Library, AnInstanceIsPlacedButNotTextured) {
  MakeBoxObject(5);
  ::InstanceObject(6, 5);
  ClearError();
  ::PositionObject(6, 10, 0, 0);
  // The instance has a placement of its own, so moving it leaves the source at 0.
  EXPECT_EQ(::ObjectPositionX(6), 10.0f);
  EXPECT_EQ(::ObjectPositionX(5), 0.0f);
  ::GlueObjectToLimb(6, 5, 0);  // needs the object's own limbs: silently nothing
  EXPECT_EQ(Error(), 0);
  // The refusal is silent, so the flag is checked as well to show that nothing was glued.
  EXPECT_EQ(o3::ObjectInSlot(6)->transform.glued, 0);
}

// An instance has no limbs of its own: its root is null and it points at the source, which counts
// it as a dependant. It does own its placement and one visibility byte for each of the source's
// limbs, all starting at 255.
TEST_F(Library, InstanceSharesItsSourcesMeshes) {
  MakeBoxObject(5, 3);
  ::OffsetLimb(5, 2, 0, 4, 0);
  ::InstanceObject(6, 5);
  o3::ObjectRecord* instance = o3::ObjectInSlot(6);
  EXPECT_EQ(instance->instanceSource, o3::ObjectInSlot(5));
  EXPECT_EQ(instance->rootFrame, nullptr);
  EXPECT_EQ(instance->LimbVisibility(), std::vector<uint8_t>(3, 255));
  EXPECT_EQ(o3::ObjectInSlot(5)->dependantCount, 1);
  EXPECT_EQ(instance->bounds.radius, o3::ObjectInSlot(5)->bounds.radius);
  // The source's limb, under the instance's own placement.
  ::PositionObject(6, 100, 0, 0);
  // The source's limb 2 lies 4 up and the instance stands at x = 100, so the limb is at (100, 4)
  // seen through the instance and stays at x = 0 in the source.
  EXPECT_NEAR(::LimbPositionX(6, 2), 100.0f, 1e-5f);
  EXPECT_NEAR(::LimbPositionY(6, 2), 4.0f, 1e-5f);
  EXPECT_NEAR(::LimbPositionX(5, 2), 0.0f, 1e-5f);
}

TEST_F(Library, InstanceOfAnInstanceDrawsTheFirstSource) {
  MakeBoxObject(5);
  ::InstanceObject(10, 5);
  ::InstanceObject(20, 10);
  // Object 20 is made from instance 10 but points straight at 5, which therefore counts two
  // dependants.
  EXPECT_EQ(o3::ObjectInSlot(20)->instanceSource, o3::ObjectInSlot(5));
  EXPECT_EQ(o3::ObjectInSlot(5)->dependantCount, 2);
  // The object in the middle is merely marked as having dependants; it does not take over the
  // source's role.
  EXPECT_EQ(o3::ObjectInSlot(10)->transform.hasDependants, 1);
  ::DeleteObject(10);
  // Because 20 does not hang on 10, deleting 10 leaves it alive and lowers the count of 5 by one.
  EXPECT_EQ(::ObjectExist(20), 1);
  EXPECT_EQ(o3::ObjectInSlot(5)->dependantCount, 1);
}

TEST_F(Library, DeletingASourceTakesItsDependantsButNotPlainClones) {
  MakeBoxObject(5);
  // The animation is needed for the shared clone: its track has to have something in the source to
  // point at.
  o3::ObjectInSlot(5)->animation = new o3::AnimationSetRecord;
  o3::ObjectInSlot(5)->animation->firstTrack = new o3::AnimationTrackRecord;
  ::InstanceObject(6, 5);
  ::CloneObjectEx(7, 5, 1);
  ::CloneObject(8, 5);
  // Instance 6 and clone 7 count, plain clone 8 does not.
  ASSERT_EQ(o3::ObjectInSlot(5)->dependantCount, 2);
  // The clone made with 1 as its last argument reads its track's matrices from the source. It
  // could not outlive the source, which is why deleting 5 takes 7 along.
  EXPECT_EQ(o3::ObjectInSlot(7)->animation->firstTrack->matrixSource, o3::ObjectInSlot(5)->animation->firstTrack);
  ::DeleteObject(5);
  EXPECT_EQ(::ObjectExist(5), 0);
  EXPECT_EQ(::ObjectExist(6), 0);
  EXPECT_EQ(::ObjectExist(7), 0);
  // The plain clone has its own data, so it stays.
  EXPECT_EQ(::ObjectExist(8), 1);
  EXPECT_EQ(o3::UsedObjects(), std::vector<int32_t>{8});
}

TEST_F(Library, ANewObjectOnAnInstanceFreesTheInstance) {
  MakeBoxObject(5);
  ::InstanceObject(6, 5);
  ASSERT_EQ(o3::ObjectInSlot(5)->dependantCount, 1);
  // An instance's slot counts as free, so this creation succeeds. It must release the old
  // instance, or 5 would go on counting a dependant that no longer exists.
  MakeBoxObject(6);
  EXPECT_EQ(o3::ObjectInSlot(5)->dependantCount, 0);
  EXPECT_FALSE(o3::ObjectInSlot(6)->IsInstance());
  // The instance itself as the number and the source: a fresh instance of the same object.
  ::InstanceObject(7, 5);
  ::InstanceObject(7, 7);
  // Here the slot being replaced is also the one the source is read from, so the link to 5 has to
  // survive the removal of the old instance. The count stays 1: one released, one added.
  EXPECT_EQ(o3::ObjectInSlot(7)->instanceSource, o3::ObjectInSlot(5));
  EXPECT_EQ(o3::ObjectInSlot(5)->dependantCount, 1);
}

TEST_F(Library, CloneStartsWhereItsSourceIsAndMovesAlone) {
  MakeBoxObject(5, 2);
  ::PositionObject(5, 1, 2, 3);
  ::YRotateObject(5, 45);
  ::ScaleObject(5, 200, 200, 200);
  ::CloneObject(9, 5);
  ASSERT_EQ(::ObjectExist(9), 1);
  EXPECT_EQ(::ObjectPositionX(9), 1.0f);
  EXPECT_EQ(::ObjectAngleY(9), 45.0f);
  EXPECT_EQ(o3::ObjectInSlot(9)->limbCount, 2);
  // The clone has a mesh record of its own with equal vertices, while an instance would use the
  // source's.
  EXPECT_NE(o3::ObjectInSlot(9)->meshes[0], o3::ObjectInSlot(5)->meshes[0]);
  EXPECT_EQ(o3::ObjectInSlot(9)->meshes[0]->vertices, o3::ObjectInSlot(5)->meshes[0]->vertices);
  // The source was scaled to 200 percent first, so this shows that the scaled radius is carried
  // over and not left at its unscaled value.
  EXPECT_EQ(o3::ObjectInSlot(9)->bounds.scaledRadius, o3::ObjectInSlot(5)->bounds.scaledRadius);
  ::PositionObject(9, 50, 0, 0);
  EXPECT_EQ(::ObjectPositionX(5), 1.0f);
  ::DeleteObject(9);
  // Deleting the clone must leave the source alone, since neither depends on the other.
  EXPECT_EQ(::ObjectExist(5), 1);
}

// Room for 30 values although 26 callbacks are added, so one call too many would be counted and
// not write past the end.
int g_calls[30];
int g_callCount = 0;
void Record(int32_t object, int32_t value) {
  (void)object;
  // The value is the callback's place in the order of adding, so the array shows the order of the
  // calls.
  g_calls[g_callCount++] = value;
}

TEST_F(Library, DeleteCallbacksRunInOrderUpToTwentyFive) {
  MakeBoxObject(5);
  g_callCount = 0;
  // Adds one more than an object keeps; the 26th, with value 25, is dropped.
  for (int32_t i = 0; i < 26; ++i) ::AddObjectDeleteCallback(5, &Record, i);
  ::DeleteObject(5);
  ASSERT_EQ(g_callCount, 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(g_calls[i], i);
}

TEST_F(Library, DeleteObjectsTakesARangeInOrder) {
  struct Case {
    int32_t first, last;
    std::vector<int32_t> left;
  };
  // A range that runs backwards, or one that starts at the invalid number 0, deletes nothing at
  // all. Both ends belong to the range: 3 to 5 takes 3 and 5 and leaves 9.
  const std::vector<Case> cases = {
      {5, 3, {3, 5, 9}}, {0, 9, {3, 5, 9}}, {3, 5, {9}}, {1, 22000000, {}},
  };
  for (const Case& c : cases) {
    for (int32_t n : {3, 5, 9}) {
      // Makes again just what the row before deleted, so every row starts with the same three
      // objects.
      if (!::ObjectExist(n)) MakeBoxObject(n);
    }
    ::DeleteObjects(c.first, c.last);
    std::vector<int32_t> left;
    for (int32_t n : {3, 5, 9}) {
      if (::ObjectExist(n)) left.push_back(n);
    }
    EXPECT_EQ(left, c.left) << c.first << " to " << c.last;
  }
}

TEST_F(Library, RefreshTearsDownAndSetsUpEmpty) {
  MakeBoxObject(5);
  ASSERT_TRUE(o3::StoreMesh(3, new o3::MeshRecord));
  engine::world::AddDynamicObjectToUniverse(o3::ObjectInSlot(5));
  // Phase 0 takes everything down: objects, stored meshes, the table's capacity and the world's
  // universe.
  o3::ObjectRefreshD3D(0);
  EXPECT_EQ(::ObjectExist(5), 0);
  EXPECT_EQ(o3::FindMesh(3), nullptr);
  EXPECT_EQ(o3::ObjectTableCapacity(), 0);
  EXPECT_EQ(engine::world::CurrentUniverse(), nullptr);
  // Phase 1 sets up an empty world again. Object 5 was tracked before, so an empty list shows that
  // nothing of the old universe was carried over.
  o3::ObjectRefreshD3D(1);
  ASSERT_NE(engine::world::CurrentUniverse(), nullptr);
  EXPECT_TRUE(engine::world::CurrentUniverse()->tracked.empty());
  EXPECT_TRUE(engine::world::CurrentUniverse()->hasRootNode);
  // The same number can be used at once, with no other call needed to start the module.
  MakeBoxObject(5);
  EXPECT_EQ(::ObjectExist(5), 1);
}

TEST_F(Library, DeletedMeshLeavesItsSlot) {
  ASSERT_TRUE(o3::StoreMesh(3, new o3::MeshRecord));
  // Number 3 gives a capacity of 8. The capacity is more than the number, so numbers up to 7 can
  // be empty without being out of range.
  EXPECT_EQ(o3::MeshTableCapacity(), 8);
  ::DeleteMesh(3);
  EXPECT_EQ(o3::FindMesh(3), nullptr);
  ::DeleteMesh(3);
  // The second delete finds an empty slot and records 7003, the code ConfirmMesh gives for an
  // empty mesh.
  EXPECT_EQ(Error(), 7003);
}

TEST_F(Library, TempFolderIsOursUnlessABaseFolderIsSet) {
  // With no base folder set the path is relative, and the call also creates the directory, as the
  // next line checks.
  EXPECT_EQ(o3::MakeTempFolder(), "cvndata\\");
  EXPECT_TRUE(platform::fs::IsDirectory("cvndata"));
  std::strcpy(core_->BaseFolder, "C:\\game");
  // The result ends in exactly one backslash, added when the base folder lacks it and left alone
  // when it is there.
  EXPECT_EQ(o3::MakeTempFolder(), "C:\\game\\");
  std::strcpy(core_->BaseFolder, "C:\\game\\");
  EXPECT_EQ(o3::MakeTempFolder(), "C:\\game\\");
  core_->BaseFolder[0] = '\0';
}

TEST_F(Library, PackNormalColour) {
  // A component n becomes n * 127 + 128, so 0 gives 0x80, 1 gives 0xFF and -1 gives 0x01. The
  // bytes from the top are the second argument, then x, y and z; (-1, 0, 0) with 0 is therefore 00
  // 01 80 80.
  EXPECT_EQ(o3::PackNormalColour(Vec3{0, 0, 1}, 1.0f), 0xFF8080FFu);
  EXPECT_EQ(o3::PackNormalColour(Vec3{-1, 0, 0}, 0.0f), 0x00018080u);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// Owns the device for the tests below; the link table's entry is a plain function and reaches it
// through this global.
std::unique_ptr<platform::Device> g_device;
platform::Device* TheDevice() { return g_device.get(); }

// With a (null) device open the set-up puts the fog and light 0 on it.
class WithDevice : public ObjectModule {
 protected:
  void SetUp() override {
    g_device = platform::CreateNullDevice(platform::PresentParams{});
    // Must come before the base SetUp, because the module already asks for the device while it
    // starts.
    links_.display.GetDirect3DDevice = &TheDevice;
    ObjectModule::SetUp();
  }
  void TearDown() override {
    // The module goes first, while its device still exists.
    ObjectModule::TearDown();
    g_device.reset();
  }
};

TEST_F(WithDevice, SetUpPutsFogAndLightZeroOnTheDevice) {
  // Phase 0 then phase 1, a full restart, so the states read below are those a refresh leaves
  // behind.
  for (int32_t phase : {0, 1}) o3::ObjectRefreshD3D(phase);
  float fogEnd;
  uint32_t bits = g_device->GetRenderState(platform::RenderState::FogEnd);
  // A render state is a 32-bit word that holds the float's bits, so it is copied bit by bit and
  // not converted.
  std::memcpy(&fogEnd, &bits, 4);
  EXPECT_EQ(fogEnd, 50000.0f);
  EXPECT_EQ(g_device->GetRenderState(platform::RenderState::FogEnable), 0u);
  platform::Light light;
  ASSERT_EQ(g_device->GetLight(0, light), platform::Result::Ok);
  EXPECT_EQ(light.type, platform::LightType::Directional);
  EXPECT_FLOAT_EQ(light.direction.y, -0.7f);
  EXPECT_TRUE(g_device->LightEnabled(0));
  EXPECT_TRUE(o3::StencilAvailable());
  EXPECT_TRUE(o3::ClipPlanesAvailable());
  EXPECT_EQ(o3::FormatBits(23), 16);
  EXPECT_EQ(o3::FormatBits(20), 24);
  EXPECT_EQ(o3::FormatBits(75), 0);
  // The camera frustum comes from the device's view and projection.
  EXPECT_TRUE(o3::UpdateCameraFrustum(0));
}

// A deferred update (a frame nobody looks at) notes the device's camera; every
// look at the planes sees that camera, and matrices set afterwards stand.
TEST_F(WithDevice, ADeferredFrustumIsTheNotedCamerasWhenFirstLookedAt) {
  namespace pm = platform::math;
  auto setDeviceCamera = [](float x) {
    platform::DeviceMatrix view{}, projection{};
    // The view matrix moves the world against the camera, so a camera at x is a translation by -x.
    const pm::Mat4 v = pm::MatrixTranslation(-x, 0, 0);
    // An angle of 1.5707964 is 90 degrees: at a distance of 50 the view reaches 50 to either side.
    // A camera at 0 then sees x = 0 but not x = 1000, and the other way round for a camera at
    // 1000.
    const pm::Mat4 p = pm::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f);
    std::memcpy(view.m, v.m, sizeof view.m);
    std::memcpy(projection.m, p.m, sizeof projection.m);
    g_device->SetTransform(platform::TransformState::View, view);
    g_device->SetTransform(platform::TransformState::Projection, projection);
  };
  // One way of asking about the planes. Each row repeats the whole sequence, because the first
  // look after a deferred update has to bring the planes up to date whichever function makes it.
  struct Look {
    const char* what;
    bool (*seen)(float x);  // whether a point straight ahead at x is inside
  } looks[] = {
      {"point", [](float x) { return o3::IsPointInFrustum(x, 0, 50); }},
      {"sphere", [](float x) { return o3::IsSphereInFrustum(x, 0, 50, 1); }},
      {"cube", [](float x) { return o3::IsCubeInFrustum(x, 0, 50, 1); }},
      {"box", [](float x) { return o3::IsBoxInFrustum(0, x, 0, 50, 1, 1, 1); }},
      {"sides", [](float x) { return o3::IsPointInFrustumSides(0, pm::Vec3{x, 0, 50}); }},
      {"sets", [](float x) { return o3::IsSphereInFrustumSets(0, x, 0, 50, 1); }},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    setDeviceCamera(0);
    // An ordinary update first, so the planes are those of camera 0. A look that ignored the
    // deferred update would then see 0 and fail below.
    ASSERT_TRUE(o3::UpdateCameraFrustum(0));
    setDeviceCamera(1000);
    ASSERT_TRUE(o3::UpdateCameraFrustum(0, true));
    setDeviceCamera(0);  // the device moves on; the noted camera stays
    EXPECT_TRUE(look.seen(1000));
    EXPECT_FALSE(look.seen(0));
    // Noted, then set by hand: the hand-set matrices stand.
    setDeviceCamera(1000);
    ASSERT_TRUE(o3::UpdateCameraFrustum(0, true));
    // An identity view puts this camera at 0. The update still waiting from the line above must be
    // dropped, or the next look would replace these planes with those of camera 1000.
    o3::SetCameraFrustum(pm::MatrixIdentity(), pm::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f), 0);
    EXPECT_TRUE(look.seen(0));
    EXPECT_FALSE(look.seen(1000));
  }
}

TEST_F(Library, WithoutADeviceTheDeviceQueriesAnswerNo) {
  // Library opens no device, so both questions are asked with none there and must answer no
  // without failing.
  EXPECT_FALSE(o3::StencilAvailable());
  EXPECT_FALSE(o3::ClipPlanesAvailable());
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST_F(Library, SharedAndObjectOwnedMeshesAreFreedOnce) {
  MakeBoxObject(5, 2);
  o3::ObjectRecord* r = o3::ObjectInSlot(5);
  // One mesh for each of the two limbs, before an extra one is put into the array by hand.
  ASSERT_EQ(r->meshes.size(), 2u);
  // A mesh the array holds and no limb does belongs to the object.
  r->meshes.push_back(new o3::MeshRecord);
  ::DeleteObject(5);  // the sanitizer tree reports a double free or a leak here
  EXPECT_EQ(::ObjectExist(5), 0);
}

TEST_F(Library, LimbTreeEditsKeepTheArraysInStep) {
  MakeBoxObject(5, 3);
  o3::ObjectRecord* r = o3::ObjectInSlot(5);
  // With a null parent the new limb still joins the object's tree, as the search from the root
  // finds it. It takes the next number, 3, after limbs 0 to 2.
  o3::FrameRecord* added = o3::AppendLimbMesh(r, nullptr, "extra");
  EXPECT_EQ(r->limbCount, 4);
  EXPECT_EQ(added->limbNumber, 3);
  EXPECT_EQ(o3::FindLimbByName("extra", r->rootFrame), added);
  EXPECT_EQ(o3::FindLimbByName("missing", r->rootFrame), nullptr);
  // Moving a limb changes the tree; the arrays are built again afterwards, before anything is
  // looked up by index.
  o3::ReparentLimb(r, added, r->limbs[1]);
  o3::BuildObjectArrays(r);
  EXPECT_EQ(r->limbs[3], added);  // depth first, after limb 1's first child
  o3::DeleteLimb(r, r->limbs[1]);  // takes limb 2 and the moved limb with it
  // Four limbs less limb 1 and the two below it leave the root. DeleteLimb brings the counts up to
  // date itself, with no BuildObjectArrays call after it.
  EXPECT_EQ(r->limbCount, 1);
  EXPECT_EQ(r->meshCount, 1);
  ::DeleteObject(5);
}

}  // namespace
}  // namespace objtest
