/*
 * Builds single triangles and tests them against ray segments, moving spheres, resting spheres and
 * other triangles. The plane made by the two set functions is what the later tests read, so a face
 * has to be set before it is tested. Ray and sweep tests write their hits into the caller's result
 * list, while the overlap tests only answer 0 or 1. The triangle pair test narrows in steps: the
 * plane cuts the other triangle down to a segment, the segment is projected onto two axes, and a
 * 2D clip decides.
 */
#include "engine/collision/face.h"

#include <cmath>

namespace engine::collision {

namespace {
constexpr float kTolerance = 0.00001f;
}

int32_t FaceList::Count() const {
  int32_t n = 0;
  for (Face* f = head_; f; f = f->NextFace()) ++n;
  return n;
}

void FaceList::FreeFaces(Face* head) {
  while (head) {
    Face* next = head->next;
    delete head;
    head = next;
  }
}

uint8_t SetFace(Face& face, int32_t faceNumber, const Vector3& first, const Vector3& second, const Vector3& third) {
  face.first = first;
  face.second = second;
  face.third = third;
  Vector3 n = Cross(second - first, third - first);
  // The length is twice the triangle's area, so tiny triangles fail here as collinear ones do:
  // legs of 0.003 at a right angle give 0.000009. On 0 the corners are already written, but the
  // normal, plane constant, flag and number are not.
  if (Length(n) < kTolerance) return 0;
  face.normal = Normalise(n);
  face.planeConstant = -Dot(face.normal, second);
  face.active = 1;
  face.faceNumber = faceNumber;
  return 1;
}

void SetFaceFromVertices(Face& face, int32_t faceNumber, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  face.first = p0;
  face.second = p1;
  face.third = p2;
  face.faceNumber = faceNumber;
  Vector3 n = Cross(p1 - p0, p2 - p0);
  if (Length(n) > kTolerance) {
    face.normal = Normalise(n);
    face.active = 1;
  } else {
    face.normal = Vector3{0.0f, 1.0f, 0.0f};
    face.active = 0;
  }
  face.planeConstant = -Dot(face.normal, p1);
}

uint8_t PointInFace(const Face& face, const Vector3& point) { return PointInTriangle(face, point) ? 1 : 0; }

uint8_t IntersectFaceRay(const Face& face, const Vector3& start, const Vector3& segment, const Vector3& direction,
                         CollisionResultList& results) {
  if (!face.active) return 0;
  float t = 0.0f;
  Vector3 k;
  auto wanted = [&](float distance) { return HitWanted(results, distance) != 0; };
  if (!RayCrossesTriangle(face, start, segment, direction, wanted, t, k)) return 0;
  AddHit(results, k, face.normal, t, face.faceNumber);
  return 1;
}

uint8_t SweepSphereFace(const Face& face, const Vector3& start, const Vector3& segment, const Vector3& direction,
                        float radius, const Vector3* ratios, CollisionResultList& results) {
  if (!face.active) return 0;
  Vector3 m = face.normal;
  float k = face.planeConstant;
  if (ratios) {
    // The normal is divided by the ratios, not multiplied, to stay perpendicular to the stretched
    // face; the constant is then taken again through a stretched corner.
    m = Normalise(DivideEach(face.normal, *ratios));
    k = -Dot(m, MultiplyEach(face.first, *ratios));
  }
  // q is the sphere's point that meets the plane first from the front; g and f are its heights at
  // the start and the end. Radius 1, centre height 3 and a drop of 4 give g = 2 and f = -2. A
  // centre that starts behind the plane has g < -radius and is turned away.
  Vector3 q = start - m * radius;
  float g = Dot(m, q) + k;
  float f = Dot(m, q + segment) + k;
  if (f > g || g < -radius || f > kTolerance) return 0;

  Vector3 contact;
  float d = 0.0f;
  // The sphere already cuts the plane at the start: the distance is then the negative depth, and
  // the centre is set back to one radius from the plane. Centre height 0.6 with radius 1 gives d =
  // -0.4.
  if (g < 0.0f) {
    contact = q - m * g;
    d = g;
  } else {
    float den = -Dot(m, direction);
    d = (den < -kTolerance || den > kTolerance) ? g / den : 0.0f;
    contact = q + direction * d;
  }
  if (ratios) contact = DivideEach(contact, *ratios);
  if (PointInFace(face, contact)) {
    Vector3 centre = ratios ? MultiplyEach(contact, *ratios) + m * radius : contact + face.normal * radius;
    AddHit(results, centre, ratios ? m : face.normal, d, face.faceNumber);
    return 1;
  }

  // Not inside: the sphere can still meet the nearest point of the edges.
  const Vector3* corners[3] = {&face.first, &face.second, &face.third};
  Vector3 nearest;
  float nearestSquared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const Vector3& a = *corners[i];
    Vector3 point = ClosestPointOnSegment(*corners[(i + 1) % 3] - a, a, contact);
    float squared = LengthSquared(point - contact);
    if (i == 0 || squared < nearestSquared) {
      nearest = point;
      nearestSquared = squared;
    }
  }
  if (ratios) nearest = MultiplyEach(nearest, *ratios);
  // A ray against a sphere of this radius around the nearest edge point. Starting 5 away, heading
  // straight at it with radius 1, gw = -5, h = 25 - 24 = 1 and d = 5 - 1 = 4. The formula needs a
  // direction of unit length.
  Vector3 w = start - nearest;
  float gw = Dot(w, direction);
  if (gw > 0.0f) return 0;
  float h = gw * gw - (Dot(w, w) - radius * radius);
  if (h <= 0.0f) return 0;
  d = -gw - std::sqrt(h);
  if (d > 0.0f && Dot(segment, segment) < d * d) return 0;
  Vector3 centre = start + direction * d;
  AddHit(results, centre, (centre - nearest) * (1.0f / radius), d, face.faceNumber);
  return 1;
}

