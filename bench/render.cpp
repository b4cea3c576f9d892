// Milliseconds per frame for a grid of textured, lit cubes at 800 x 600:
// through the engine (render queue, state cache, object passes) and through
// plain GL on the same context, each frame cleared once (the engine's by its
// camera's backdrop), with the draw calls, state changes and page
// faults of a frame as counters. Offscreen driver by default. A software
// rasterizer's frame memory faulted in anew each frame shows as thousands of
// faults a frame; a frame that reuses its memory has next to none.
// VALTORIA_BENCH_PICTURE names a file (binary PPM) for the engine's last
// frame measured.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/engine_scene.h"
#include "bench/frame_picture.h"
#include "engine/object3d/primitives.h"

namespace {

namespace o3 = engine::object3d;
namespace cam = engine::camera;

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kTexel = 0xFFC08040u;

benchscene::Scene& Get() { return benchscene::Get(kWidth, kHeight); }

// The process's minor page faults so far (every thread's).
int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Memory larger than the processor's caches, read and written a cache line
// at a time, 65 lines apart (no two in one page in a row): the stand-in for an
// engine's own work between two draws.
struct OtherMemory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t{64} << 20, 1);
  size_t at = 0;
  uint32_t sum = 0;
  void Touch(size_t count) {
    for (size_t b = 0; b < count; b += 64) {
      sum += bytes[at];
      bytes[at] = static_cast<uint8_t>(sum);
      at = (at + 4160) % bytes.size();
    }
  }
};

// The modules on the scene's device, with `count` cubes in a square grid
// facing the camera and one white directional light along +z, as the plain
// GL variant has.
void StartEngine(benchscene::Scene& s, int32_t count, bool pooled, bool harnessClear) {
  benchscene::StartModules(s, kWidth, kHeight);
  platform::Light light;
  light.type = platform::LightType::Directional;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {0, 0, 1};
  s.device->SetLight(0, light);
  s.device->LightEnable(0, true);
  int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  float spacing = 1.6f;
  float extent = static_cast<float>(side) * spacing;
  cam::PositionCamera(0, 0, 0, -extent * 0.9f);
  cam::PointCamera(0, 0, 0, 0);
  cam::SetCameraRange(0, 1, extent * 4);
  // The camera clears the frame, colour, depth and stencil at once, as a game's
  // camera with its backdrop on does. The way these rows were first measured
  // (harnessClear): the harness clears colour and depth, the camera nothing.
  if (!harnessClear) {
    cam::ColorBackdrop(0, 0xFF000000u);
    cam::BackdropOn(0);
  }
  std::vector<uint32_t> pixels(64, kTexel);
  engine::image::SetImageData(1, 8, 8, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  platform::Texture* texture = engine::image::GetImageTexture(1);
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = i + 1;
    o3::MakeObjectCube(n, 1.0f);
    o3::ObjectInSlot(n)->ownBuffers = pooled ? 0 : 1;
    for (o3::MeshRecord* mesh : o3::ObjectInSlot(n)->meshes) {
      mesh->stages.resize(1);
      mesh->stages[0].imageNumber = 1;
      mesh->stages[0].texture = texture;
      mesh->stages[0].colourOperation = 4;
      mesh->stages[0].colourArgument1 = 2;
      mesh->stages[0].colourArgument2 = 0;
      mesh->stageCount = 1;
    }
    o3::PositionObject(n, (static_cast<float>(i % side) - side * 0.5f) * spacing,
                       (static_cast<float>(i / side) - side * 0.5f) * spacing, 0);
    o3::YRotateObject(n, 30.0f);
  }
}

void StopEngine(benchscene::Scene& s) {
  s.device->LightEnable(0, false);
  benchscene::StopModules();
}

