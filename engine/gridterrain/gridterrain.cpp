/*
 * Keeps numbered terrain grids and turns edits to them into a vertex mesh and a world matrix that
 * a render pass can draw. MakeMatrix builds a record with its point array and device buffers, and
 * later commands find it again by number through one shared store with a one-entry cache. Edits to
 * heights, normals and tiles touch the point array alone until UpdateMatrix, or another command
 * that uploads, copies them into the vertex buffer. Transform commands change position, angles or
 * scale and rebuild the world matrix at once. A command that fails its lookup raises a runtime
 * error and changes nothing.
 */
#include "engine/gridterrain/gridterrain.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/error.h"
#include "engine/gridterrain/gridterrain_internal.h"
#include "platform/random.h"
#include "platform/services.h"

namespace engine::gridterrain {

namespace pm = platform::math;

namespace detail {

// A function-local static, built on first use, so the core pointer, the error handler, the grid
// store and the lookup cache have one shared instance.
ModuleState& State() {
  static ModuleState state;
  return state;
}

// Prefers the core data handed over by PassCoreData and falls back to the global one. A missing
// link anywhere on the way gives null, so callers test the result before using it.
platform::Device* Device() {
  core::CoreData* core = State().core;
  if (!core) core = core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

namespace {
core::ModuleLinkTable* Links() {
  core::CoreData* core = State().core ? State().core : core::GetCoreData();
  return core ? core->Links : nullptr;
}
}  // namespace

// Image number 0 stands for no texture and gives null without asking the image module.
platform::Texture* ImageTexture(int32_t image) {
  core::ModuleLinkTable* links = Links();
  if (image == 0 || !links || !links->image.GetImageTexture) return nullptr;
  return links->image.GetImageTexture(image);
}

}  // namespace detail

namespace {

using detail::State;

// Grid and image numbers share this upper limit; both are checked through InRange, which also
// rejects 0 and negative numbers.
constexpr int32_t kMaxNumber = 22000000;
constexpr int32_t kErrorTransformRange = 7006;
constexpr int32_t kErrorTransformMissing = 7008;
constexpr int32_t kErrorExists = 7009;
constexpr int32_t kErrorRange = 7010;
constexpr int32_t kErrorSize = 7011;
constexpr int32_t kErrorTiles = 7012;
constexpr int32_t kErrorMissing = 7013;
constexpr int32_t kErrorBuild = 7015;
constexpr int32_t kErrorTileTexture = 7016;
constexpr int32_t kErrorOutside = 7017;
constexpr int32_t kErrorImageRange = 501;
constexpr int32_t kErrorImageMissing = 502;
constexpr int32_t kErrorVector = 7801;

constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.295776f;
// The largest mesh the device is asked for: its vertex buffer in bytes.
constexpr int64_t kMaxVertexBytes = int64_t{1} << 31;

bool InRange(int32_t number) { return number >= 1 && number <= kMaxNumber; }

// Repeated commands on one grid skip the store because the last hit is cached. A miss leaves the
// cache as it was, and no error is raised here; that is left to the two lookups below.
MatrixRecord* Find(int32_t number) {
  detail::ModuleState& s = State();
  if (s.found && s.found->number == number) return s.found;
  MatrixRecord* r = s.grids.Find(number);
  if (r) s.found = r;
  return r;
}

// The commands' lookup: 7010 outside the numbers, 7013 when missing.
MatrixRecord* Lookup(int32_t number) {
  if (!InRange(number)) {
    core::RaiseRunTimeError(kErrorRange);
    return nullptr;
  }
  MatrixRecord* r = Find(number);
  if (!r) core::RaiseRunTimeError(kErrorMissing);
  return r;
}

// The transform operations' lookup: 7006 and 7008.
MatrixRecord* LookupTransform(int32_t number) {
  if (!InRange(number)) {
    core::RaiseRunTimeError(kErrorTransformRange);
    return nullptr;
  }
  MatrixRecord* r = Find(number);
  if (!r) core::RaiseRunTimeError(kErrorTransformMissing);
  return r;
}

void Remove(int32_t number) {
  detail::ModuleState& s = State();
  // The cache has to be cleared before the record is destroyed, or the next Find with this number
  // would read a freed record.
  if (s.found && s.found->number == number) s.found = nullptr;
  s.grids.Remove(number);
}

void DeleteAll() {
  State().found = nullptr;
  State().grids.Clear();
}

// ---- Transform ----

pm::Mat4 AngleRotation(const pm::Vec3& angles) {
  return pm::MatrixMultiply(pm::MatrixMultiply(pm::MatrixRotationX(angles.x * kToRadians),
                                               pm::MatrixRotationY(angles.y * kToRadians)),
                            pm::MatrixRotationZ(angles.z * kToRadians));
}

pm::Mat4 Rotation(const MatrixRecord& r) {
  // In free flight the accumulated matrix is the source of truth and the angles are just a readout
  // of it; otherwise the angles are. The fixed pivot goes on the left, so it turns the mesh before
  // the current rotation does.
  pm::Mat4 rotation = r.freeFlight ? r.freeFlightMatrix : AngleRotation(r.angles);
  if (r.pivotFixed) rotation = pm::MatrixMultiply(r.pivotMatrix, rotation);
  return rotation;
}

// world = scale x rotation about x x about y x about z x translation.
void RebuildWorld(MatrixRecord& r) {
  r.rotationScale = pm::MatrixMultiply(pm::MatrixScaling(r.scale.x, r.scale.y, r.scale.z), Rotation(r));
  r.world = pm::MatrixMultiply(r.rotationScale, pm::MatrixTranslation(r.position.x, r.position.y, r.position.z));
}

// The angles (degrees) of a rotation built as about x, then y, then z.
pm::Vec3 AnglesOf(const pm::Mat4& m) {
  float sy = -m.m[0][2];
  // Rounding can push the element slightly past 1, for example to 1.0000001, and asin would then
  // return NaN.
  if (sy > 1.0f) sy = 1.0f;
  if (sy < -1.0f) sy = -1.0f;
  pm::Vec3 a{};
  a.y = std::asin(sy);
  // Away from the poles, x and z can be separated because their elements share the factor cos y.
  // Near y = 90 or -90 degrees that factor vanishes and x and z turn about the same axis, so z is
  // set to 0 and x takes the whole turn.
  if (std::fabs(sy) < 0.99999f) {
    a.x = std::atan2(m.m[1][2], m.m[2][2]);
    a.z = std::atan2(m.m[0][1], m.m[0][0]);
  } else {
    a.x = std::atan2(-m.m[2][1], m.m[1][1]);
    a.z = 0.0f;
  }
  return {a.x * kToDegrees, a.y * kToDegrees, a.z * kToDegrees};
}

// The record's own direction (0 forward, 1 right, 2 up) in the world.
pm::Vec3 Direction(const MatrixRecord& r, int axis) {
  const pm::Mat4 rotation = Rotation(r);
  // The rows of a rotation matrix are the local axes seen in the world: row 2 is z, row 0 is x and
  // row 1 is y. A new grid has an x angle of 90 degrees, so its forward row is (0, -1, 0) and its
  // up row is (0, 0, 1).
  const int row = axis == 0 ? 2 : axis == 1 ? 0 : 1;
  return {rotation.m[row][0], rotation.m[row][1], rotation.m[row][2]};
}

void FreeFlightTurn(MatrixRecord& r, const pm::Mat4& local) {
  // The first turn seeds the matrix from the current angles so that the grid doesn't jump; later
  // turns build on the matrix itself.
  if (!r.freeFlight) {
    r.freeFlightMatrix = AngleRotation(r.angles);
    r.freeFlight = 1;
  }
  // Multiplying on the left turns about the grid's own axes rather than the world's. The angles
  // are then read back, so that the angle getters and a later single-axis rotate start from the
  // current attitude.
  r.freeFlightMatrix = pm::MatrixMultiply(local, r.freeFlightMatrix);
  r.angles = AnglesOf(r.freeFlightMatrix);
  RebuildWorld(r);
}

// Setting angles ends free flight and drops its matrix. A fixed pivot stays in force, because
// Rotation still applies it.
void SetAngles(MatrixRecord& r, const pm::Vec3& angles) {
  r.freeFlight = 0;
  r.angles = angles;
  RebuildWorld(r);
}

void Move(int32_t number, int axis, float step) {
  MatrixRecord* r = LookupTransform(number);
  if (!r) return;
  pm::Vec3 d = Direction(*r, axis);
  // The direction comes from the unscaled rotation, so a step is measured in world units whatever
  // the grid's scale.
  r->position = {r->position.x + d.x * step, r->position.y + d.y * step, r->position.z + d.z * step};
  RebuildWorld(*r);
}

// ---- Mesh ----

size_t VertexIndex(const MatrixRecord& r, int32_t tx, int32_t tz, int32_t corner) {
  return (static_cast<size_t>(tz) * static_cast<size_t>(r.tilesX) + static_cast<size_t>(tx)) * 4 + corner;
}

// Writes two triangles per quad, (0, 1, 2) and (0, 2, 3), sharing the diagonal from corner 0 to
// corner 2. Indices are relative to firstVertex so that they fit 16 bits, and a draw of the buffer
// has to supply firstVertex as its base.
bool FillIndices(platform::IndexBuffer& buffer, int64_t firstQuad, int64_t quads, int64_t firstVertex) {
  void* data = nullptr;
  if (buffer.Lock(0, 0, &data, 0) != platform::Result::Ok || !data) return false;
  auto* out = static_cast<uint16_t*>(data);
  for (int64_t q = firstQuad; q < firstQuad + quads; ++q) {
    const auto b = static_cast<uint16_t>(q * 4 - firstVertex);
    const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                              b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(out, quad, sizeof quad);
    out += 6;
  }
  buffer.Unlock();
  return true;
}

std::unique_ptr<platform::IndexBuffer> MakeIndexBuffer(platform::Device& device, int64_t firstQuad, int64_t quads,
                                                       int64_t firstVertex) {
  // Six indices of two bytes for each quad. A failed creation or lock gives null, and the buffer
  // is released on the way out.
  auto buffer = device.CreateIndexBuffer(static_cast<uint32_t>(quads * 6 * 2), platform::usage::kWriteOnly,
                                         platform::Format::Index16, platform::Pool::Managed);
  if (!buffer || !FillIndices(*buffer, firstQuad, quads, firstVertex)) return nullptr;
  return buffer;
}

// Builds points, vertices and indices into r; false when any step fails
// (the record is then dropped whole by the caller).
bool BuildMesh(MatrixRecord& r, platform::Device& device) {
  const int64_t tiles = r.TileCount();
  // Dividing the limit rather than multiplying the tile count keeps the test free of overflow, and
  // it ensures that the byte size fits the uint32_t passed to the device.
  if (tiles > kMaxVertexBytes / (4 * static_cast<int64_t>(sizeof(MatrixVertex)))) return false;
  const int64_t vertexBytes = tiles * 4 * static_cast<int64_t>(sizeof(MatrixVertex));
  try {
    r.points.assign(static_cast<size_t>(r.pointsX) * static_cast<size_t>(r.pointsZ), MatrixPoint{});
    // The scratch copy used by Shift gets its full size here, so a lack of memory shows up while
    // the grid is being made rather than during a later shift.
    r.shiftCopy.assign(r.points.size(), MatrixPoint{});
  } catch (const std::bad_alloc&) {
    return false;
  }

  r.vertexBuffer = device.CreateVertexBuffer(static_cast<uint32_t>(vertexBytes),
                                             platform::usage::kDynamic | platform::usage::kWriteOnly,
                                             kMatrixVertexFormat, platform::Pool::Default);
  if (!r.vertexBuffer) return false;
  void* data = nullptr;
  if (r.vertexBuffer->Lock(0, 0, &data, 0) != platform::Result::Ok || !data) return false;
  auto* v = static_cast<MatrixVertex*>(data);
  const float dx = static_cast<float>(r.width) / static_cast<float>(r.tilesX);
  const float dz = static_cast<float>(r.depth) / static_cast<float>(r.tilesZ);
  for (int32_t tz = 0; tz < r.tilesZ; ++tz) {
    for (int32_t tx = 0; tx < r.tilesX; ++tx) {
      // The mesh is laid out flat in local x and y, with y carrying the grid's depth. Heights go
      // into local z, and the starting x angle of 90 degrees brings the surface level in the
      // world.
      const float x0 = static_cast<float>(tx) * dx, y0 = static_cast<float>(tz) * dz;
      // Corner order is near left, far left, far right, near right. VertexIndex, FillIndices and
      // WriteVertices all depend on it.
      const float corners[4][4] = {{x0, y0, 0, 1}, {x0, y0 + dz, 0, 0}, {x0 + dx, y0 + dz, 1, 0}, {x0 + dx, y0, 1, 1}};
      for (const auto& c : corners) *v++ = MatrixVertex{c[0], c[1], 0.0f, 0.0f, 0.0f, -1.0f, 0x80FFFFFFu, c[2], c[3]};
    }
  }
  r.vertexBuffer->Unlock();

  const int64_t indexCount = tiles * 6;
  // Small grids use a single index buffer: 10922 tiles need 65532 indices and still fit, while
  // 10923 need 65538 and are split into chunks.
  if (indexCount <= 65535) {
    r.indexBuffer = MakeIndexBuffer(device, 0, tiles, 0);
    return r.indexBuffer != nullptr;
  }
  const int64_t triangles = tiles * 2;
  const int64_t chunks = (triangles + kChunkTriangles - 1) / kChunkTriangles;
  try {
    r.indexChunks.reserve(static_cast<size_t>(chunks));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t k = 0; k < chunks; ++k) {
    // A chunk must hold whole quads and address at most 65536 vertices, so kChunkTriangles has to
    // be even and no more than 32768. With 1000 triangles a chunk, chunk 1 would start at quad 500
    // and count its indices from vertex 2000.
    const int64_t first = k * kChunkTriangles;
    const int64_t count = std::min<int64_t>(kChunkTriangles, triangles - first);
    auto chunk = MakeIndexBuffer(device, first / 2, count / 2, first / 2 * 4);
    if (!chunk) return false;
    r.indexChunks.push_back(std::move(chunk));
  }
  // Holds the index of the last chunk, not the number of chunks: three chunks store 2.
  r.indexChunkCount = static_cast<int32_t>(chunks - 1);
  return true;
}

// The texture cell of tile texture t: (uLow, vLow, uHigh, vHigh).
void Cell(const MatrixRecord& r, int32_t tile, float cell[4]) {
  const int32_t c = (tile - 1) % r.textureAcross;
  const int32_t row = (tile - 1) / r.textureAcross;
  const auto across = static_cast<float>(r.textureAcross), down = static_cast<float>(r.textureDown);
  cell[0] = static_cast<float>(c) / across;
  cell[1] = static_cast<float>(row) / down;
  cell[2] = static_cast<float>(c + 1) / across;
  cell[3] = static_cast<float>(row + 1) / down;
}

// Copies the point array into the mesh. Only z, the normal and the texture coordinates are
// written; x, y and the colour stay as BuildMesh left them. If the lock fails, the old mesh
// remains.
void WriteVertices(MatrixRecord& r) {
  if (!r.vertexBuffer) return;
  void* data = nullptr;
  if (r.vertexBuffer->Lock(0, 0, &data, 0) != platform::Result::Ok || !data) return;
  auto* v = static_cast<MatrixVertex*>(data);
  auto put = [&](int32_t tx, int32_t tz, int32_t corner, const MatrixPoint& p) {
    // Points on the border have fewer than four neighbouring tiles, and the missing ones are
    // dropped here.
    if (tx < 0 || tz < 0 || tx >= r.tilesX || tz >= r.tilesZ) return;
    MatrixVertex& out = v[VertexIndex(r, tx, tz, corner)];
    // Local z points down once the grid is turned level, so a height of 5 is stored as -5 and ends
    // up 5 units above the base.
    out.z = -p.height;
    out.nx = p.normal[0];
    out.ny = p.normal[1];
    out.nz = p.normal[2];
  };
  for (int32_t z = 0; z < r.pointsZ; ++z) {
    for (int32_t x = 0; x < r.pointsX; ++x) {
      const MatrixPoint& p = r.Point(x, z);
      // Tiles don't share vertices, so one point is written to as many as four: it is corner 0 of
      // its own tile, corner 3 of the tile to its left, corner 1 of the tile before it and corner
      // 2 of the one diagonally before.
      put(x, z, 0, p);
      put(x - 1, z, 3, p);
      put(x, z - 1, 1, p);
      put(x - 1, z - 1, 2, p);
    }
  }
  const float iu = r.tileInset[0], iv = r.tileInset[1];
  for (int32_t tz = 0; tz < r.tilesZ; ++tz) {
    for (int32_t tx = 0; tx < r.tilesX; ++tx) {
      float cell[4];
      Cell(r, r.Point(tx, tz).tile, cell);
      MatrixVertex* q = &v[VertexIndex(r, tx, tz, 0)];
      // The inset pulls the coordinates in from the cell's edges, which keeps filtering from
      // picking up the neighbouring tile. The near edge takes the high v, so the top of the image
      // lies at the far side of the tile.
      q[0].u = cell[0] + iu, q[0].v = cell[3] - iv;
      q[1].u = cell[0] + iu, q[1].v = cell[1] + iv;
      q[2].u = cell[2] - iu, q[2].v = cell[1] + iv;
      q[3].u = cell[2] - iu, q[3].v = cell[3] - iv;
    }
  }
  r.vertexBuffer->Unlock();
}

// Points outnumber tiles by one in each direction, so the upper bounds are inclusive: 4 tiles
// across have points 0 to 4.
bool PointInside(const MatrixRecord& r, int32_t x, int32_t z) {
  return x >= 0 && z >= 0 && x <= r.tilesX && z <= r.tilesZ;
}

// Multiplied in 64 bits, so the product can't overflow before it is compared with a tile number.
int64_t TileTextures(const MatrixRecord& r) { return static_cast<int64_t>(r.textureAcross) * r.textureDown; }

// The shifts: every point takes the heights and normals of (sourceX(x), sourceZ(z))
// from a copy; tiles (where a tile exists) take tile (tileX(x), tileZ(z)).
template <class PointSource, class TileSource>
void Shift(int32_t number, PointSource pointFrom, TileSource tileFrom) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  // Reading from a copy lets the loop overwrite points in place without picking up values that
  // were already shifted. The mesh is not touched; UpdateMatrix has to follow for the shift to
  // show.
  r->shiftCopy = r->points;
  auto copy = [&](int32_t x, int32_t z) -> const MatrixPoint& {
    return r->shiftCopy[static_cast<size_t>(z) * r->pointsX + x];
  };
  for (int32_t z = 0; z < r->pointsZ; ++z) {
    for (int32_t x = 0; x < r->pointsX; ++x) {
      int32_t sx = x, sz = z;
      pointFrom(*r, sx, sz);
      MatrixPoint& p = r->Point(x, z);
      const MatrixPoint& from = copy(sx, sz);
      p.height = from.height;
      std::memcpy(p.normal, from.normal, sizeof p.normal);
      // The last row and column of points start no tile, so their tile values are left alone.
      if (x < r->tilesX && z < r->tilesZ) {
        int32_t tx = x, tz = z;
        tileFrom(*r, tx, tz);
        p.tile = copy(tx, tz).tile;
      }
    }
  }
}

void SetDrawFlag(int32_t number, int32_t MatrixRecord::*field, int32_t value) {
  if (MatrixRecord* r = Lookup(number)) r->*field = value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module entries

int32_t Constructor() {
  // Gives the device its starting fog and light settings, and does so again when MatrixRefreshD3D
  // is called with mode 1. Without a device it does nothing and still returns 1.
  platform::Device* device = detail::Device();
  if (!device) return 1;
  device->SetRenderState(platform::RenderState::FogEnable, 0u);
  device->SetRenderState(platform::RenderState::FogColor, 0u);
  device->SetRenderState(platform::RenderState::FogVertexMode, platform::FogMode::Linear);
  // Render states take 32-bit integers, so the float distances are passed as their bit patterns.
  // Fog itself stays disabled here.
  device->SetRenderState(platform::RenderState::FogStart, platform::FloatBits(0.0f));
  device->SetRenderState(platform::RenderState::FogEnd, platform::FloatBits(50000.0f));
  platform::Light light;
  light.type = platform::LightType::Directional;
  light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.direction = {0.1f, -0.7f, 0.2f};
  light.range = 5000.0f;
  light.attenuation0 = 1.0f;
  device->SetLight(0, light);
  device->LightEnable(0, true);
  return 1;
}

void Destructor() { DeleteAll(); }
void SetErrorHandler(core::ErrorHandlerState* state) { State().error = state; }
void PassCoreData(core::CoreData* core) { State().core = core; }

void MatrixRefreshD3D(int32_t mode) {
  // Mode 0 drops all grids rather than only their buffers: the vertex buffers live in the default
  // pool, which Direct3D requires to be released before a device reset. The grids have to be made
  // again afterwards.
  if (mode == 0) {
    DeleteAll();
  } else if (mode == 1) {
    Constructor();
  }
}

namespace {
// The link table entries take no argument, so each pass number gets its own small wrapper.
void Pass0() { RenderGridTerrainPass(0); }
void Pass1() { RenderGridTerrainPass(1); }
}  // namespace

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.gridterrain;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &MatrixRefreshD3D;
  e.Pass7000 = &Pass0;
  e.Pass12000 = &Pass1;
}

// Bypasses the lookup cache and raises no error; a number out of range or not in use simply gives
// null.
MatrixRecord* FindMatrixRecord(int32_t number) { return InRange(number) ? State().grids.Find(number) : nullptr; }

// ---------------------------------------------------------------------------
// Grids

int32_t MatrixExists(int32_t number) {
  if (!InRange(number)) {
    core::RaiseRunTimeError(kErrorRange);
    return 0;
  }
  // A missing grid is an ordinary answer here and raises nothing, unlike in the other commands.
  return Find(number) ? 1 : 0;
}

void MakeMatrix(int32_t number, float width, float depth, int32_t tilesX, int32_t tilesZ) {
  if (!InRange(number)) return core::RaiseRunTimeError(kErrorRange);
  if (Find(number)) return core::RaiseRunTimeError(kErrorExists);
  // NaN fails both comparisons; a size beyond an int32 cannot be cut to one.
  constexpr float kIntLimit = 2147483648.0f;
  if (!(width > 0.0f) || !(depth > 0.0f) || !(width < kIntLimit) || !(depth < kIntLimit)) {
    return core::RaiseRunTimeError(kErrorSize);
  }
  if (tilesX <= 0 || tilesZ <= 0) return core::RaiseRunTimeError(kErrorTiles);

  auto record = std::make_unique<MatrixRecord>();
  MatrixRecord& r = *record;
  r.number = number;
  // Fractions are cut off, so 100.9 becomes 100. A width of 0.5 passes the size test above but
  // becomes 0, and is then refused as a build error.
  r.width = static_cast<int32_t>(width);
  r.depth = static_cast<int32_t>(depth);
  r.tilesX = tilesX;
  r.tilesZ = tilesZ;
  platform::Device* device = detail::Device();
  // Sizes are formed in 64 bits: a mesh beyond what the device can hold fails
  // here, before anything is allocated.
  if (r.width <= 0 || r.depth <= 0 || !device || r.TileCount() > kMaxVertexBytes / (4 * 36)) {
    return core::RaiseRunTimeError(kErrorBuild);
  }
  // This must come after the size test: adding 1 to the largest int32_t would overflow, and the
  // test has already refused such a tile count.
  r.pointsX = tilesX + 1;
  r.pointsZ = tilesZ + 1;
  if (!BuildMesh(r, *device)) return core::RaiseRunTimeError(kErrorBuild);
  r.device = device;
  // The record joins the store only once the mesh is complete, so a failed build leaves nothing
  // behind. Ownership moves to the store here, and later code works through the returned pointer.
  MatrixRecord* added = State().grids.Add(number, std::move(record));
  State().found = added;
  added->scale = {1.0f, 1.0f, 1.0f};
  RebuildWorld(*added);
  added->position = {0.0f, 0.0f, 0.0f};
  RebuildWorld(*added);
  // Turns the mesh from its local xy plane to lie level: local (x, y, -h) becomes world (x, h, y).
  added->angles = {90.0f, 0.0f, 0.0f};
  RebuildWorld(*added);

  core::CoreData* core = State().core ? State().core : core::GetCoreData();
  // The camera hook is optional. A grid of 1000 by 600 passes its centre (500, 0, 300) and 160, a
  // tenth of the summed sides.
  if (core && core->Links && core->Links->camera.AutoCameraFocusEntry) {
    const auto w = static_cast<float>(added->width), d = static_cast<float>(added->depth);
    core->Links->camera.AutoCameraFocusEntry(w / 2.0f, 0.0f, d / 2.0f, (w + d) / 10.0f);
  }
}

void DeleteMatrix(int32_t number) {
  if (Lookup(number)) Remove(number);
}

void PositionMatrix(int32_t number, float x, float y, float z) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  r->position = {x, y, z};
  RebuildWorld(*r);
  // The points are uploaded as well, so pending height or tile edits become visible with the move.
  WriteVertices(*r);
}

float MatrixPositionX(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r ? r->position.x : 0.0f;
}
float MatrixPositionY(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r ? r->position.y : 0.0f;
}
float MatrixPositionZ(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r ? r->position.z : 0.0f;
}

namespace {
// Uses only the core passed in by PassCoreData, without the global fallback. A true result
// therefore guarantees that State().core and its Links are set, and the callers below dereference
// them on that basis.
bool VectorThere(int32_t vector) {
  core::ModuleLinkTable* links = State().core ? State().core->Links : nullptr;
  if (!links || !links->vectors.VectorExists || !links->vectors.VectorExists(vector)) {
    core::RaiseRunTimeError(kErrorVector);
    return false;
  }
  return true;
}
}  // namespace

void PositionMatrixToVector3(int32_t number, int32_t vector) {
  MatrixRecord* r = Lookup(number);
  if (!r || !VectorThere(vector) || !State().core->Links->vectors.GetVector3) return;
  float v[3] = {};
  State().core->Links->vectors.GetVector3(v, vector);
  // Goes through PositionMatrix so that the rebuild and upload happen there; its second lookup is
  // answered from the cache.
  PositionMatrix(number, v[0], v[1], v[2]);
}

void SetVector3ToMatrixPosition(int32_t vector, int32_t number) {
  MatrixRecord* r = Lookup(number);
  if (!r || !VectorThere(vector) || !State().core->Links->vectors.SetVector3) return;
  State().core->Links->vectors.SetVector3(vector, r->position.x, r->position.y, r->position.z);
}

// ---------------------------------------------------------------------------
// Points and tiles

void SetMatrixHeight(int32_t number, int32_t x, int32_t z, float height) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  if (!PointInside(*r, x, z)) return core::RaiseRunTimeError(kErrorOutside);
  r->Point(x, z).height = height;
}

