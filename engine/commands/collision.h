#pragma once
// The collision library's commands (engine/collision/library.h). Object
// numbers run from 1 to 65534 (0: every object in the casts), groups from 0
// to 299. Every command but QC_SetErrorMode, the counters, the result
// list size and the result getters first checks that QC_Start has run.
#include <cstdint>

void QC_Start();
int32_t QC_SetErrorMode(int32_t mode);  // clamped to 0..2; returns the mode stored
void QC_EnableObject(int32_t object);
void QC_DisableObject(int32_t object);
int32_t QC_ObjectEnabled(int32_t object);
void QC_SetupTerrainCollision();
void QC_UpdateObject(int32_t object);
void QC_SaveObject(int32_t object, const char* fileName);
void QC_SetObjectScaling(int32_t object);
int32_t QC_GetObjectTestCount();
int32_t QC_GetRayCastCount();
void QC_DrawObjectBounds(int32_t object);
void QC_HideObjectBounds(int32_t object);
int32_t QC_ObjectCollision(int32_t object, int32_t other);
int32_t QC_GroupCollision(int32_t object, int32_t group);
int32_t QC_RayCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
float QC_RayCastDistance(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t QC_RayCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
int32_t QC_RayCastAll(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
int32_t QC_RayCastGroupAll(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2,
                           int32_t ignore);
int32_t QC_SphereCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                      int32_t ignore);
int32_t QC_SphereCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                           int32_t ignore);
int32_t QC_SphereSlide(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                       int32_t ignore);
int32_t QC_SphereSlideGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                            int32_t ignore);
void QC_SetResultListSize(int32_t n);  // 4..500; empties the list
float QC_GetCollisionDistance(int32_t result);
float QC_GetCollisionX(int32_t result);
float QC_GetCollisionY(int32_t result);
float QC_GetCollisionZ(int32_t result);
float QC_GetCollisionNormalX(int32_t result);
float QC_GetCollisionNormalY(int32_t result);
float QC_GetCollisionNormalZ(int32_t result);
float QC_GetCollisionBounceX(int32_t result);
float QC_GetCollisionBounceY(int32_t result);
float QC_GetCollisionBounceZ(int32_t result);
float QC_GetSlideX(int32_t result);
float QC_GetSlideY(int32_t result);
float QC_GetSlideZ(int32_t result);
int32_t QC_GetCollisionObject(int32_t result);
int32_t QC_GetCollisionGroup(int32_t result);
int32_t QC_GetCollisionFace(int32_t result);
void QC_SetupObject(int32_t object, int32_t group, int32_t type);  // type 0 polygons, 1 sphere, 2 box
void QC_RemoveObject(int32_t object);
void QC_LoadObject(int32_t object, int32_t group, const char* fileName);
void QC_SetupComplexObject(int32_t object, int32_t group, int32_t facesPerLeaf);
// For a caller's own broad phase: watch an object's record (0 without one),
// the watch count that any change to a watched record advances, and the
// sphere the contact test checks first (0 without a record or a shape).
int32_t QC_WatchObject(int32_t object);
uint64_t QC_WatchCount();
int32_t QC_ObjectBoundingSphere(int32_t object, float* x, float* y, float* z, float* radius);
