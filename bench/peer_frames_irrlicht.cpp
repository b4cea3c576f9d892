// Irrlicht's side of the frame benchmark (bench/peer_frames.cpp): its OpenGL
// driver on the X display (Xvfb with Mesa's llvmpipe, as ours runs on
// llvmpipe), drawing the same scenes: textured lit cubes under one point
// light, animated MD2 models, clones of an MD2 node, and a heightmap terrain. Irrlicht 1.8's
// headers predate C++20: this file builds as C++17 and shares only plain
// values with the rest of the benchmark.
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <irrlicht.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace irrframes {
namespace {

using namespace irr;

IrrlichtDevice* g_device = nullptr;
u32 g_time = 0;

void UseContext() {
  const video::SExposedVideoData& d = g_device->getVideoDriver()->getExposedVideoData();
  glXMakeCurrent(static_cast<Display*>(d.OpenGLLinux.X11Display), static_cast<GLXDrawable>(d.OpenGLLinux.X11Window),
                 static_cast<GLXContext>(d.OpenGLLinux.X11Context));
}

void PlaceCamera(float z, float farPlane) {
  scene::ISceneManager* smgr = g_device->getSceneManager();
  scene::ICameraSceneNode* camera = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, z), core::vector3df(0, 0, 0));
  camera->setFOV(61.962135f * 0.017453292f);
  camera->setNearValue(1);
  camera->setFarValue(farPlane);
}

}  // namespace

// False when there is no X display or no GL device on it. The device is made
// once; the caller hands the thread's context over before (our own must not
// be current, or the X server's GL refuses to make this one current).
bool Open(uint32_t width, uint32_t height) {
  if (g_device) return true;
  if (!std::getenv("DISPLAY")) return false;
  SIrrlichtCreationParameters p;
  p.DriverType = video::EDT_OPENGL;
  p.WindowSize = core::dimension2d<u32>(width, height);
  p.Bits = 32;
  p.Vsync = false;
  p.LoggingLevel = ELL_NONE;
  g_device = createDeviceEx(p);
  return g_device != nullptr;
}

void MakeCurrent() {
  if (g_device) UseContext();
}

void Release() {
  if (!g_device) return;
  const video::SExposedVideoData& d = g_device->getVideoDriver()->getExposedVideoData();
  glXMakeContextCurrent(static_cast<Display*>(d.OpenGLLinux.X11Display), None, None, nullptr);
}

void DropClones();

scene::ITerrainSceneNode* g_terrain = nullptr;

void ClearScene() {
  if (!g_device) return;
  g_terrain = nullptr;
  DropClones();
  g_device->getSceneManager()->clear();
  g_device->getSceneManager()->getMeshCache()->clear();
  g_device->getVideoDriver()->removeAllTextures();
}

// `count` cubes of side 1 in a square grid `spacing` apart, turned 30 degrees
// about y, an 8 x 8 texture of one colour, lit by one white point light in
// front of them (range beyond the grid); the camera as in the engine's scene.
void LitCubes(int32_t count, uint32_t texel) {
  ClearScene();
  scene::ISceneManager* smgr = g_device->getSceneManager();
  video::IVideoDriver* driver = g_device->getVideoDriver();
  std::vector<u32> pixels(64, texel);
  video::IImage* image =
      driver->createImageFromData(video::ECF_A8R8G8B8, core::dimension2d<u32>(8, 8), pixels.data(), false, false);
  video::ITexture* texture = driver->addTexture("cubes", image);
  image->drop();
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  const float spacing = 1.6f, extent = static_cast<float>(side) * spacing;
  for (int32_t i = 0; i < count; ++i) {
    const float x = (static_cast<float>(i % side) - side * 0.5f) * spacing;
    const float y = (static_cast<float>(i / side) - side * 0.5f) * spacing;
    scene::IMeshSceneNode* cube =
        smgr->addCubeSceneNode(1.0f, nullptr, -1, core::vector3df(x, y, 0), core::vector3df(0, 30, 0));
    cube->setMaterialTexture(0, texture);
    cube->setMaterialFlag(video::EMF_LIGHTING, true);
  }
  smgr->addLightSceneNode(nullptr, core::vector3df(0, 0, -extent * 0.5f), video::SColorf(1, 1, 1), extent * 4);
  smgr->setAmbientLight(video::SColorf(0.2f, 0.2f, 0.2f));
  PlaceCamera(-extent * 0.9f, extent * 4);
}

