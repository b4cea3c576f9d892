/*
 * Gives render tests a base class that starts the engine modules on a chosen device, builds
 * objects from generated geometry, runs frames and maps the recorded draws back to object numbers.
 * A test first calls one of the start methods, which wraps the device in a recorder, ties the
 * modules together through the core data and the link table, and registers the passes. The Make
 * helpers then create objects, and RenderFrame drives the passes camera by camera. The modules
 * reach the device through a global pointer, so one fixture can be live at a time. TearDown undoes
 * the start while the device still exists.
 */
#pragma once
// The 3D object module with cameras, images, sprites and the static world on
// a device that records what the render queue sends it: the null device for
// the queue's logic, the real one (SDL offscreen) for pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/image/image.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/passes.h"
#include "engine/object3d/render_queue.h"
#include "engine/sprite/sprite.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/engine/object3d/recording_device.h"
#include "tests/support/offscreen_device.h"

namespace objtest {

namespace o3 = engine::object3d;
namespace cam = engine::camera;

// The link table takes a plain function pointer, which cannot carry a fixture, so the current
// recorder is kept here. Start sets it and TearDown clears it.
inline RecordingDevice* g_recorder = nullptr;
// Entered in the link table as GetDirect3DDevice.
inline platform::Device* CurrentDevice() { return g_recorder; }

// Position, normal and one texture-coordinate pair.
struct Vertex {
  // FillMesh copies these floats byte for byte into a mesh, so their order must match
  // kVertexFormat: 12 bytes of position, 12 of normal and 8 of texture coordinates, 32 in all.
  float x, y, z, nx, ny, nz, u, v;
};
// Change this together with Vertex: the format flags tell the device the layout, while the stride
// comes from sizeof(Vertex).
constexpr uint32_t kVertexFormat = platform::fvf::kXyz | platform::fvf::kNormal | platform::fvf::Tex(1);

// Constructing the fixture starts nothing. A derived class or the test body has to call StartNull
// or StartReal before it uses any other helper.
class RenderTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 128, kHeight = 96;

  // The order runs from the modules down to the device and then the window, because queue, core
  // data and link table still refer to things the device made.
  void TearDown() override {
    // When no start method got through, for example without a GL device, core_ can still be null
    // and the lines below would follow it.
    if (!started_) return;
    o3::Destructor();
    // The pooled buffers came from the device, so they are given back while the recorder is still
    // alive.
    o3::Queue().ReleaseAll();
    o3::Queue().Reset();
    // Tests change the mode on the shared queue, which outlives the fixture; 0, the order by
    // texture, is what the next test expects.
    o3::Queue().sortMode = 0;
    engine::world::Destructor();
    // Camera records outlive the module's teardown.
    for (int32_t c = 1; c < 10; ++c) {
      // Only numbers 1 to 9 are tried, so a test that makes a camera with a higher number has to
      // delete it itself.
      if (cam::CameraExist(c)) cam::DeleteCamera(c);
    }
    // Camera 0 is not in the loop above, so a flat colour that a test set on it is cleared by
    // hand.
    cam::GetCameraRecord(0)->flatColour = 0;
    cam::Destructor();
    engine::sprite::Destructor();
    engine::image::Destructor();
    engine::core::GetUpdateRegistry().Clear();
    // The table is a member of this fixture, and the core data outlives it, so the address must
    // not stay behind.
    core_->Links = nullptr;
    // These surfaces belong to the device that is about to go.
    core_->CurrentSurface = core_->BackBuffer = core_->DepthSurface = nullptr;
    core_->CurrentCamera = 0;
    core_->StencilMode = 0;
    core_->PassIndex = 0;
    // Cleared before the recorder is destroyed, so that CurrentDevice cannot hand out a dangling
    // pointer.
    g_recorder = nullptr;
    // The recorder owns the device, and the real device draws into the window, so the window goes
    // last.
    recorder_.reset();
    window_.reset();
  }