void BM_EngineCubes(benchmark::State& state) {
  benchscene::Scene& s = Get();
  if (!s.device) {
    state.SkipWithError("no GL device");
    return;
  }
  const bool harnessClear = state.range(2) != 0;
  StartEngine(s, static_cast<int32_t>(state.range(0)), state.range(1) != 0, harnessClear);
  engine::core::CoreData* core = engine::core::GetCoreData();
  platform::DeviceStats& stats = s.device->Stats();
  uint64_t stateCalls = 0, draws = 0, frames = 0, clears = 0;
  auto frame = [&] { benchscene::Frame(s, harnessClear); };
  frame();  // places the meshes
  const int64_t faults = PageFaults();
  for (auto _ : state) {
    const uint64_t before = stats.glStateCalls, clearsBefore = stats.clears;
    frame();
    glFinish();  // the device draws on this thread's context
    stateCalls += stats.glStateCalls - before;
    clears += stats.clears - clearsBefore;
    draws += static_cast<uint64_t>(core->FrameDrawCount);
    ++frames;
  }
  state.counters["draws/frame"] = static_cast<double>(draws) / static_cast<double>(frames);
  state.counters["states/frame"] = static_cast<double>(stateCalls) / static_cast<double>(frames);
  state.counters["clears/frame"] = static_cast<double>(clears) / static_cast<double>(frames);
  state.counters["faults/frame"] = static_cast<double>(PageFaults() - faults) / static_cast<double>(frames);
  // The last frame measured, for a look at what was drawn.
  benchpicture::WriteDeviceBackBuffer(std::getenv("VALTORIA_BENCH_PICTURE"), s.device.get(), kWidth, kHeight);
  StopEngine(s);
}
// Second argument 1: the cubes share pooled buffers instead of one buffer
// each. A cube's own buffers are small and not dynamic: the GL device keeps
// them side by side in shared GL buffers, so that their draws bind no buffer
// and set no arrays either (states/frame counts the matrix loads alone).
// Third argument 1: the frame cleared as these rows were first measured, by
// the harness (colour and depth); printed beside the rows cleared by the
// camera so that figures of both ways stay comparable. Either way a frame
// has one clear (the clears/frame counter) and shows the lit, textured cubes.
// The rows of the engine's and the plain GL cubes alike.
void CubeRows(benchmark::internal::Benchmark* b) {
  for (int64_t clear : {0, 1})
    for (int64_t pooled : {0, 1}) {
      if (clear == 1 && pooled == 1) continue;
      for (int64_t count : {1000, 10000}) b->Args({count, pooled, clear});
    }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_EngineCubes)->Apply(CubeRows);

