/*
 * Plain functions over the engine::collision library, most of them a single forwarding call. No
 * state is kept here: a cast or contact test goes down to the library, returns a number, and the
 * getters then read the details back by result number. QC_Start comes before the other work. Two
 * commands at the end, QC_WatchObject and QC_ObjectBoundingSphere, do more than forward: they test
 * for a started library themselves and reshape the answer for the caller.
 */
#include "engine/commands/collision.h"

#include <string>

#include "engine/collision/collision.h"
#include "engine/collision/library.h"

// Each command passes its arguments through unchanged; a null file name is the empty name.

namespace cl = engine::collision;

namespace {
// Building a std::string from a null pointer is undefined, so null is turned into an empty string
// first. The result is a temporary that lives until the library call using it has returned.
std::string Name(const char* fileName) { return fileName ? std::string(fileName) : std::string(); }
}  // namespace

void QC_Start() { cl::Start(); }
int32_t QC_SetErrorMode(int32_t mode) { return cl::SetErrorMode(mode); }
void QC_EnableObject(int32_t object) { cl::EnableObject(object); }
void QC_DisableObject(int32_t object) { cl::DisableObject(object); }
int32_t QC_ObjectEnabled(int32_t object) { return cl::ObjectEnabled(object); }
void QC_SetupTerrainCollision() { cl::SetupTerrainCollision(); }
void QC_UpdateObject(int32_t object) { cl::UpdateObject(object); }
void QC_SaveObject(int32_t object, const char* fileName) { cl::SaveObject(object, Name(fileName)); }
void QC_SetObjectScaling(int32_t object) { cl::SetObjectScaling(object); }
int32_t QC_GetObjectTestCount() { return cl::GetObjectTestCount(); }
int32_t QC_GetRayCastCount() { return cl::GetRayCastCount(); }
void QC_DrawObjectBounds(int32_t object) { cl::DrawObjectBounds(object); }
void QC_HideObjectBounds(int32_t object) { cl::HideObjectBounds(object); }
int32_t QC_ObjectCollision(int32_t object, int32_t other) { return cl::ObjectCollision(object, other); }
int32_t QC_GroupCollision(int32_t object, int32_t group) { return cl::GroupCollision(object, group); }
// The two points and ignore keep one order through all the ray commands. The first argument is an
// object here and a group in the Group forms; both are int32_t, so the compiler will not notice a
// mix-up.
int32_t QC_RayCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return cl::RayCast(object, x1, y1, z1, x2, y2, z2, ignore);
}
// Returns a float and has no ignore argument, so a caller cannot exclude an object here as in
// QC_RayCast.
float QC_RayCastDistance(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  return cl::RayCastDistance(object, x1, y1, z1, x2, y2, z2);
}
int32_t QC_RayCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return cl::RayCastGroup(group, x1, y1, z1, x2, y2, z2, ignore);
}
int32_t QC_RayCastAll(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return cl::RayCastAll(object, x1, y1, z1, x2, y2, z2, ignore);
}
int32_t QC_RayCastGroupAll(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2,
                           int32_t ignore) {
  return cl::RayCastGroupAll(group, x1, y1, z1, x2, y2, z2, ignore);
}
// The radius sits between the second point and ignore. An integer passed in its place converts
// silently to float, so check the order when turning a ray call into a sphere call.
int32_t QC_SphereCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                      int32_t ignore) {
  return cl::SphereCast(object, x1, y1, z1, x2, y2, z2, radius, ignore);
}
int32_t QC_SphereCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                           int32_t ignore) {
  return cl::SphereCastGroup(group, x1, y1, z1, x2, y2, z2, radius, ignore);
}
// Takes exactly the arguments of QC_SphereCast, so exchanging the two compiles without complaint.
int32_t QC_SphereSlide(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                       int32_t ignore) {
  return cl::SphereSlide(object, x1, y1, z1, x2, y2, z2, radius, ignore);
}
int32_t QC_SphereSlideGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                            int32_t ignore) {
  return cl::SphereSlideGroup(group, x1, y1, z1, x2, y2, z2, radius, ignore);
}
void QC_SetResultListSize(int32_t n) { cl::SetResultListSize(n); }
// This getter and those below hand the result number on without a range check of their own.
float QC_GetCollisionDistance(int32_t result) { return cl::GetCollisionDistance(result); }
float QC_GetCollisionX(int32_t result) { return cl::GetCollisionX(result); }
float QC_GetCollisionY(int32_t result) { return cl::GetCollisionY(result); }
float QC_GetCollisionZ(int32_t result) { return cl::GetCollisionZ(result); }
float QC_GetCollisionNormalX(int32_t result) { return cl::GetCollisionNormalX(result); }
float QC_GetCollisionNormalY(int32_t result) { return cl::GetCollisionNormalY(result); }
float QC_GetCollisionNormalZ(int32_t result) { return cl::GetCollisionNormalZ(result); }
float QC_GetCollisionBounceX(int32_t result) { return cl::GetCollisionBounceX(result); }
float QC_GetCollisionBounceY(int32_t result) { return cl::GetCollisionBounceY(result); }
float QC_GetCollisionBounceZ(int32_t result) { return cl::GetCollisionBounceZ(result); }
float QC_GetSlideX(int32_t result) { return cl::GetSlideX(result); }
float QC_GetSlideY(int32_t result) { return cl::GetSlideY(result); }
float QC_GetSlideZ(int32_t result) { return cl::GetSlideZ(result); }
int32_t QC_GetCollisionObject(int32_t result) { return cl::GetCollisionObject(result); }
int32_t QC_GetCollisionGroup(int32_t result) { return cl::GetCollisionGroup(result); }
int32_t QC_GetCollisionFace(int32_t result) { return cl::GetCollisionFace(result); }
void QC_SetupObject(int32_t object, int32_t group, int32_t type) { cl::SetupObject(object, group, type); }
void QC_RemoveObject(int32_t object) { cl::RemoveObject(object); }
void QC_LoadObject(int32_t object, int32_t group, const char* fileName) {
  cl::LoadObject(object, group, Name(fileName));
}
// The third argument is a face count per leaf, where QC_SetupObject takes the shape type in the
// same position.
void QC_SetupComplexObject(int32_t object, int32_t group, int32_t facesPerLeaf) {
  cl::SetupComplexObject(object, group, facesPerLeaf);
}
// The started check is made here, before the record is touched. The answer is reduced to exactly 1
// or 0, and 0 covers both a library not started and an object without a record.
int32_t QC_WatchObject(int32_t object) {
  if (!cl::CheckStarted()) return 0;
  return cl::WatchRecord(object) ? 1 : 0;
}
// Keep the returned count and compare it later: an equal value means that no watched record
// changed in between. There is no started check here.
uint64_t QC_WatchCount() { return cl::WatchCount(); }
// The outputs are written only when 1 is returned, so the caller must test the result before using
// them.
int32_t QC_ObjectBoundingSphere(int32_t object, float* x, float* y, float* z, float* radius) {
  if (!cl::CheckStarted()) return 0;
  cl::Vector3 centre;
  float r = 0.0f;
  // The library fills locals, not the caller's variables, so a failure here leaves those as they
  // were.
  if (!cl::RecordBoundingSphere(object, centre, r)) return 0;
  // Each output is optional: a caller that needs only the radius may pass null for the other
  // three.
  if (x) *x = centre.x;
  if (y) *y = centre.y;
  if (z) *z = centre.z;
  if (radius) *radius = r;
  return 1;
}