float GetMatrixHeight(int32_t number, int32_t x, int32_t z) {
  MatrixRecord* r = Lookup(number);
  if (!r) return 0.0f;
  if (!PointInside(*r, x, z)) {
    core::RaiseRunTimeError(kErrorOutside);
    return 0.0f;
  }
  return r->Point(x, z).height;
}

void SetMatrixNormal(int32_t number, int32_t x, int32_t z, float nx, float ny, float nz) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  if (!PointInside(*r, x, z)) return core::RaiseRunTimeError(kErrorOutside);
  MatrixPoint& p = r->Point(x, z);
  // Normals are given in world axes for a level grid and stored in the mesh's own axes. Straight
  // up, (0, 1, 0), is stored as (0, 0, -1), and the 90-degree x angle turns it back.
  p.normal[0] = nx;
  p.normal[1] = nz;
  p.normal[2] = -ny;
}

void SetMatrixTile(int32_t number, int32_t x, int32_t z, int32_t tile) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  // Tiles stop one short of the points, so the upper bounds are exclusive here.
  if (x < 0 || z < 0 || x >= r->tilesX || z >= r->tilesZ) return core::RaiseRunTimeError(kErrorOutside);
  if (tile < 1 || tile > TileTextures(*r)) return core::RaiseRunTimeError(kErrorTileTexture);
  r->Point(x, z).tile = tile;
}

