// Irrlicht's map loader, for bench/bsp_map.cpp (on its null driver) and
// bench/bsp_world.cpp (on its GL driver, which needs an X display: the frame
// and the load of the same map beside ours). Irrlicht 1.8's headers build only
// as C++17: this file shares nothing with the benchmarks but these functions.
#include <irrlicht.h>

void* IrrlichtOpen(const char* archive) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  device->getLogger()->setLogLevel(irr::ELL_NONE);
  device->getFileSystem()->addFileArchive(archive);
  return device;
}

bool IrrlichtLoadMesh(void* handle, const char* member) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::scene::ISceneManager* scene = device->getSceneManager();
  irr::scene::IAnimatedMesh* mesh = scene->getMesh(member);
  if (!mesh) return false;
  scene->getMeshCache()->removeMesh(mesh);
  return true;
}

void IrrlichtClose(void* handle) { static_cast<irr::IrrlichtDevice*>(handle)->drop(); }

// ---- The GL driver: a window of the frame's size on the X display ----

void* IrrlichtOpenGL(int width, int height) {
  irr::SIrrlichtCreationParameters params;
  params.DriverType = irr::video::EDT_OPENGL;
  params.WindowSize = irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(width), static_cast<irr::u32>(height));
  params.Bits = 32;
  params.ZBufferBits = 24;
  params.Vsync = false;
  params.LoggingLevel = irr::ELL_NONE;
  return irr::createDeviceEx(params);
}

// Loads the map as Irrlicht's own map viewer does: the geometry in an octree
// node, every shaded surface in a node of its shader; the camera at the eye
// (the map's axes with the second and third exchanged, as ours, unscaled),
// looking at the target. The number of scene nodes made, or -1.
int IrrlichtLoadMap(void* handle, const char* archive, const char* member, const float eye[3], const float target[3],
                    float fovY, float nearPlane, float farPlane) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::scene::ISceneManager* scene = device->getSceneManager();
  if (!device->getFileSystem()->addFileArchive(archive)) return -1;
  auto* level = static_cast<irr::scene::IQ3LevelMesh*>(scene->getMesh(member));
  if (!level) return -1;
  int nodes = 0;
  if (scene->addOctreeSceneNode(level->getMesh(irr::scene::quake3::E_Q3_MESH_GEOMETRY), nullptr, -1, 4096)) ++nodes;
  const irr::scene::IMesh* items = level->getMesh(irr::scene::quake3::E_Q3_MESH_ITEMS);
  for (irr::u32 i = 0; items && i < items->getMeshBufferCount(); ++i) {
    const irr::scene::IMeshBuffer* buffer = items->getMeshBuffer(i);
    const irr::scene::quake3::IShader* shader =
        level->getShader(static_cast<irr::u32>(buffer->getMaterial().MaterialTypeParam2));
    if (shader && scene->addQuake3SceneNode(buffer, shader)) ++nodes;
  }
  irr::scene::ICameraSceneNode* camera = scene->addCameraSceneNode(
      nullptr, irr::core::vector3df(eye[0], eye[1], eye[2]), irr::core::vector3df(target[0], target[1], target[2]));
  const irr::core::dimension2d<irr::u32> size = device->getVideoDriver()->getScreenSize();
  camera->setFOV(fovY);
  camera->setAspectRatio(static_cast<irr::f32>(size.Width) / static_cast<irr::f32>(size.Height));
  camera->setNearValue(nearPlane);
  camera->setFarValue(farPlane);
  return nodes;
}

// Every material of the frames to come filtered trilinear (the world's own
// sampler states) or as Irrlicht's materials are by default (bilinear).
void IrrlichtTrilinear(void* handle, bool on) {
  irr::video::SOverrideMaterial& o = static_cast<irr::IrrlichtDevice*>(handle)->getVideoDriver()->getOverrideMaterial();
  o.EnableFlags = on ? (irr::video::EMF_TRILINEAR_FILTER | irr::video::EMF_BILINEAR_FILTER) : 0;
  o.EnablePasses = on ? 0xFFFF : 0;
  o.Material.setFlag(irr::video::EMF_TRILINEAR_FILTER, on);
  o.Material.setFlag(irr::video::EMF_BILINEAR_FILTER, !on);
}

// One frame: clear, draw the scene, present.
void IrrlichtFrame(void* handle) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  device->run();
  driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
  device->getSceneManager()->drawAll();
  driver->endScene();
}

// The triangles the last frame drew.
unsigned IrrlichtTriangles(void* handle) {
  return static_cast<irr::IrrlichtDevice*>(handle)->getVideoDriver()->getPrimitiveCountDrawn();
}

// Everything the load made: scene nodes, the mesh, its textures and the archive.
void IrrlichtUnloadMap(void* handle) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::scene::ISceneManager* scene = device->getSceneManager();
  scene->clear();
  scene->getMeshCache()->clear();
  device->getVideoDriver()->removeAllTextures();
  irr::io::IFileSystem* files = device->getFileSystem();
  while (files->getFileArchiveCount()) files->removeFileArchive(files->getFileArchiveCount() - 1);
}
