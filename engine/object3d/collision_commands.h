#pragma once
// The object collision commands. The work is the static world's: each command
// checks its object number (7006 out of range, 7008 no object) and hands the
// record to the world's service; a failed check calls nothing and returns 0.
// The checks by number (ObjectCollision, ObjectHit and the limb forms) leave
// the number checks to the service. Without the static world every command
// does nothing and returns 0.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::object3d {

void SetObjectCollisionOn(int32_t object);
void SetObjectCollisionOff(int32_t object);
void MakeObjectCollisionBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2,
                            int32_t rotated);
void RemoveObjectCollisionBox(int32_t object);
void UseObjectCollisionSpheres(int32_t object);
void UseObjectCollisionBoxes(int32_t object);
void UseObjectCollisionPolygons(int32_t object);
void SetObjectRadius(int32_t object, float radius);
void SetObjectAutoCollision(int32_t object, float radius, int32_t response);
void SetCameraAutoCollision(int32_t camera, float radius, int32_t response);
void ApplyAutoCollisionNow();
void SetGlobalCollisionOn();
void SetGlobalCollisionOff();
int32_t ObjectCollision(int32_t object, int32_t other);
int32_t ObjectHit(int32_t object, int32_t other);
int32_t LimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
int32_t LimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
float ObjectCollisionRadius(int32_t object);
// Instances pass: the offset of the collision centre divided by the scale.
float ObjectCollisionCenterX(int32_t object);
float ObjectCollisionCenterY(int32_t object);
float ObjectCollisionCenterZ(int32_t object);
// The push-back of the last check.
float GetObjectCollisionX();
float GetObjectCollisionY();
float GetObjectCollisionZ();

void SetObjectCollisionOnEntry(int32_t object);
void SetObjectCollisionOffEntry(int32_t object);
void MakeObjectCollisionBoxEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2,
                                 int32_t rotated);
void RemoveObjectCollisionBoxEntry(int32_t object);
void UseObjectCollisionSpheresEntry(int32_t object);
void UseObjectCollisionBoxesEntry(int32_t object);
void UseObjectCollisionPolygonsEntry(int32_t object);
void SetObjectRadiusEntry(int32_t object, float radius);
void SetObjectAutoCollisionEntry(int32_t object, float radius, int32_t response);
void SetCameraAutoCollisionEntry(int32_t camera, float radius, int32_t response);
void ApplyAutoCollisionNowEntry();
void SetGlobalCollisionOnEntry();
void SetGlobalCollisionOffEntry();
int32_t ObjectCollisionEntry(int32_t object, int32_t other);
int32_t ObjectHitEntry(int32_t object, int32_t other);
int32_t LimbCollisionEntry(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
int32_t LimbHitEntry(int32_t object, int32_t limb, int32_t other, int32_t otherLimb);
float ObjectCollisionRadiusEntry(int32_t object);
float ObjectCollisionCenterXEntry(int32_t object);
float ObjectCollisionCenterYEntry(int32_t object);
float ObjectCollisionCenterZEntry(int32_t object);
float GetObjectCollisionXEntry();
float GetObjectCollisionYEntry();
float GetObjectCollisionZEntry();

}  // namespace engine::object3d