void SetMatrixTileInset(int32_t number, float u, float v) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  r->tileInset[0] = u;
  r->tileInset[1] = v;
}

void FillMatrix(int32_t number, float height, int32_t tile) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  if (tile < 1 || tile > TileTextures(*r)) return core::RaiseRunTimeError(kErrorTileTexture);
  // Fills points and tile numbers alike, including the last row and column, where the tile value
  // is unused. UpdateMatrix brings the change to the mesh.
  for (MatrixPoint& p : r->points) p.height = height;
  for (MatrixPoint& p : r->points) p.tile = tile;
}

void RandomizeMatrix(int32_t number, int32_t maximum) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  platform::SeedRandom(platform::Milliseconds());
  for (MatrixPoint& p : r->points) {
    const int32_t value = platform::RandomValue();
    // The remainder stays below the maximum, so 100 itself is never reached for a maximum of 100.
    // Zero or a negative maximum flattens the grid and avoids dividing by zero.
    p.height = maximum > 0 ? static_cast<float>(value % maximum) : 0.0f;
  }
}

// Works in the grid's unscaled local units, measured from its corner; position, rotation and scale
// are not applied. It reads the point array, so edits count even before UpdateMatrix.
float GetGroundHeight(int32_t number, float x, float z) {
  MatrixRecord* r = Lookup(number);
  if (!r || !std::isfinite(x) || !std::isfinite(z)) return 0.0f;
  const float dx = static_cast<float>(r->width) / static_cast<float>(r->tilesX);
  const float dz = static_cast<float>(r->depth) / static_cast<float>(r->tilesZ);
  // Cut towards zero and keep within the grid, in double so that a far
  // coordinate clamps instead of overflowing the conversion.
  auto index = [](float value, float step, int32_t count) {
    const double cell = std::trunc(static_cast<double>(value) / static_cast<double>(step));
    if (!(cell > 0.0)) return 0;
    return cell >= count ? count : static_cast<int32_t>(cell);
  };
  const int32_t ix = index(x, dx, r->tilesX), iz = index(z, dz, r->tilesZ);
  // At the far edge the neighbour is clamped to the same point, so the height difference in that
  // direction is zero and no point outside the array is read.
  const int32_t fx = std::min(ix + 1, r->tilesX), fz = std::min(iz + 1, r->tilesZ);
  const float x0 = static_cast<float>(ix) * dx, z0 = static_cast<float>(iz) * dz;
  const float h00 = r->Point(ix, iz).height, h11 = r->Point(fx, fz).height;
  const float lx = (x - x0) / dx, lz = (z - z0) / dz;
  if (x - x0 > z - z0) {
    // Triangle (x0, z0), (x0 + dx, z0), (x0 + dx, z0 + dz).
    const float h10 = r->Point(fx, iz).height;
    // On 10 by 10 cells with h00 = 0, h10 = 4 and h11 = 6, a spot 7.5 along x and 2.5 along z
    // gives 0 + 4 * 0.75 + 2 * 0.25 = 3.5.
    return h00 + (h10 - h00) * lx + (h11 - h10) * lz;
  }
  // Triangle (x0, z0), (x0, z0 + dz), (x0 + dx, z0 + dz).
  const float h01 = r->Point(ix, fz).height;
  return h00 + (h01 - h00) * lz + (h11 - h01) * lx;
}

