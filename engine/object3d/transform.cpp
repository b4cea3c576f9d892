// Placing, turning and scaling objects and limbs, and reading them back.
#include <cstring>

#include "engine/core/error.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/render_queue.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// The check shared by the commands that accept instances as well as plain objects. Null means the
// object was refused, and callers then leave without changing anything. Commands that call
// ConfirmObject directly do not go through here.
ObjectRecord* PlacedObject(int32_t object) { return ConfirmedObjectInstance(object); }

// Ends the commands that turn or scale. These also drop the stored collision centre, while plain
// moves in Shift and PositionObject set only `moved`. The angles, scale and direction vectors must
// be written before this, because the world matrix is rebuilt here.
void MovedAndTurned(ObjectRecord* r) {
  r->bounds.moved = 1;
  r->bounds.collisionCentreValid = 0;
  UpdateObjectWorldMatrix(r);
}

// With `all` set, `angles` replaces all three and `axis` and `angle` are ignored; otherwise one
// angle changes and the other two keep their values.
void Rotate(int32_t object, int axis, float angle, bool all, const Vec3& angles) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  // Absolute angles count only outside free flight, where the orientation is held as a matrix
  // instead. Turn does the opposite and switches free flight on.
  SetObjectFreeFlight(r, false);
  if (all) {
    r->transform.angles = angles;
  } else if (axis == 0) {
    r->transform.angles.x = angle;
  } else if (axis == 1) {
    r->transform.angles.y = angle;
  } else {
    r->transform.angles.z = angle;
  }
  r->NotePlacementWritten();
  // The look, up and right vectors are what Shift moves along, so they must follow the new angles,
  // or the next move would go the old way.
  UpdateObjectDirectionVectors(r);
  MovedAndTurned(r);
}

// The member pointer picks which of the object's own direction vectors to follow, and a negative
// distance goes against it. From position (0, 0, 0) with a look vector of (0, 0, 1), a distance of
// 5 ends at (0, 0, 5).
void Shift(int32_t object, const Vec3 ObjectTransform::*direction, float distance, bool keepPrevious) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  ObjectTransform& t = r->transform;
  // Must be saved before the position is overwritten. Only MoveObject asks for it; sideways and
  // vertical moves leave the previous position as it was.
  if (keepPrevious) t.previousPosition = t.position;
  t.position = pm::Vec3Add(t.position, pm::Vec3Scale(t.*direction, distance));
  r->NotePlacementWritten();
  r->bounds.moved = 1;
  UpdateObjectWorldMatrix(r);
}

// A turn about one of the object's own axes, in free flight.
void Turn(int32_t object, int axis, float degrees) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  // Entered before the matrix is read, since the turn below builds on the free flight matrix.
  SetObjectFreeFlight(r, true);
  float radians = degrees * kDegreesToRadians;
  Mat4 turn = axis == 0 ? pm::MatrixRotationX(radians)
              : axis == 1 ? pm::MatrixRotationY(radians)
                          : pm::MatrixRotationZ(radians);
  // Matrices here act on row vectors, with the translation in row 3, so the left factor applies
  // first. Putting the new turn on the left makes it a turn about the object's own axis; swapped,
  // it would turn about the outer axes.
  r->transform.SetFreeFlightMatrix(pm::MatrixMultiply(turn, r->transform.FreeFlightMatrix()));
  // The matrix is now the source of the orientation. The angles are read back from it so that
  // ObjectAngleX and its siblings report the turned object.
  r->transform.angles = AnglesFromMatrix(r->transform.FreeFlightMatrix());
  r->NotePlacementWritten();
  UpdateObjectDirectionVectors(r);
  MovedAndTurned(r);
}

