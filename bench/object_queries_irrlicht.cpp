// Irrlicht's scene collision manager on its null driver: the same spheres, the
// same rays, for the pick benchmark (built as C++17).
#include <irrlicht.h>

#include <cstdint>

// Builds the sphere scene on a device without display, shoots rays at it and counts its triangles.
// The device itself is the opaque handle: IrrlichtPickScene returns it, or null when none can be
// made, and the other functions cast it back unchecked, so they need a non-null handle that has
// not been closed.
void* IrrlichtPickScene(const float* positions, int count, float radius, int polyCount) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  if (!device) return nullptr;
  irr::scene::ISceneManager* scene = device->getSceneManager();
  for (int i = 0; i < count; ++i) {
    irr::scene::IMeshSceneNode* node = scene->addSphereSceneNode(
        radius, polyCount, nullptr, 1,
        irr::core::vector3df(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]));
    irr::scene::ITriangleSelector* selector = scene->createTriangleSelector(node->getMesh(), node);
    node->setTriangleSelector(selector);
    // createTriangleSelector hands over a reference and the node has taken its own, so dropping
    // ours leaves the node as the owner.
    selector->drop();
  }
  return device;
}

bool IrrlichtPick(void* handle, const float* from, const float* to) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::core::line3df ray(from[0], from[1], from[2], to[0], to[1], to[2]);
  irr::core::vector3df point;
  irr::core::triangle3df triangle;
  // The call insists on places for the hit point and triangle; just the node decides the result.
  return device->getSceneManager()->getSceneCollisionManager()->getSceneNodeAndCollisionPointFromRay(ray, point,
                                                                                                    triangle) != nullptr;
}

int IrrlichtTriangles(void* handle) {
  auto* device = static_cast<irr::IrrlichtDevice*>(handle);
  irr::scene::ISceneNode* root = device->getSceneManager()->getRootSceneNode();
  int total = 0;
  // Looks at direct children of the root, where the spheres were added, and passes over nodes
  // without a selector.
  for (irr::scene::ISceneNode* child : root->getChildren())
    if (child->getTriangleSelector()) total += child->getTriangleSelector()->getTriangleCount();
  return total;
}

// Gives up the reference from createDevice; the handle must not be used afterwards.
void IrrlichtClose(void* handle) { static_cast<irr::IrrlichtDevice*>(handle)->drop(); }
