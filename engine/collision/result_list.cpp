/*
 * Keeps the hits of a collision query in parallel arrays, where one index means the same hit
 * throughout. ResetResultList has to run first, because AddHit compares against entry 0's distance
 * or appends at count. Between AddHit and ToWorldSpace, hasNew and firstNew mark the hits still in
 * local space; ToWorldSpace converts that batch and clears the mark, so it must run before the
 * next record is tested. FinishResults comes last, since it works on world-space contacts and
 * normals.
 */
#include "engine/collision/result_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::collision {

// The clamp guarantees that entry 0 exists: asking for 1 gives 4 entries, asking for 9999 gives
// 500. Stored hits are lost.
void CollisionResultList::Resize(int32_t n) {
  capacity = std::clamp(n, kResultListMinimum, kResultListMaximum);
  const size_t size = static_cast<size_t>(capacity);
  for (auto* array : {&contactX, &contactY, &contactZ, &normalX, &normalY, &normalZ, &bounceX, &bounceY, &bounceZ,
                      &slideX, &slideY, &slideZ, &distance}) {
    array->assign(size, 0.0f);
  }
  for (auto* array : {&object, &group, &face}) array->assign(size, 0);
  count = 0;
  firstNew = 0;
  collectAll = 0;
}

void ResetResultList(CollisionResultList& list, uint8_t collectAll) {
  // Large enough for an ordinary first hit to be nearer, while its square, 1e18, still fits a
  // float for AddHit's scaled comparison.
  list.distance[0] = 1000000000.0f;
  list.collectAll = collectAll;
  list.scaling = 0;
  list.hasNew = 0;
  list.count = 0;
  list.firstNew = 0;
}

namespace {

void Store(CollisionResultList& list, int32_t i, const Vector3& p, const Vector3& n, float d, int32_t f) {
  list.contactX[i] = p.x;
  list.contactY[i] = p.y;
  list.contactZ[i] = p.z;
  list.normalX[i] = n.x;
  list.normalY[i] = n.y;
  list.normalZ[i] = n.z;
  list.distance[i] = d;
  list.face[i] = f;
}

Vector3 Contact(const CollisionResultList& list, int32_t i) {
  return {list.contactX[i], list.contactY[i], list.contactZ[i]};
}
Vector3 NormalOf(const CollisionResultList& list, int32_t i) {
  return {list.normalX[i], list.normalY[i], list.normalZ[i]};
}
void SetContact(CollisionResultList& list, int32_t i, const Vector3& c) {
  list.contactX[i] = c.x;
  list.contactY[i] = c.y;
  list.contactZ[i] = c.z;
}
void SetNormal(CollisionResultList& list, int32_t i, const Vector3& n) {
  list.normalX[i] = n.x;
  list.normalY[i] = n.y;
  list.normalZ[i] = n.z;
}
void SetBounce(CollisionResultList& list, int32_t i, const Vector3& b) {
  list.bounceX[i] = b.x;
  list.bounceY[i] = b.y;
  list.bounceZ[i] = b.z;
}
void SetSlide(CollisionResultList& list, int32_t i, const Vector3& s) {
  list.slideX[i] = s.x;
  list.slideY[i] = s.y;
  list.slideZ[i] = s.z;
}

// Moves a contact a little off the surface along its normal.
Vector3 PushOff(const Vector3& c, const Vector3& n) {
  // This part grows with the coordinate, as float spacing does: c.x = 1000 with n.x = 1 moves by
  // 0.01. Near the origin it vanishes, and the fixed 0.0001 below still separates the contact from
  // the surface.
  Vector3 pushed{c.x + std::fabs(c.x) * n.x * 0.00001f, c.y + std::fabs(c.y) * n.y * 0.00001f,
                 c.z + std::fabs(c.z) * n.z * 0.00001f};
  return pushed + n * 0.0001f;
}

// Mirrors the segment in the surface; n must have unit length. Segment (1, -1, 0) with normal (0,
// 1, 0) has dot -1 and becomes (1, 1, 0).
Vector3 Bounce(const Vector3& segment, const Vector3& n) { return segment - n * (2.0f * Dot(n, segment)); }

}  // namespace

void AddHit(CollisionResultList& list, const Vector3& point, const Vector3& normal, float distance, int32_t face) {
  if (list.collectAll) {
    // A full list drops further hits, even nearer ones.
    if (list.count >= list.capacity) return;
    Vector3 p = point;
    Vector3 n = normal;
    float d = distance;
    if (list.scaling) {
      // A scale changes lengths, so the distance is measured again from the scaled start. Dividing
      // the normal by the scale keeps it perpendicular to the stretched surface but not of unit
      // length; FinishResults normalises it.
      p = MultiplyEach(point, list.scale);
      d = Length(p - list.scaledStart);
      n = DivideEach(normal, list.scale);
    }
    Store(list, list.count, p, n, d, face);
    // Only the first hit of a batch moves firstNew.
    if (!list.hasNew) list.firstNew = list.count;
    list.count += 1;
    list.hasNew = 1;
    return;
  }
  if (list.scaling) {
    Vector3 p = MultiplyEach(point, list.scale);
    float squared = LengthSquared(p - list.scaledStart);
    if (squared < list.distance[0] * list.distance[0]) {
      Store(list, 0, p, DivideEach(normal, list.scale), std::sqrt(squared), face);
      list.hasNew = 1;
    }
    return;
  }
  if (list.distance[0] > distance) {
    Store(list, 0, point, normal, distance, face);
    list.hasNew = 1;
  }
}