// A glued object's place follows its carrier: its world matrix says where.
Vec3 PlacedPosition(ObjectRecord* r) {
  // The matrix is rebuilt first because the carrier may have moved since the last update. For an
  // object that isn't glued the stored position is the answer and no matrix work is done.
  if (r->transform.glued && r->transform.glueObject != 0) {
    UpdateObjectWorldMatrix(r);
    const auto& row = r->transform.worldMatrix.m[3];
    return Vec3{row[0], row[1], row[2]};
  }
  return r->transform.position;
}

float PositionComponent(int32_t object, int axis) {
  ObjectRecord* r = PlacedObject(object);
  // A refused object reads as 0, which looks the same as a real coordinate of 0.
  // ObjectPositionInto reports the difference.
  if (!r) return 0.0f;
  const Vec3 p = PlacedPosition(r);
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The limb of an object that passes ConfirmLimb (null otherwise).
FrameRecord* CheckedLimb(int32_t object, int32_t limb, ObjectRecord** record) {
  // On refusal `record` is not written, so callers must test the returned frame before they use
  // the record.
  if (!ConfirmLimb(object, limb)) return nullptr;
  *record = ObjectInSlot(object);
  return (*record)->limbs[limb];
}

enum class LimbValue { Offset, Rotation, Scale };

void ChangeLimb(int32_t object, int32_t limb, LimbValue what, float x, float y, float z, int32_t updateBounds) {
  ObjectRecord* r = nullptr;
  FrameRecord* frame = CheckedLimb(object, limb, &r);
  if (!frame) return;
  if (what == LimbValue::Offset) {
    SetLimbOffset(frame, x, y, z);
  } else if (what == LimbValue::Rotation) {
    SetLimbRotation(frame, x, y, z);
  } else {
    // Scales arrive in percent and are stored as factors: 150 becomes 1.5. LimbValueOf multiplies
    // by 100 on the way back.
    SetLimbScale(frame, x / 100.0f, y / 100.0f, z / 100.0f);
  }
  // The local matrix comes first, as the walk from the root below builds the model matrices from
  // it.
  ResetLimbLocalMatrix(frame);
  // The model matrices follow at once, as the next update would build them.
  UpdateLimbModelMatrices(r->rootFrame, IdentityMatrix());
  // Limbs below the changed one move with it, so the world data of the whole object is dropped
  // rather than that of this limb alone.
  for (FrameRecord* l : r->limbs) l->worldDataValid = 0;
  r->poseChanged = 1;
  // Clears every kept-pose bit, because the pose has changed; SetObjectWorldMatrix clears just one
  // of them.
  r->keptPose = 0;
  // The bounds are recalculated only for exactly 1. Without it they still describe the shape
  // before the change.
  if (updateBounds == 1) CalculateObjectBounds(r, 0);
}

float LimbValueOf(int32_t object, int32_t limb, LimbValue what, int axis) {
  ObjectRecord* r = nullptr;
  FrameRecord* frame = CheckedLimb(object, limb, &r);
  // A refused limb reads as 0 for offset, angle and scale alike.
  if (!frame) return 0.0f;
  UpdateLimbWorldData(r, frame);
  if (what == LimbValue::Offset) return Component(frame->limbOffset, axis);
  if (what == LimbValue::Rotation) return Component(frame->limbRotation, axis);
  return Component(frame->limbScale, axis) * 100.0f;
}

// The limb's world data; an instance measures its source's limb under its own placement.
float LimbWorld(int32_t object, int32_t limb, bool angles, int axis) {
  // Only the position getters accept instances.
  if (angles ? !ConfirmLimb(object, limb) : !ConfirmLimbInstance(object, limb)) return 0.0f;
  ObjectRecord* r = ObjectInSlot(object);
  if (r->IsInstance()) {
    ObjectRecord* source = r->instanceSource;
    // The limb number is checked again here because the limbs are read from the source, whose list
    // sets the real limit.
    if (limb >= static_cast<int32_t>(source->limbs.size())) return 0.0f;
    FrameRecord* frame = source->limbs[limb];
    // The frame belongs to the source and may hold data worked out at the source's placement.
    // Clearing the flag makes the update work it out afresh from the instance's record.
    frame->worldDataValid = 0;
    UpdateLimbWorldData(r, frame);
    float value = Component(angles ? LimbWorldAngles(*frame) : LimbWorldPosition(*frame), axis);
    // The source's own query must not read the instance's placement.
    frame->worldDataValid = 0;
    return value;
  }
  FrameRecord* frame = r->limbs[limb];
  // No flag is cleared here: the frame is the object's own, so data that is still valid can be
  // used again.
  UpdateLimbWorldData(r, frame);
  return Component(angles ? LimbWorldAngles(*frame) : LimbWorldPosition(*frame), axis);
}

}  // namespace