  // For tests that look at what is sent and in which order; no window is opened.
  void StartNull() { Start(testsupport::NullDevice(kWidth, kHeight)); }

  // False when this machine cannot open the GL device.
  bool StartReal() {
    // window_ is passed by reference so that the window stays with the fixture for as long as the
    // device needs it.
    std::unique_ptr<platform::Device> device = testsupport::RealDevice(kWidth, kHeight, window_);
    if (!device) return false;
    Start(std::move(device));
    return true;
  }

  // The core data and the link table are filled before any module is constructed, because the
  // modules find the device and each other through them. The method returns void since ASSERT_EQ
  // can only be used in such functions.
  void Start(std::unique_ptr<platform::Device> device) {
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    recorder_ = std::make_unique<RecordingDevice>(std::move(device));
    g_recorder = recorder_.get();
    core_ = engine::core::GetCoreData();
    links_ = engine::core::ModuleLinkTable{};
    core_->Links = &links_;
    // The modules ask the table for their device, so their calls go through the recorder before
    // they reach the device inside it.
    links_.display.GetDirect3DDevice = &CurrentDevice;
    core_->CurrentSurface = recorder_->GetBackBuffer();
    core_->BackBuffer = recorder_->GetBackBuffer();
    core_->DepthSurface = recorder_->GetDepthStencilSurface();
    core_->DisplayWidth = static_cast<int32_t>(kWidth);
    core_->DisplayHeight = static_cast<int32_t>(kHeight);
    core_->FogFlag = 0;
    // RenderFrame repeats the passes this many times for a camera; with 0 it would draw nothing.
    core_->PassCount = 1;
    core_->FramePolygonCount = core_->FrameDrawCount = 0;

    engine::image::FillEntries(links_);
    engine::sprite::FillEntries(links_);
    cam::FillEntries(links_);
    engine::world::FillEntries(links_);
    o3::FillEntries(links_);
    // The cameras find the image library through its entries.
    engine::image::FillEntries(links_);
    engine::sprite::FillEntries(links_);
    engine::image::Constructor();
    engine::image::LinkSprites();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    engine::sprite::Constructor();
    engine::sprite::SetErrorHandler(engine::core::ErrorState());
    engine::sprite::PassCoreData(core_);
    cam::SetErrorHandler(engine::core::ErrorState());
    ASSERT_EQ(cam::Constructor(), 1);
    cam::PassCoreData(core_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core_);
    engine::core::UpdateRegistry& registry = engine::core::GetUpdateRegistry();
    // Passes left from an earlier start would otherwise run a second time in each round.
    registry.Clear();
    // The pass entries are read out of the table, so o3::FillEntries must have run by now.
    registry.Register(links_.object3d.Pass1000, 1000);
    registry.Register(links_.object3d.Pass2000, 2000);
    registry.Register(links_.object3d.Pass8000, 8000);
    registry.Register(links_.object3d.Pass10000, 10000);
    registry.Register(links_.object3d.Pass11000, 11000);
    registry.Register(links_.object3d.Pass13000, 13000);
    // A code left by the start-up is dropped here, so that Error() in a test speaks of what came
    // after.
    engine::core::ErrorState()->code = 0;
    // From here on TearDown has something to undo.
    started_ = true;
    // Camera 0 at (0, 0, -10) looking at the origin, not moved by new objects;
    // a white light along +z; a dim grey ambient.
    cam::AutoCamOff();
    cam::PositionCamera(0, 0, 0, -10);
    cam::PointCamera(0, 0, 0, 0);
    SetLight(0, 0, 1);
    // 0x20 of 255 is about an eighth in each colour channel, so faces turned away from the light
    // still get a little.
    recorder_->SetRenderState(platform::RenderState::Ambient, 0xFF202020u);
  }

  // Sets slot 0 again instead of adding a light, so a test can call it to turn the light. The
  // vector is the way the light travels: (0, 0, 1) lights faces with the normal (0, 0, -1), those
  // towards camera 0.
  void SetLight(float x, float y, float z) {
    platform::Light light;
    light.type = platform::LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {x, y, z};
    recorder_->SetLight(0, light);
    recorder_->LightEnable(0, true);
  }