void UpdateMatrix(int32_t number) {
  if (MatrixRecord* r = Lookup(number)) WriteVertices(*r);
}

void ShiftMatrixRowsUp(int32_t number) {
  // With 4 tile rows there are 5 point rows. Row 0 takes row 3, and so does row 4, which keeps the
  // two outer edges equal after the wrap. One function serves points and tiles because pointsZ - 2
  // is also the last tile row.
  auto from = [](const MatrixRecord& r, int32_t&, int32_t& z) { z = z == 0 ? r.pointsZ - 2 : z - 1; };
  Shift(number, from, from);
}

void ShiftMatrixRowsDown(int32_t number) {
  Shift(
      number, [](const MatrixRecord& r, int32_t&, int32_t& z) { z = z == r.pointsZ - 1 ? 1 : z + 1; },
      [](const MatrixRecord& r, int32_t&, int32_t& z) { z = (z + 1) % r.tilesZ; });
}

void ShiftMatrixColumnsRight(int32_t number) {
  // Same wrap as ShiftMatrixRowsUp, applied to columns: both outer point columns take the one
  // before the last.
  auto from = [](const MatrixRecord& r, int32_t& x, int32_t&) { x = x == 0 ? r.pointsX - 2 : x - 1; };
  Shift(number, from, from);
}