void PositionObject(int32_t object, float x, float y, float z) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  // Saved before the new position is written, as in MoveObject, so the record keeps where the
  // object was before this call.
  r->transform.previousPosition = r->transform.position;
  r->transform.position = Vec3{x, y, z};
  r->NotePlacementWritten();
  r->bounds.moved = 1;
  UpdateObjectWorldMatrix(r);
}

void RotateObject(int32_t object, float x, float y, float z) { Rotate(object, 0, 0, true, Vec3{x, y, z}); }
void XRotateObject(int32_t object, float angle) { Rotate(object, 0, angle, false, {}); }
void YRotateObject(int32_t object, float angle) { Rotate(object, 1, angle, false, {}); }
void ZRotateObject(int32_t object, float angle) { Rotate(object, 2, angle, false, {}); }

void ScaleObject(int32_t object, float x, float y, float z) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  // Percent to factors: 100, 250, 50 is stored as 1, 2.5, 0.5.
  r->transform.scale = Vec3{x / 100.0f, y / 100.0f, z / 100.0f};
  float m = r->transform.scale.x;
  if (r->transform.scale.y > m) m = r->transform.scale.y;
  if (r->transform.scale.z > m) m = r->transform.scale.z;
  CollisionBounds& b = r->bounds;
  // A sphere has to hold the object along its longest stretch, so the largest factor is used. With
  // factors 1, 2.5 and 0.5, a radius of 10 becomes 25. The unscaled radius is kept, so repeated
  // scaling does not build up.
  b.scaledRadius = b.radius * m;
  // A culling radius of zero or less is a special value and must not be replaced by a computed
  // one.
  if (b.cullingRadius > 0.0f) {
    b.cullingRadius = b.baseCullingRadius * m;
    // A shadow caster gets the widened radius that SetShadowShadingOnCore gives it, in place of
    // the scaled one. With a base of 40 and a factor of 2, a plain object gets 80 and a caster
    // 3040.
    if (r->shadowCaster && b.cullingRadius > 0.0f) b.cullingRadius = b.baseCullingRadius + 3000.0f;
  }
  MovedAndTurned(r);
}

void PointObject(int32_t object, float x, float y, float z) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  SetObjectFreeFlight(r, false);
  Vec3 angles = CalculateAnglesToPoint(r->transform.position, Vec3{x, y, z});
  // Pointing needs two angles only; the third is set to zero, so any roll the object had is lost.
  r->transform.angles = Vec3{angles.x, angles.y, 0.0f};
  r->NotePlacementWritten();
  UpdateObjectDirectionVectors(r);
  MovedAndTurned(r);
}

// The one Shift that records the previous position; a negative distance moves backwards and
// records it too.
void MoveObject(int32_t object, float distance) { Shift(object, &ObjectTransform::look, distance, true); }
void MoveObjectUp(int32_t object, float distance) { Shift(object, &ObjectTransform::up, distance, false); }
void MoveObjectDown(int32_t object, float distance) { Shift(object, &ObjectTransform::up, -distance, false); }
// There is no left vector: left is the right vector with the distance negated, just as down is the
// up vector negated.
void MoveObjectLeft(int32_t object, float distance) { Shift(object, &ObjectTransform::right, -distance, false); }
void MoveObjectRight(int32_t object, float distance) { Shift(object, &ObjectTransform::right, distance, false); }