  // One frame as the core runs it: every camera, each pass of the registry.
  void RenderFrame() {
    // Drops the records of earlier frames and set-up calls, so that the lists afterwards hold this
    // frame alone.
    recorder_->Forget();
    recorder_->BeginScene();
    // Started from 0 for each frame, so that a test can compare the counts with the draws recorded
    // in the same frame.
    core_->FramePolygonCount = core_->FrameDrawCount = 0;
    cam::BeginCameraLoop(0);
    // The body runs before NextCamera is asked, since BeginCameraLoop has already chosen the first
    // camera; a result other than 0 ends the loop.
    do {
      if (cam::GetPassCamera() >= 0) {
        // The counter lives in the core data instead of a local, where the modules can see which
        // round is running.
        for (core_->PassIndex = 0; core_->PassIndex < core_->PassCount; ++core_->PassIndex) {
          engine::core::RunUpdateRegistry();
        }
      }
    } while (cam::NextCamera(1) == 0);
    cam::RestoreCameraTarget(1);
    recorder_->EndScene();
  }

  // Drops what drawn frames keep for the next (each limb's combined world
  // matrix and cull), so that the next frame works
  // every limb's matrix and cull out anew, as the first frame does.
  static void ForgetKeptLimbWork() {
    // The list can hold null entries, and so can an object's limbs. Both the mark on the object
    // and the result kept at each limb are cleared.
    for (o3::ObjectRecord* record : o3::UsedObjectRecords()) {
      if (!record) continue;
      record->keptPose = 0;
      for (o3::FrameRecord* limb : record->limbs)
        if (limb) limb->kept.reset();
    }
  }

  // An image of one colour, or of two colours in vertical halves.
  static void MakeImage(int32_t image, uint32_t left, uint32_t right = 0, uint32_t size = 8) {
    // 0 stands for "same as left", so a right half of transparent black cannot be asked for.
    if (right == 0) right = left;
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
      // With the default size of 8, columns 0 to 3 take the left colour and 4 to 7 the right one.
      for (uint32_t x = 0; x < size; ++x) pixels[y * size + x] = x < size / 2 ? left : right;
    }
    engine::image::SetImageData(image, static_cast<int32_t>(size), static_cast<int32_t>(size), 32,
                                reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  }

  // Fills a mesh with the vertices and indices and one modulating texture stage (image 0: none).
  static void FillMesh(o3::MeshRecord* mesh, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                       int32_t image) {
    mesh->vertexFormat = static_cast<int32_t>(kVertexFormat);
    mesh->vertexSize = sizeof(Vertex);
    // The copies below rely on arrays sized for these counts; a failed allocation fails the test
    // and leaves before them.
    ASSERT_TRUE(o3::AllocateMeshArrays(mesh, static_cast<int32_t>(vertices.size()),
                                       static_cast<int32_t>(indices.size())));
    std::memcpy(mesh->vertices.data(), vertices.data(), vertices.size() * sizeof(Vertex));
    // An empty vector may give a null pointer, which memcpy does not allow even for zero bytes.
    if (!indices.empty()) std::memcpy(mesh->indices.data(), indices.data(), indices.size() * 2);
    mesh->primitiveType = 4;
    mesh->drawVertexCount = static_cast<int32_t>(vertices.size());
    // Type 4 is a triangle list, three corners to a triangle: a cube's 36 indices give 12, and
    // 70000 vertices without indices give 23333, the remainder being dropped.
    mesh->drawPrimitiveCount = static_cast<int32_t>((indices.empty() ? vertices.size() : indices.size()) / 3);
    mesh->stages.clear();
    // The stage is there even without an image, because a mesh with no stages is not drawn.
    mesh->stages.emplace_back();
    o3::TextureStageRecord& stage = mesh->stages[0];
    stage.imageNumber = image;
    stage.texture = image > 0 ? engine::image::GetImageTexture(image) : nullptr;
    if (stage.texture) {
      // Direct3D's numbers: operation 4 multiplies its arguments, here the texture (2) by the
      // diffuse colour (0). Without a texture the stage keeps the record's defaults.
      stage.colourOperation = 4;
      stage.colourArgument1 = 2;
      stage.colourArgument2 = 0;
    }
    mesh->stageCount = 1;
  }

