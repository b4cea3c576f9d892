// Irrlicht's X loader on its null driver, for the model benchmark (built as C++17).
#include <irrlicht.h>

#include <cstddef>
#include <cstdint>

void* IrrlichtOpen() { return irr::createDevice(irr::video::EDT_NULL); }

bool IrrlichtLoad(void* handle, const uint8_t* data, size_t size) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::io::IReadFile* in = device->getFileSystem()->createMemoryReadFile(
      const_cast<uint8_t*>(data), static_cast<irr::s32>(size), "bench.x", false);
  irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(in);
  in->drop();
  if (!mesh) return false;
  device->getSceneManager()->getMeshCache()->removeMesh(mesh);
  return true;
}

void IrrlichtClose(void* handle) { static_cast<irr::IrrlichtDevice*>(handle)->drop(); }
