#pragma once
// Commands of the static world: static collision boxes, the line and box-move tests and
// the getters of the last static slide. They take no object number.
#include <cstdint>

void AddStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2);
void DeleteStaticCollisionBoxes();
int32_t StaticBoxMoveCheck(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ);
int32_t StaticLineOfSight(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step);
float GetStaticSlideX();
float GetStaticSlideY();
float GetStaticSlideZ();
float GetStaticLineHitXCmd();
float GetStaticLineHitYCmd();
float GetStaticLineHitZCmd();
// The floor flag, the triangle count and the triangle tag of the last static slide.
int32_t GetStaticCollisionFound();
int32_t GetStaticCollisionCode();
int32_t GetStaticCollisionObject();