// The sign picks the direction, and it is not the same for every pair: left and up are negative
// for turning and pitching, but rolling left is positive.
void TurnObjectLeft(int32_t object, float angle) { Turn(object, 1, -angle); }
void TurnObjectRight(int32_t object, float angle) { Turn(object, 1, angle); }
void PitchObjectUp(int32_t object, float angle) { Turn(object, 0, -angle); }
void PitchObjectDown(int32_t object, float angle) { Turn(object, 0, angle); }
void RollObjectLeft(int32_t object, float angle) { Turn(object, 2, angle); }
void RollObjectRight(int32_t object, float angle) { Turn(object, 2, -angle); }

void SetObjectRotationXYZ(int32_t object) {
  // Only the order is stored. Neither the world matrix nor the direction vectors are rebuilt here.
  if (ObjectRecord* r = PlacedObject(object)) r->transform.rotationOrder = 0;
}
void SetObjectRotationZYX(int32_t object) {
  if (ObjectRecord* r = PlacedObject(object)) r->transform.rotationOrder = 1;
}

void FixObjectPivot(int32_t object) {
  ObjectRecord* r = PlacedObject(object);
  if (!r) return;
  ObjectTransform& t = r->transform;
  // Must be taken before the angles and free flight are cleared below, since it is worked out from
  // the current transform.
  const Mat4 rotation = ObjectRotation(t);
  // A pivot fixed earlier is combined with the current rotation, so repeated calls add up. The
  // first call has no earlier pivot to build on and stores the rotation alone.
  if (t.pivotFixed) {
    t.SetPivotMatrix(pm::MatrixMultiply(rotation, t.PivotMatrix()));
  } else {
    t.pivotFixed = 1;
    t.SetPivotMatrix(rotation);
  }
  // The rotation now lives in the pivot. Leaving the angles or free flight in place would apply it
  // twice.
  t.angles = Vec3{0, 0, 0};
  t.freeFlight = 0;
  r->NotePlacementWritten();
  // Only the direction vectors are refreshed here; the world matrix is not rebuilt by this
  // command.
  UpdateObjectDirectionVectors(r);
}

void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot) {
  if (!ConfirmObject(object) || !ConfirmObject(other)) return;
  ObjectInSlot(object)->NotePlacementWritten();
  ObjectTransform& t = ObjectInSlot(object)->transform;
  const ObjectTransform& o = ObjectInSlot(other)->transform;
  // Free flight, its matrix, the order, the angles and the direction vectors are copied together,
  // because they describe one orientation between them. Position and scale stay the object's own.
  t.freeFlight = o.freeFlight;
  t.SetFreeFlightMatrix(o.FreeFlightMatrix());
  t.rotationOrder = o.rotationOrder;
  t.angles = o.angles;
  t.look = o.look;
  t.up = o.up;
  t.right = o.right;
  // Only exactly 1 copies the pivot. Otherwise the object keeps its own, and two objects with
  // different pivots can still face differently.
  if (withPivot == 1) {
    t.pivotFixed = o.pivotFixed;
    t.SetPivotMatrix(o.PivotMatrix());
  }
}

void SetObjectToObjectOrientation(int32_t object, int32_t other) { SetObjectToObjectOrientationEx(object, other, 0); }

void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb) {
  if (!ConfirmObject(object) || !ConfirmObject(other) || !ConfirmLimb(other, limb)) return;
  FrameRecord* frame = ObjectInSlot(other)->limbs[limb];
  ObjectInSlot(object)->NotePlacementWritten();
  ObjectTransform& t = ObjectInSlot(object)->transform;
  t.freeFlight = 1;
  // The limb's matrix is relative to its object, as GetLimbWorldMatrix shows by multiplying it
  // with the object's world matrix. The placement of `other` is therefore not part of what is
  // copied.
  t.SetFreeFlightMatrix(frame->animatedLocalMatrix);
}

