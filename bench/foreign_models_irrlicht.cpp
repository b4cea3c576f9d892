// Irrlicht's 3DS, MD2 and MD3 loaders on its null driver, for the foreign
// model benchmark (built as C++17).
#include <irrlicht.h>

#include <cstddef>
#include <cstdint>

void* IrrlichtForeignOpen() { return irr::createDevice(irr::video::EDT_NULL); }

// The same device without its log: its notes on what it skips in a file and
// on each mesh it loaded would bury the rows of files other tools wrote (the
// foreign model rows keep the log, as they were measured before).
void* IrrlichtForeignOpenQuiet() {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  if (device) device->getLogger()->setLogLevel(irr::ELL_NONE);
  return device;
}

bool IrrlichtForeignLoad(void* handle, const uint8_t* data, size_t size, const char* name) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::io::IReadFile* in = device->getFileSystem()->createMemoryReadFile(
      const_cast<uint8_t*>(data), static_cast<irr::s32>(size), name, false);
  irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(in);
  in->drop();
  if (!mesh) return false;
  device->getSceneManager()->getMeshCache()->removeMesh(mesh);
  return true;
}

void IrrlichtForeignClose(void* handle) { static_cast<irr::IrrlichtDevice*>(handle)->drop(); }

bool IrrlichtForeignLoadFile(void* handle, const char* path) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(path);
  if (!mesh) return false;
  device->getSceneManager()->getMeshCache()->removeMesh(mesh);
  return true;
}