void ShiftMatrixColumnsLeft(int32_t number) {
  Shift(
      number, [](const MatrixRecord& r, int32_t& x, int32_t&) { x = x == r.pointsX - 1 ? 1 : x + 1; },
      [](const MatrixRecord& r, int32_t& x, int32_t&) { x = (x + 1) % r.tilesX; });
}

// ---------------------------------------------------------------------------
// Texture

void SetMatrixTexture(int32_t number, int32_t image, int32_t across, int32_t down) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  if (!InRange(image)) return core::RaiseRunTimeError(kErrorImageRange);
  core::ModuleLinkTable* links = State().core ? State().core->Links : core::GetCoreData()->Links;
  if (!links || !links->image.GetImageTexture || !links->image.GetImageTexture(image)) {
    return core::RaiseRunTimeError(kErrorImageMissing);
  }
  if (across < 1 || down < 1) return;
  // MatrixTileCount returns the product as an int32_t, so larger splits are ignored, as are splits
  // below 1.
  if (static_cast<int64_t>(across) * down > std::numeric_limits<int32_t>::max()) return;

  if (links->image.GetImageWidth && links->image.GetImageHeight && links->image.ResizeImageTextureEntry) {
    const int32_t w = links->image.GetImageWidth(image), h = links->image.GetImageHeight(image);
    // Rounds a side up to the next power of two, so 300 becomes 512 and 256 stays. Sides above
    // 4096 are kept as they are. The image itself is resized, not a copy held by the grid.
    auto raise = [](int32_t size) {
      if (size > 4096) return size;
      int32_t p = 1;
      while (p < size) p <<= 1;
      return p;
    };
    if (w > 0 && h > 0 && (raise(w) != w || raise(h) != h)) {
      links->image.ResizeImageTextureEntry(image, raise(w), raise(h));
    }
  }
  r->textures[0] = image;
  r->textureAcross = across;
  r->textureDown = down;
  r->wireframe = 0;
  // Old tile numbers could exceed the new split, so all of them go back to 1. The split must
  // already be stored, because the upload below divides by it.
  for (MatrixPoint& p : r->points) p.tile = 1;
  WriteVertices(*r);
}