uint8_t HitWanted(const CollisionResultList& list, float distance) {
  // While scaling, AddHit measures the distance itself, so the one passed here can't rule a hit
  // out.
  if (list.collectAll || list.scaling) return 1;
  return list.distance[0] > distance ? 1 : 0;
}

void ToWorldSpace(CollisionResultList& list, const CollisionMatrix& localToWorld, int32_t object, int32_t group,
                  const Vector3& position) {
  if (!list.hasNew) return;
  // Cleared so that a later record without hits can't transform the same entries a second time.
  list.hasNew = 0;
  int32_t first = 0;
  int32_t last = 0;  // one past the final entry
  if (list.collectAll) {
    first = list.firstNew;
    last = list.count;
    list.firstNew = list.count;
  } else {
    last = 1;
  }
  for (int32_t i = first; i < last; ++i) {
    SetContact(list, i, TransformCollisionPoint(localToWorld, Contact(list, i)) + position);
    SetNormal(list, i, RotateCollisionVector(localToWorld, NormalOf(list, i)));
    list.object[i] = object;
    list.group[i] = group;
  }
}

void FinishResults(CollisionResultList& list, const Vector3& end, const Vector3& segment, uint8_t push) {
  if (list.collectAll) {
    for (int32_t i = 0; i < list.count; ++i) {
      Vector3 n = Normalise(NormalOf(list, i));
      Vector3 c = PushOff(Contact(list, i), n);
      SetNormal(list, i, n);
      SetContact(list, i, c);
      SetBounce(list, i, Bounce(segment, n));
      // s is the end's height over a plane 0.0001 above the pushed contact. With a floor at 0 and
      // an end at -2, the contact is at 0.0001, s is -2.0002 and the slide ends at 0.0002.
      float s = Dot(n, end) - Dot(n, c) - 0.0001f;
      SetSlide(list, i, s < 0.0f ? end - n * s : end);
    }
    SortResults(list);
    return;
  }
  // Set without a look at hasNew, so entry 0 must already hold a hit.
  list.count = 1;
  Vector3 n = Normalise(NormalOf(list, 0));
  SetNormal(list, 0, n);
  Vector3 c = Contact(list, 0);
  Vector3 pushedEnd = end;
  if (push) {
    c = PushOff(c, n);
    SetContact(list, 0, c);
    pushedEnd = end + n * 0.0001f;
  }
  SetBounce(list, 0, Bounce(segment, n));
  // s is the end's depth behind the contact's plane. With push, a floor at 0 and an end at -2 give
  // 0.0001 + 1.9999 = 2, so the slide ends at 0.0001.
  float s = Dot(n, c) - Dot(n, pushedEnd);
  SetSlide(list, 0, s > 0.0f ? pushedEnd + n * s : end);
}

namespace {

void SwapEntries(CollisionResultList& list, int32_t a, int32_t b) {
  for (auto* array : {&list.contactX, &list.contactY, &list.contactZ, &list.normalX, &list.normalY, &list.normalZ,
                      &list.bounceX, &list.bounceY, &list.bounceZ, &list.slideX, &list.slideY, &list.slideZ,
                      &list.distance}) {
    std::swap((*array)[a], (*array)[b]);
  }
  for (auto* array : {&list.object, &list.group, &list.face}) std::swap((*array)[a], (*array)[b]);
}

}  // namespace

void SortResults(CollisionResultList& list) {
  // Selection sort swaps at most once per pass, which keeps down the moves of sixteen values per
  // entry.
  for (int32_t i = 0; i + 1 < list.count; ++i) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < list.count; ++j) {
      if (list.distance[j] < list.distance[smallest]) smallest = j;
    }
    if (smallest != i) SwapEntries(list, i, smallest);
  }
}

void CopyResult(CollisionResultList& list, int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from >= list.capacity || to >= list.capacity) return;
  for (auto* array : {&list.contactX, &list.contactY, &list.contactZ, &list.normalX, &list.normalY, &list.normalZ,
                      &list.bounceX, &list.bounceY, &list.bounceZ, &list.slideX, &list.slideY, &list.slideZ,
                      &list.distance}) {
    (*array)[to] = (*array)[from];
  }
  for (auto* array : {&list.object, &list.group, &list.face}) (*array)[to] = (*array)[from];
}

void GetFirstResult(const CollisionResultList& list, Vector3& contact, Vector3& normal, Vector3& slide) {
  contact = Contact(list, 0);
  normal = NormalOf(list, 0);
  slide = {list.slideX[0], list.slideY[0], list.slideZ[0]};
}

}  // namespace engine::collision
