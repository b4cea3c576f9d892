#pragma once
// Static collision boxes: axis-aligned boxes a program adds one by one, a line walked
// against them and a moving box pushed out of them.
#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace engine::world {

// A static box with its corners in the order they were given (not sorted).
struct StaticBox {
  platform::math::Vec3 min{0, 0, 0};
  platform::math::Vec3 max{0, 0, 0};
};

// Appends a box; always 1.
int32_t MakeStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2);
void DeleteStaticCollisionBoxes();
const std::vector<StaticBox>& StaticCollisionBoxes();

// Walks the line in unit steps of its x-z length; 1 when a step after the first meets a box
// (the point before that step becomes the hit point). A step of 0 or less counts as 1.
// Each box costs the same whatever the line's length. Non-finite arguments: no hit.
int32_t CheckStaticLine(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step);
float ReadStaticLineHitX();
float ReadStaticLineHitY();
float ReadStaticLineHitZ();
float GetStaticLineHitX();
float GetStaticLineHitY();
float GetStaticLineHitZ();

// Marks the slide result not valid, then pushes the moved box out of the static boxes it
// overlaps; 1 when it overlaps one. The push goes to the slide getters.
int32_t CheckStaticBoxMove(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ);

}  // namespace engine::world