void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode) {
  if (!ConfirmObject(object) || !ConfirmLimb(target, limb)) return;
  if (GlueWouldLoop(object, target)) {
    // Gluing to itself, or to an object that hangs on this one, would never resolve.
    core::RaiseRunTimeError(kErrorLimbNumber);
    return;
  }
  ObjectInSlot(object)->NotePlacementWritten();
  ObjectTransform& t = ObjectInSlot(object)->transform;
  t.glued = 1;
  t.glueObject = target;
  // The sign carries the mode: limb 3 is stored as -3 in mode 1 and as 3 otherwise. Code that uses
  // it as an index must take the sign off first, as UnglueObject does.
  t.glueLimb = mode == 1 ? -limb : limb;
  // Mode 2 drops the object's own position; the other modes keep it.
  if (mode == 2) t.position = Vec3{0, 0, 0};
  // A hidden object glued now is walked each frame again.
  if (!ObjectInSlot(object)->visible) Queue().MarkListsDirty();
}

void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb) { GlueObjectToLimbEx(object, target, limb, 0); }

void UnglueObject(int32_t object) {
  if (!ConfirmObject(object)) return;
  ObjectInSlot(object)->NotePlacementWritten();
  ObjectTransform& t = ObjectInSlot(object)->transform;
  // Nothing is glued, so the position must not be overwritten.
  if (t.glueObject <= 0) return;
  // If the carrier is gone, the object keeps its own stored position and is simply released.
  if (ObjectRecord* target = ObjectInSlot(t.glueObject)) {
    int32_t index = t.glueLimb < 0 ? -t.glueLimb : t.glueLimb;
    // The stored limb number may lie beyond the carrier's present limb list. The carrier's own
    // world matrix is used then, so the index never runs past the end.
    const Mat4& m = index < static_cast<int32_t>(target->limbs.size()) ? target->limbs[index]->worldMatrix
                                                                        : target->transform.worldMatrix;
    // The object is left at the origin of the limb it hung on, taken from the translation row.
    // This has to happen before the glue fields are cleared, as they say which limb that was.
    t.position = Vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  t.glueObject = 0;
  t.glueLimb = 0;
  t.glued = 0;
}

void SetObjectWorldMatrix(int32_t object, const float* matrix) {
  if (!ConfirmObject(object) || !matrix) return;
  ObjectRecord* r = ObjectInSlot(object);
  ObjectTransform& t = r->transform;
  // The caller's array must hold as many floats as the matrix, in the same row order, with the
  // translation in the last row. The values are copied, so the array may go afterwards.
  std::memcpy(t.worldMatrix.m, matrix, sizeof t.worldMatrix.m);
  // Takes away one bit and leaves the other kept-pose bits as they are.
  r->keptPose &= static_cast<uint8_t>(~kPoseLimbWorldKept);
  t.worldMatrixFixed = 1;
  t.shapeKept = 0;
  t.worldGlued = 0;
}

void CalculateObjectBoundsCmd(int32_t object) {
  if (ConfirmObject(object)) CalculateObjectBounds(ObjectInSlot(object), 0);
}

float ObjectPositionX(int32_t object) { return PositionComponent(object, 0); }
float ObjectPositionY(int32_t object) { return PositionComponent(object, 1); }
float ObjectPositionZ(int32_t object) { return PositionComponent(object, 2); }
bool ObjectPositionInto(int32_t object, Vec3& out) {
  ObjectRecord* r = PlacedObject(object);
  // `out` is left untouched when the object is refused.
  if (!r) return false;
  out = PlacedPosition(r);
  return true;
}

float ObjectAngleX(int32_t object) {
  ObjectRecord* r = PlacedObject(object);
  // These are the stored angles. After a free flight turn they are the ones read back from the
  // matrix, so they may differ from the sum of the turns given.
  return r ? r->transform.angles.x : 0.0f;
}
float ObjectAngleY(int32_t object) {
  ObjectRecord* r = PlacedObject(object);
  return r ? r->transform.angles.y : 0.0f;
}
float ObjectAngleZ(int32_t object) {
  ObjectRecord* r = PlacedObject(object);
  return r ? r->transform.angles.z : 0.0f;
}

void GetObjectPositionVector(int32_t object, const float** out) {
  ObjectRecord* r = ObjectSlotUsed(object) ? ObjectInSlot(object) : nullptr;
  if (!r || !out) return;
  CalculateObjectWorldMatrix(r, nullptr);
  *out = &r->transform.position.x;
}

void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z) {
  // The plain limb commands pass 0 and leave the bounds alone, which spares the recalculation when
  // several limbs are changed in a row; the Ex forms let the caller ask for it.
  ChangeLimb(object, limb, LimbValue::Offset, x, y, z, 0);
}
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) {
  ChangeLimb(object, limb, LimbValue::Offset, x, y, z, updateBounds);
}
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z) {
  ChangeLimb(object, limb, LimbValue::Rotation, x, y, z, 0);
}
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) {
  ChangeLimb(object, limb, LimbValue::Rotation, x, y, z, updateBounds);
}
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z) {
  ChangeLimb(object, limb, LimbValue::Scale, x, y, z, 0);
}
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) {
  ChangeLimb(object, limb, LimbValue::Scale, x, y, z, updateBounds);
}