// `count` nodes of the MD2 model in a square grid, every one looping through
// all its frames, lit by one directional light.
bool AnimatedModels(const uint8_t* md2, size_t size, int32_t count, float spacing) {
  ClearScene();
  scene::ISceneManager* smgr = g_device->getSceneManager();
  io::IReadFile* in = g_device->getFileSystem()->createMemoryReadFile(const_cast<uint8_t*>(md2),
                                                                       static_cast<s32>(size), "model.md2", false);
  scene::IAnimatedMesh* mesh = smgr->getMesh(in);
  in->drop();
  if (!mesh) return false;
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  const float extent = static_cast<float>(side) * spacing;
  for (int32_t i = 0; i < count; ++i) {
    const float x = (static_cast<float>(i % side) - side * 0.5f) * spacing;
    const float y = (static_cast<float>(i / side) - side * 0.5f) * spacing;
    scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh, nullptr, -1, core::vector3df(x, y, 0));
    node->setFrameLoop(0, static_cast<s32>(mesh->getFrameCount()) - 1);
    node->setAnimationSpeed(25);
    node->setCurrentFrame(static_cast<f32>(i % 7));
    node->setMaterialFlag(video::EMF_LIGHTING, true);
  }
  scene::ILightSceneNode* sun = smgr->addLightSceneNode();
  video::SLight light = sun->getLightData();
  light.Type = video::ELT_DIRECTIONAL;
  sun->setLightData(light);
  sun->setRotation(core::vector3df(0, 0, 0));
  PlaceCamera(-extent * 0.9f, extent * 4);
  return true;
}

// One frame `stepMs` after the last: the scene drawn and waited for (no
// swap: ours draws into its own target without presenting either).
void Frame(uint32_t stepMs) {
  g_time += stepMs;
  g_device->getTimer()->setTime(g_time);
  video::IVideoDriver* driver = g_device->getVideoDriver();
  driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
  g_device->getSceneManager()->drawAll();
  glFinish();
}

// The MD2 model loaded into a node whose clones CloneNodes makes.
scene::IAnimatedMeshSceneNode* g_cloneSource = nullptr;
std::vector<scene::ISceneNode*> g_clones;

bool LoadCloneSource(const uint8_t* md2, size_t size) {
  ClearScene();
  scene::ISceneManager* smgr = g_device->getSceneManager();
  io::IReadFile* in = g_device->getFileSystem()->createMemoryReadFile(const_cast<uint8_t*>(md2),
                                                                       static_cast<s32>(size), "clone.md2", false);
  scene::IAnimatedMesh* mesh = smgr->getMesh(in);
  in->drop();
  if (!mesh) return false;
  g_cloneSource = smgr->addAnimatedMeshSceneNode(mesh);
  return true;
}

void CloneNodes(int32_t count) {
  for (int32_t i = 0; i < count; ++i) g_clones.push_back(g_cloneSource->clone());
}

void DropClones() {
  for (scene::ISceneNode* node : g_clones) node->remove();
  g_clones.clear();
}

// The terrain node on the picture at `picture` with cells of `cell` x `cell`
// and `heightStep` per height step, patches of 17 vertices and its own
// detail reduction (none with `fullDetail`), unlit; the camera at `eye`
// looking at `at`.
bool Terrain(const char* picture, const float (&eye)[3], const float (&at)[3], float nearPlane, float farPlane,
             float cell, float heightStep, bool fullDetail) {
  ClearScene();
  scene::ISceneManager* smgr = g_device->getSceneManager();
  scene::ITerrainSceneNode* node = smgr->addTerrainSceneNode(
      picture, nullptr, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(cell, heightStep, cell),
      video::SColor(255, 255, 255, 255), 5, scene::ETPS_17, 1);
  if (!node) return false;
  node->setMaterialFlag(video::EMF_LIGHTING, false);
  g_terrain = node;
  // Every level's distance beyond the far plane: each patch drawn in full.
  if (fullDetail)
    for (s32 level = 0; level < 5; ++level) node->overrideLODDistance(level, 1.0e7);
  scene::ICameraSceneNode* camera =
      smgr->addCameraSceneNode(nullptr, core::vector3df(eye[0], eye[1], eye[2]), core::vector3df(at[0], at[1], at[2]));
  camera->setFOV(61.962135f * 0.017453292f);
  camera->setNearValue(nearPlane);
  camera->setFarValue(farPlane);
  return true;
}

// The triangles of the terrain's last frame: the indices of the detail it
// chose for the camera (the driver's own count is an average over seconds).
uint32_t TerrainTriangles() { return g_terrain ? g_terrain->getIndexCount() / 3 : 0; }

}  // namespace irrframes