void SetMatrixTextureMode(int32_t number, int32_t mode, int32_t mipFilter) {
  MatrixRecord* r = Lookup(number);
  // A mode outside 0 to 2 is ignored without an error; valid modes are stored one higher, as 1 to
  // 3.
  if (!r || mode < 0 || mode > 2) return;
  r->addressMode = mode + 1;
  r->mipFilter = mipFilter;
}

int32_t MatrixHasTexture(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r && r->textures[0] != 0 ? 1 : 0;
}

int32_t MatrixTileCount(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r ? static_cast<int32_t>(TileTextures(*r)) : 0;
}

// ---------------------------------------------------------------------------
// Drawing settings

void SetMatrixRenderStates(int32_t number, int32_t wireframe, int32_t transparency, int32_t cull, int32_t filter,
                           int32_t lighting, int32_t fog, int32_t ambient) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  // Only the value 1 switches a flag on; 2 or -1 counts as off. The filter is the exception and is
  // stored as given.
  r->wireframe = wireframe == 1;
  r->transparency = transparency == 1;
  r->cull = cull == 1;
  r->filter = filter;
  r->lighting = lighting == 1;
  r->fog = fog == 1;
  r->ambient = ambient == 1;
}

void SetMatrixBlendMode(int32_t number, int32_t mode) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  r->blend = 1;
  r->blendMode = mode;
  // Blending also moves the grid to the late pass, and SetMatrixBlendOff takes it out again.
  // Either call overrides an earlier SetMatrixPriority, so a priority of one's own has to be set
  // afterwards.
  r->latePass = 1;
}