uint8_t SphereTouchesFace(const Face& face, const Vector3& centre, float radius, const Vector3& ratios) {
  if (!face.active) return 0;
  Vector3 corners[3] = {MultiplyEach(face.first, ratios) - centre, MultiplyEach(face.second, ratios) - centre,
                        MultiplyEach(face.third, ratios) - centre};
  float r2 = radius * radius;
  for (const Vector3& c : corners) {
    if (LengthSquared(c) < r2) return 1;
  }
  for (int i = 0; i < 3; ++i) {
    const Vector3& a = corners[i];
    Vector3 e = corners[(i + 1) % 3] - a;
    float ee = Dot(e, e);
    if (ee > kTolerance) {
      float t = -Dot(a, e) / ee;
      if (t > 0.0f && t < 1.0f && LengthSquared(a + e * t) < r2) return 1;
    }
  }
  Vector3 m = DivideEach(face.normal, ratios);
  // m is not of unit length, so the squared plane distance below is divided by mm instead of
  // taking a root.
  float mm = Dot(m, m);
  if (mm < kTolerance) return 0;
  float planeDistance = Dot(m, corners[0]);
  if (planeDistance * planeDistance / mm > r2) return 0;
  // The centre (the origin here) must project inside every edge; m x e points
  // into the triangle, as the face's own normal does in PointInFace.
  for (int i = 0; i < 3; ++i) {
    const Vector3& a = corners[i];
    Vector3 e = corners[(i + 1) % 3] - a;
    if (Dot(Cross(m, e), Vector3{} - a) < -kTolerance) return 0;
  }
  return 1;
}

uint8_t IntersectFaceTriangle(const Face& face, const Vector3& a, const Vector3& b, const Vector3& c) {
  if (!face.active) return 0;
  const Vector3& n = face.normal;
  float da = Dot(n, a) + face.planeConstant;
  float db = Dot(n, b) + face.planeConstant;
  float dc = Dot(n, c) + face.planeConstant;

  Vector3 points[2];
  int found = 0;
  auto crossing = [&](const Vector3& p, const Vector3& next, float dp) {
    Vector3 delta = next - p;
    float den = -Dot(n, delta);
    float lambda = (den < -kTolerance || den > kTolerance) ? dp / den : 0.0f;
    if (found < 2) points[found] = p + delta * lambda;
    ++found;
  };
  bool crossedAB = da * db < 0.0f;
  bool crossedBC = db * dc < 0.0f;
  if (crossedAB) crossing(a, b, da);
  if (crossedBC) crossing(b, c, db);
  if (dc * da < 0.0f) crossing(c, a, dc);
  if (!crossedAB && !crossedBC) return 0;
  // One crossing only: a corner lies exactly on the plane, and that corner is
  // the other end of the segment where the triangle meets the plane.
  if (found == 1) {
    if (da == 0.0f) points[1] = a;
    else if (db == 0.0f) points[1] = b;
    else if (dc == 0.0f) points[1] = c;
  }
  return SegmentInFace(face, points[0], points[1]);
}

uint8_t SegmentInFace(const Face& face, const Vector3& p, const Vector3& q) {
  const Vector3& n = face.normal;
  // Axes (u, v) of the projection plane and whether the corner order flips.
  int u = 0;
  int v = 1;
  bool flip = false;
  if (n.x > 0.55f) {
    u = 1; v = 2;
  } else if (n.x < -0.55f) {
    u = 1; v = 2; flip = true;
  } else if (n.y > 0.55f) {
    u = 2; v = 0;
  } else if (n.y < -0.55f) {
    u = 2; v = 0; flip = true;
  } else {
    // A unit normal has some component of at least 0.577 in size, so once x and y have failed the
    // 0.55 limit, z is large enough and the projected triangle cannot collapse to a line.
    flip = !(n.z > 0.0f);
  }
  auto project = [&](const Vector3& point) { return Point2{Component(point, u), Component(point, v)}; };
  Point2 a = project(face.first);
  Point2 b = project(flip ? face.third : face.second);
  Point2 c = project(flip ? face.second : face.third);
  Point2 start = project(p);
  Point2 end = project(q);
  return ClipSegmentTriangle2D(a, b, c, start, Point2{end.u - start.u, end.v - start.v});
}

uint8_t ClipSegmentTriangle2D(const Point2& a, const Point2& b, const Point2& c, const Point2& start,
                              const Point2& movement) {
  auto cross = [](const Point2& p, const Point2& q) { return p.u * q.v - p.v * q.u; };
  auto minus = [](const Point2& p, const Point2& q) { return Point2{p.u - q.u, p.v - q.v}; };
  float w = cross(minus(b, a), minus(c, a)) < 0.0f ? -1.0f : 1.0f;
  float from = 0.0f;
  float to = 1.0f;
  const Point2* corners[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const Point2& corner = *corners[i];
    Point2 e = minus(*corners[(i + 1) % 3], corner);
    float k = cross(e, movement);
    float side = cross(e, minus(start, corner));
    if (std::fabs(k) > kTolerance) {
      // lambda is where the segment meets the edge's line. For the triangle (0,0), (4,0), (0,4),
      // start (-1,1) and movement (3,0), the edge from c to a raises from to 1/3 and to stays 1,
      // so the answer is 1. The strict comparison at the end means that touching at one point is
      // no hit.
      float lambda = -side / k;
      if (w * k > 0.0f) {
        if (lambda > from) from = lambda;
      } else {
        if (lambda < to) to = lambda;
      }
    } else if (-w * side > -kTolerance) {
      return 0;
    }
  }
  return from < to ? 1 : 0;
}

}  // namespace engine::collision