// The same cubes in plain GL fixed function: one texture, one light, a
// matrix load and a draw per cube; range(1) 0: one buffer pair for all the
// cubes; 1: a buffer pair of each cube's own, bound with its pointers before
// its draw (the floor for the engine's cubes with their own buffers: what the
// driver itself spends on a switch of buffers). `touchBytes` of other memory
// are read and written between two draws, a cache line each 64 bytes, as an
// engine's own work between its draws does.
void PlainGlCubes(benchmark::State& state, size_t touchBytes) {
  benchscene::Scene& s = Get();
  if (!s.device) {
    state.SkipWithError("no GL device");
    return;
  }
  int32_t count = static_cast<int32_t>(state.range(0));
  // A unit cube: 24 vertices of position, normal and texture coordinates; 36 indices.
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  struct Face { float n[3], up[3]; } faces[] = {
      {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, -1}},
  };
  for (const Face& f : faces) {
    // Right as seen from outside: up x (-normal).
    float r[3] = {-(f.up[1] * f.n[2] - f.up[2] * f.n[1]), -(f.up[2] * f.n[0] - f.up[0] * f.n[2]),
                  -(f.up[0] * f.n[1] - f.up[1] * f.n[0])};
    auto base = static_cast<uint16_t>(vertices.size() / 8);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : corners) {
      for (int k = 0; k < 3; ++k) vertices.push_back(0.5f * (f.n[k] + c[0] * r[k] + c[1] * f.up[k]));
      vertices.insert(vertices.end(), {f.n[0], f.n[1], f.n[2], (c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    // Counter-clockwise in GL's right-handed view: the reverse of the engine's order.
    for (uint16_t i : {0, 2, 1, 0, 3, 2}) indices.push_back(static_cast<uint16_t>(base + i));
  }
  s.device->SetRenderState(platform::RenderState::ZEnable, 1u);  // the device's own set-up for its context
  const bool own = state.range(1) != 0;
  const GLbitfield clearBits = state.range(2) != 0 ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)
                                                   : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  std::vector<GLuint> buffers(own ? 2 * static_cast<size_t>(count) : 2);
  GLuint texture;
  glBindVertexArray(0);
  glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  for (size_t b = 0; b < buffers.size(); b += 2) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[b]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[b + 1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                 GL_STATIC_DRAW);
  }
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The device keeps a sampler object bound to each unit, whose filters win
  // over the texture's own: after the engine's cubes it asks for mipmaps this
  // texture does not have, and the unit would draw untextured. The texture's
  // own filters are used, the device's sampler bound again at the end.
  GLint deviceSampler = 0;
  glGetIntegerv(GL_SAMPLER_BINDING, &deviceSampler);
  glBindSampler(0, 0);
  std::vector<uint32_t> pixels(64, kTexel);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glUseProgram(0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 32, nullptr);
  glNormalPointer(GL_FLOAT, 32, reinterpret_cast<void*>(12));
  glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<void*>(24));
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat direction[4] = {0, 0, -1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  // The lighting the engine's cubes are drawn with, set here rather than
  // taken from whatever the device left in the context: the engine's default
  // material (white ambient and diffuse, no specular, no emission), no scene
  // ambient, a light without ambient or specular, the local viewer on and one
  // colour. No specular part is computed, as for the engine's cubes.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glViewport(0, 0, kWidth, kHeight);
  int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  float spacing = 1.6f, extent = static_cast<float>(side) * spacing;
  float aspect = static_cast<float>(kWidth) / kHeight, fy = 1.0f / std::tan(0.5f * 61.962135f * 0.017453292f);
  float zn = 1, zf = extent * 4;
  const GLfloat projection[16] = {fy / aspect, 0, 0, 0, 0, fy, 0, 0, 0, 0, (zf + zn) / (zn - zf), -1,
                                  0, 0, 2 * zf * zn / (zn - zf), 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  float c = std::cos(30.0f * 0.017453292f), sn = std::sin(30.0f * 0.017453292f);
  std::unique_ptr<OtherMemory> other(touchBytes ? new OtherMemory : nullptr);
  uint64_t frames = 0;
  const int64_t faults = PageFaults();
  for (auto _ : state) {
    // The clear the engine's camera makes: colour, depth and stencil (first
    // measured with colour and depth alone: range(2) 1).
    glClear(clearBits);
    for (int32_t i = 0; i < count; ++i) {
      float x = (static_cast<float>(i % side) - side * 0.5f) * spacing;
      float y = (static_cast<float>(i / side) - side * 0.5f) * spacing;
      const GLfloat model[16] = {c, 0, sn, 0, 0, 1, 0, 0, -sn, 0, c, 0, x, y, -extent * 0.9f, 1};
      if (other) other->Touch(touchBytes);
      glLoadMatrixf(model);
      if (own) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * static_cast<size_t>(i)]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * static_cast<size_t>(i) + 1]);
        glVertexPointer(3, GL_FLOAT, 32, nullptr);
        glNormalPointer(GL_FLOAT, 32, reinterpret_cast<void*>(12));
        glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<void*>(24));
      }
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
    ++frames;
  }
  state.counters["draws/frame"] = count;
  state.counters["states/frame"] = own ? 6 * count : count;  // a matrix load (and binds and pointers) per cube
  state.counters["faults/frame"] = static_cast<double>(PageFaults() - faults) / static_cast<double>(frames);
  if (other) benchmark::DoNotOptimize(other->sum);
  glBindSampler(0, static_cast<GLuint>(deviceSampler));
  glDeleteTextures(1, &texture);
  glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
void BM_PlainGlCubes(benchmark::State& state) { PlainGlCubes(state, 0); }
BENCHMARK(BM_PlainGlCubes)->Apply(CubeRows);

// The plain GL cubes of one buffer pair with 4 KiB of other memory touched
// between two draws: the same calls and the same state, but the driver's
// code and data pushed out of the caches between draws, as the engine's own
// work per object does. Beside BM_OtherMemoryAlone (the touches without the
// GL calls), what the driver's work per draw grows by.
void BM_PlainGlCubesTouching(benchmark::State& state) { PlainGlCubes(state, 4096); }
BENCHMARK(BM_PlainGlCubesTouching)->Args({1000, 0, 0})->Args({10000, 0, 0})->Unit(benchmark::kMillisecond);

void BM_OtherMemoryAlone(benchmark::State& state) {
  OtherMemory other;
  const int64_t count = state.range(0);
  for (auto _ : state)
    for (int64_t i = 0; i < count; ++i) other.Touch(4096);
  benchmark::DoNotOptimize(other.sum);
}
BENCHMARK(BM_OtherMemoryAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