void SetMatrixPriority(int32_t number, int32_t late) { SetDrawFlag(number, &MatrixRecord::latePass, late == 1); }
void SetMatrixBlendOn(int32_t number) { SetMatrixBlendMode(number, 0); }

void SetMatrixBlendOff(int32_t number) {
  MatrixRecord* r = Lookup(number);
  if (!r) return;
  r->blend = 0;
  r->latePass = 0;
}

void SetMatrixWireframeOn(int32_t number) { SetDrawFlag(number, &MatrixRecord::wireframe, 1); }
void SetMatrixWireframeOff(int32_t number) { SetDrawFlag(number, &MatrixRecord::wireframe, 0); }

int32_t MatrixWireframe(int32_t number) {
  MatrixRecord* r = Lookup(number);
  return r ? r->wireframe : 0;
}

// ---------------------------------------------------------------------------
// Transform

float MatrixAngleX(int32_t number) {
  MatrixRecord* r = LookupTransform(number);
  return r ? r->angles.x : 0.0f;
}
float MatrixAngleY(int32_t number) {
  MatrixRecord* r = LookupTransform(number);
  return r ? r->angles.y : 0.0f;
}
float MatrixAngleZ(int32_t number) {
  MatrixRecord* r = LookupTransform(number);
  return r ? r->angles.z : 0.0f;
}

void XRotateMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) SetAngles(*r, {degrees, r->angles.y, r->angles.z});
}
void YRotateMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) SetAngles(*r, {r->angles.x, degrees, r->angles.z});
}
void ZRotateMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) SetAngles(*r, {r->angles.x, r->angles.y, degrees});
}
void RotateMatrix(int32_t number, float x, float y, float z) {
  if (MatrixRecord* r = LookupTransform(number)) SetAngles(*r, {x, y, z});
}

void ScaleMatrix(int32_t number, float x, float y, float z) {
  MatrixRecord* r = LookupTransform(number);
  if (!r) return;
  // Scale is given in percent: 100 keeps the size and 250 becomes a factor of 2.5.
  r->scale = {x / 100.0f, y / 100.0f, z / 100.0f};
  RebuildWorld(*r);
}

void PointMatrix(int32_t number, float x, float y, float z) {
  MatrixRecord* r = LookupTransform(number);
  if (!r) return;
  const float dx = x - r->position.x, dy = y - r->position.y, dz = z - r->position.z;
  // A target at the grid's own position has no direction, so the angles stay as they are.
  if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return;
  const float yaw = std::atan2(dx, dz) * kToDegrees;
  // A positive x angle tips the forward axis down, hence the minus sign: a target 10 up and 10
  // ahead gives a pitch of -45 degrees. This aims local z at the target and replaces the 90-degree
  // starting angle.
  const float pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * kToDegrees;
  SetAngles(*r, {pitch, yaw, 0.0f});
}

void MoveMatrix(int32_t number, float step) { Move(number, 0, step); }
void MoveMatrixRight(int32_t number, float step) { Move(number, 1, step); }
void MoveMatrixUp(int32_t number, float step) { Move(number, 2, step); }

void TurnMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) FreeFlightTurn(*r, pm::MatrixRotationY(degrees * kToRadians));
}
void PitchMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) FreeFlightTurn(*r, pm::MatrixRotationX(degrees * kToRadians));
}
void RollMatrix(int32_t number, float degrees) {
  if (MatrixRecord* r = LookupTransform(number)) FreeFlightTurn(*r, pm::MatrixRotationZ(degrees * kToRadians));
}

void FixMatrixPivot(int32_t number) {
  MatrixRecord* r = LookupTransform(number);
  if (!r) return;
  // The combined rotation must be read before free flight and the angles are cleared. It includes
  // any earlier pivot, so repeated calls add up. The grid looks the same afterwards, but its
  // angles now count from zero at this attitude.
  r->pivotMatrix = Rotation(*r);
  r->pivotFixed = 1;
  r->freeFlight = 0;
  r->angles = {0.0f, 0.0f, 0.0f};
  RebuildWorld(*r);
}

}  // namespace engine::gridterrain