float LimbOffsetX(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Offset, 0); }
float LimbOffsetY(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Offset, 1); }
float LimbOffsetZ(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Offset, 2); }
float LimbAngleX(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Rotation, 0); }
float LimbAngleY(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Rotation, 1); }
float LimbAngleZ(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Rotation, 2); }
// Reported in percent, so the value matches what ScaleLimb was given.
float LimbScaleX(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Scale, 0); }
float LimbScaleY(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Scale, 1); }
float LimbScaleZ(int32_t object, int32_t limb) { return LimbValueOf(object, limb, LimbValue::Scale, 2); }
float LimbPositionX(int32_t object, int32_t limb) { return LimbWorld(object, limb, false, 0); }
float LimbPositionY(int32_t object, int32_t limb) { return LimbWorld(object, limb, false, 1); }
float LimbPositionZ(int32_t object, int32_t limb) { return LimbWorld(object, limb, false, 2); }
// Despite the name these return angles, and unlike the position getters they refuse instances.
float LimbDirectionX(int32_t object, int32_t limb) { return LimbWorld(object, limb, true, 0); }
float LimbDirectionY(int32_t object, int32_t limb) { return LimbWorld(object, limb, true, 1); }
float LimbDirectionZ(int32_t object, int32_t limb) { return LimbWorld(object, limb, true, 2); }

void GetLimbWorldMatrix(int32_t object, int32_t limb, float* out) {
  if (!out || !ConfirmObject(object)) return;
  ObjectRecord* r = ObjectInSlot(object);
  // The limb is checked against the list directly, and `out` stays unwritten when the number is
  // out of range.
  if (limb < 0 || limb >= static_cast<int32_t>(r->limbs.size())) return;
  // The object's matrix is brought up to date first, or the result would show the limb at an
  // earlier placement.
  UpdateObjectWorldMatrix(r);
  // The limb's place within the object applies first, then the object's placement. A limb at (1,
  // 0, 0) in an unturned, unscaled object at (10, 0, 0) gives a translation row starting 11, 0, 0.
  Mat4 m = pm::MatrixMultiply(r->limbs[limb]->animatedLocalMatrix, r->transform.worldMatrix);
  std::memcpy(out, m.m, sizeof m.m);
}

}  // namespace engine::object3d
