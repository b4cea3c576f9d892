// Irrlicht's map loader on its null driver, for bench/bsp_map.cpp.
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