  // A cube of side 2 x half, faces wound clockwise seen from outside.
  static void CubeGeometry(float half, std::vector<Vertex>* vertices, std::vector<uint16_t>* indices) {
    // Each up vector must be at right angles to its normal, or the corners worked out below would
    // not form a square.
    struct Face { float n[3], up[3]; } faces[] = {
        {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, -1}},
    };
    for (const Face& f : faces) {
      // Right as seen from outside: up x (-normal).
      float r[3] = {-(f.up[1] * f.n[2] - f.up[2] * f.n[1]), -(f.up[2] * f.n[0] - f.up[0] * f.n[2]),
                    -(f.up[0] * f.n[1] - f.up[1] * f.n[0])};
      // Read before the face's corners are added, so it is the index of the first: 0, 4, 8 and so
      // on up to 20 when the list starts empty.
      auto base = static_cast<uint16_t>(vertices->size());
      // Steps along right and up, then u and v, going clockwise from the top left. For half 1 and
      // normal (0, 0, -1), right is (1, 0, 0), so the first corner is (-1, 1, -1) and the second
      // (1, 1, -1).
      const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
      for (const auto& c : corners) {
        Vertex v{};
        v.x = half * (f.n[0] + c[0] * r[0] + c[1] * f.up[0]);
        v.y = half * (f.n[1] + c[0] * r[1] + c[1] * f.up[1]);
        v.z = half * (f.n[2] + c[0] * r[2] + c[1] * f.up[2]);
        // Neighbouring faces need different normals at the same corner, so a cube takes 24
        // vertices instead of 8.
        v.nx = f.n[0];
        v.ny = f.n[1];
        v.nz = f.n[2];
        v.u = c[2];
        v.v = c[3];
        vertices->push_back(v);
      }
      // Two triangles that share the diagonal from corner 0 to corner 2, 36 indices for the whole
      // cube.
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices->push_back(static_cast<uint16_t>(base + i));
    }
  }

  // Makes rings + 1 rows from the +y pole down, each with segments + 1 vertices. The last vertex
  // of a row repeats the position of the first with u = 1 instead of 0, so the texture closes
  // without running backwards.
  static void SphereGeometry(float radius, int rings, int segments, std::vector<Vertex>* vertices,
                             std::vector<uint16_t>* indices) {
    for (int r = 0; r <= rings; ++r) {
      float phi = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
      for (int s = 0; s <= segments; ++s) {
        float theta = 2 * 3.14159265f * static_cast<float>(s) / static_cast<float>(segments);
        Vertex v{};
        v.nx = std::sin(phi) * std::cos(theta);
        v.ny = std::cos(phi);
        v.nz = std::sin(phi) * std::sin(theta);
        v.x = v.nx * radius;
        v.y = v.ny * radius;
        v.z = v.nz * radius;
        v.u = static_cast<float>(s) / static_cast<float>(segments);
        v.v = static_cast<float>(r) / static_cast<float>(rings);
        vertices->push_back(v);
      }
    }
    // A row is segments + 1 long: with 16 segments, at(1, 0) is 17. The result is 16 bits wide, so
    // the sphere must stay within 65536 vertices.
    auto at = [&](int r, int s) { return static_cast<uint16_t>(r * (segments + 1) + s); };
    auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
      const Vertex &p = (*vertices)[a], &q = (*vertices)[b], &w = (*vertices)[c];
      float e1[3] = {q.x - p.x, q.y - p.y, q.z - p.z}, e2[3] = {w.x - p.x, w.y - p.y, w.z - p.z};
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The sphere is centred on the origin, so the sum of the three corners points outward, and
      // the sign of its product with the normal tells which way the triangle is wound.
      float out = n[0] * (p.x + q.x + w.x) + n[1] * (p.y + q.y + w.y) + n[2] * (p.z + q.z + w.z);
      if (n[0] == 0 && n[1] == 0 && n[2] == 0) return;  // the poles' empty triangles
      // Clockwise seen from outside: the edge cross product points outward.
      if (out < 0) std::swap(b, c);
      indices->insert(indices->end(), {a, b, c});
    };
    for (int r = 0; r < rings; ++r) {
      for (int s = 0; s < segments; ++s) {
        // The corners can be given in either order here, since add turns a triangle round where
        // needed.
        add(at(r, s), at(r, s + 1), at(r + 1, s + 1));
        add(at(r, s), at(r + 1, s + 1), at(r + 1, s));
      }
    }
  }

  static void MakeMeshObject(int32_t object, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                             int32_t image, int32_t limbs = 1) {
    ASSERT_TRUE(o3::CreateObjectWithLimbs(object, "object", limbs));
    o3::ObjectRecord* record = o3::ObjectInSlot(object);
    // The new limbs form one chain, each the child of the one before, so following child alone
    // reaches them; each gets the same geometry.
    for (o3::FrameRecord* limb = record->rootFrame; limb; limb = limb->child) {
      FillMesh(limb->mesh, vertices, indices, image);
    }
    // Comes after the loop, so that the object is set up with its meshes already filled.
    ASSERT_TRUE(o3::SetupNewObject(object, -1.0f));
  }

  // Many tests count on the result having 24 vertices, 36 indices and 12 triangles for each limb.
  static void MakeCube(int32_t object, int32_t image, float half = 1.0f, int32_t limbs = 1) {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    CubeGeometry(half, &v, &i);
    MakeMeshObject(object, v, i, image, limbs);
  }

  static void MakeSphere(int32_t object, int32_t image, float radius) {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    SphereGeometry(radius, 12, 16, &v, &i);
    MakeMeshObject(object, v, i, image);
  }

  static o3::ObjectRecord* Object(int32_t n) { return o3::ObjectInSlot(n); }
  // Neither the slot nor the limb number is checked, so the object must exist and have that limb.
  static o3::MeshRecord* Mesh(int32_t n, int32_t limb = 0) { return o3::ObjectInSlot(n)->limbs[limb]->mesh; }
  // Null while the mesh has no place in a buffer: before its first frame, after a refused upload
  // or after its removal.
  static platform::VertexBuffer* StreamOf(int32_t n, int32_t limb = 0) {
    o3::BufferPlace* place = Mesh(n, limb)->bufferPlace;
    return place ? static_cast<platform::VertexBuffer*>(place->vertexBuffer) : nullptr;
  }
  // The objects drawn (by their first limb's place) in the order of the recorded draws.
  std::vector<int32_t> DrawOrder(const std::vector<int32_t>& objects) {
    std::vector<int32_t> order;
    for (const RecordingDevice::Draw& d : recorder_->draws) {
      for (int32_t n : objects) {
        const o3::BufferPlace* place = Mesh(n)->bufferPlace;
        if (!place || StreamOf(n) != d.stream) continue;
        // Meshes in one shared buffer have the same stream and differ only in where they start:
        // the first index for an indexed draw, the first vertex for others.
        auto start = static_cast<uint32_t>(d.indexed ? place->firstIndex : place->baseVertex + place->firstVertex);
        // Repeated draws of one object directly after each other count once.
        if (d.start == start && (order.empty() || order.back() != n)) order.push_back(n);
      }
    }
    return order;
  }

  std::vector<uint32_t> Pixels() { return recorder_->ReadPixels(recorder_->GetBackBuffer()); }
  static int32_t Error() { return engine::core::ErrorState()->code; }

  // Declared before the recorder, so it is destroyed after it even when TearDown returned early.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<RecordingDevice> recorder_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

}  // namespace objtest
