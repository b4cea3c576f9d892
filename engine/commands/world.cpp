#include "engine/commands/world.h"

#include "engine/world/slide.h"
#include "engine/world/static_boxes.h"

namespace w = engine::world;

void AddStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2) {
  w::MakeStaticCollisionBox(x1, y1, z1, x2, y2, z2);
}
void DeleteStaticCollisionBoxes() { w::DeleteStaticCollisionBoxes(); }
int32_t StaticBoxMoveCheck(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ) {
  return w::CheckStaticBoxMove(oldMinX, oldMinY, oldMinZ, oldMaxX, oldMaxY, oldMaxZ, newMinX, newMinY, newMinZ,
                               newMaxX, newMaxY, newMaxZ);
}
int32_t StaticLineOfSight(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step) {
  return w::CheckStaticLine(x1, y1, z1, x2, y2, z2, radius, step);
}
float GetStaticSlideX() { return w::GetStaticCollisionSlideX(); }
float GetStaticSlideY() { return w::GetStaticCollisionSlideY(); }
float GetStaticSlideZ() { return w::GetStaticCollisionSlideZ(); }
float GetStaticLineHitXCmd() { return w::GetStaticLineHitX(); }
float GetStaticLineHitYCmd() { return w::GetStaticLineHitY(); }
float GetStaticLineHitZCmd() { return w::GetStaticLineHitZ(); }
int32_t GetStaticCollisionFound() { return w::GetStaticCollisionFloor(); }
int32_t GetStaticCollisionCode() { return w::GetStaticCollisionCode(); }
int32_t GetStaticCollisionObject() { return w::GetStaticCollisionObject(); }
