/*
 * Moves an ellipsoid through the static world's triangles and lets it slide along what it hits.
 * Space is divided by the radii and the height factor, so the sweep deals with a unit sphere, and
 * the result is multiplied back at the end. Settings are prepared first, then a slide is run, and
 * the getters read what it left. One shared record carries the sweep's state between the
 * functions, so slides must not overlap. The sweep of a sphere against one triangle, the nearest
 * point and the push off a triangle work on their arguments alone.
 */
#include "engine/world/slide.h"

#include <cmath>

#include "engine/world/world.h"

namespace engine::world {
namespace {
using platform::math::Vec3;

Vec3 SlideAdd(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 SlideSub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 SlideMul(const Vec3& a, const Vec3& b) { return Vec3{a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 Div(const Vec3& a, const Vec3& b) { return Vec3{a.x / b.x, a.y / b.y, a.z / b.z}; }
Vec3 Scale(const Vec3& a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
float SlideDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float SquaredLength(const Vec3& a) { return SlideDot(a, a); }
float SlideLength(const Vec3& a) { return std::sqrt(SquaredLength(a)); }
Vec3 SlideCross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Zero stays zero: a vector without length has no direction.
Vec3 Normalised(const Vec3& a) {
  float length = SlideLength(a);
  return length > 0.0f ? Scale(a, 1.0f / length) : Vec3{0, 0, 0};
}
Vec3 WithLength(const Vec3& a, float newLength) {
  float length = SlideLength(a);
  return length > 0.0f ? Scale(a, newLength / length) : Vec3{0, 0, 0};
}
bool SlideFinite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The first three fields are in world units; base point, movement, nearest distance and contact
// are in the divided space. The marker is -1 before a hit and -2 when a triangle has just become
// the nearest.
struct SlideState {
  Vec3 worldStart{0, 0, 0};
  Vec3 worldMovement{0, 0, 0};
  Vec3 radii{0, 0, 0};
  Vec3 basePoint{0, 0, 0};
  Vec3 movement{0, 0, 0};
  Vec3 direction{0, 0, 0};
  float length = 0.0f;
  uint8_t found = 0;
  float nearest = 0.0f;
  Vec3 contact{0, 0, 0};
  int32_t marker = 0;
  uint8_t floor = 0;
  int32_t depth = 0;
  Vec3 triangleDivisor{0, 0, 0};  // the radii with the height factor: corners are divided by it
  EllipsoidSlideResult result;
};

struct SlideGlobals {
  EllipsoidSlideSettings settings;
  SlideState state;
  StaticSlideResult staticResult;
  Vec3 boxMovePush{0, 0, 0};
};
// One instance serves all callers and outlives each slide, which is why the getters can still read
// the last result.
SlideGlobals& Slide() {
  static SlideGlobals globals;
  return globals;
}

float StoppingDistance() { return (Slide().settings.unitScale / 100.0f) * 0.005f; }
}  // namespace

EllipsoidSlideSettings& SlideSettings() { return Slide().settings; }
StaticSlideResult& StaticSlide() { return Slide().staticResult; }
Vec3& StaticBoxMovePush() { return Slide().boxMovePush; }

// Run this again whenever the universe or its triangle list changes, since the settings keep a
// bare pointer into that list. It also resets gravity and sliding, so a caller's own choices must
// be set afterwards.
void PrepareEllipsoidSlide() {
  EllipsoidSlideSettings& s = Slide().settings;
  s.gravityStep = 0;
  s.skipBackFaces = 0;
  s.slide = 1;
  s.unitScale = 200.0f;
  s.gravity = Vec3{0, 0, 0};
  UniverseRecord* universe = CurrentUniverse();
  if (universe && !universe->triangles.empty()) {
    s.triangles = universe->triangles.data();
    // Nine floats make a triangle; a shorter remainder is dropped by the division.
    s.triangleCount = static_cast<int32_t>(static_cast<uint32_t>(universe->triangles.size()) / 9u);
  } else {
    s.triangles = nullptr;
    s.triangleCount = 0;
  }
}

int32_t SlideEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, float rx, float ry,
                       float rz, float heightFactor) {
  const Vec3 start{x1, y1, z1};
  const Vec3 end{x2, y2, z2};
  const Vec3 radii{rx, ry, rz};
  // Without a movement, or with a shape of no size, there is nothing to slide.
  if (!SlideFinite(start) || !SlideFinite(end) || !SlideFinite(radii) || !std::isfinite(heightFactor)) return 0;
  // The radii and the factor become divisors, so zero or negative values have to stop here.
  if (!(rx > 0.0f) || !(ry > 0.0f) || !(rz > 0.0f) || !(heightFactor > 0.0f)) return 0;
  const Vec3 movement = SlideSub(end, start);
  if (movement.x == 0.0f && movement.y == 0.0f && movement.z == 0.0f) return 0;

  StaticSlideResult& out = Slide().staticResult;
  SlideState& st = Slide().state;
  // Cleared only after the input checks: a refused call keeps the old tag, while a slide that hits
  // nothing leaves 0. The end position and movement keep their old values in both cases.
  out.triangleTag = 0;
  st.worldStart = start;
  st.worldMovement = movement;
  st.radii = radii;
  Slide().settings.heightFactorRadius = Vec3{1.0f, heightFactor, 1.0f};
  // Corners are divided in one step and the start in two, and both must land in the same space.
  // With ry 10 and factor 2, a start height of 40 becomes 4 and then 2, and a corner at 40 becomes
  // 40 / 20 = 2.
  st.triangleDivisor = Vec3{rx, ry * heightFactor, rz};
  EllipsoidSlideResult result = EllipsoidSlideCore(Div(start, radii), Div(movement, radii));
  if (!result.found) return 0;
  out.endPosition = SlideMul(result.finalPosition, radii);
  out.movement = SlideSub(out.endPosition, start);
  UniverseRecord* universe = CurrentUniverse();
  out.triangleCount = universe ? static_cast<int32_t>(universe->triangles.size()) : 0;
  // The index is negative when no triangle was recorded, and the tag list may be shorter than the
  // triangle list.
  if (result.triangle >= 0 && universe && static_cast<size_t>(result.triangle) < universe->triangleTags.size())
    out.triangleTag = universe->triangleTags[static_cast<size_t>(result.triangle)];
  out.floor = result.floor;
  return 1;
}

EllipsoidSlideResult EllipsoidSlideCore(const Vec3& start, const Vec3& movement) {
  SlideState& st = Slide().state;
  const EllipsoidSlideSettings& s = Slide().settings;
  st.result = EllipsoidSlideResult{};
  const Vec3 h = s.heightFactorRadius;
  // A divisor left at zero (the core run on its own) counts as the unit radii.
  if (st.triangleDivisor.x == 0.0f || st.triangleDivisor.y == 0.0f || st.triangleDivisor.z == 0.0f)
    st.triangleDivisor = Vec3{1, 1, 1};
  // One zero component turns the whole factor into 1, so that no division by zero follows.
  const Vec3 hr = (h.x != 0.0f && h.y != 0.0f && h.z != 0.0f) ? h : Vec3{1, 1, 1};
  st.depth = 0;
  Vec3 position = CollideWithTriangles(Div(start, hr), Div(movement, hr));
  // Gravity is a second slide from where the first ended. Its depth starts at 0 again, so a hit
  // here replaces the first contact in the result, while a miss leaves that contact standing.
  if (s.gravityStep == 1) {
    st.depth = 0;
    position = CollideWithTriangles(position, Div(s.gravity, hr));
  }
  st.result.finalPosition = SlideMul(position, hr);
  return st.result;
}

// Each call sweeps once, stops short of the nearest contact and calls itself with the movement
// left along the sliding plane. Depths 0 to 5 sweep, so a corner that keeps turning the movement
// ends after six sweeps.
Vec3 CollideWithTriangles(const Vec3& position, const Vec3& movement) {
  SlideState& st = Slide().state;
  const float stop = StoppingDistance();
  if (st.depth > 5) return position;
  st.movement = movement;
  st.direction = Normalised(movement);
  st.length = SlideLength(movement);
  st.basePoint = position;
  st.nearest = 10000000.0f;
  st.marker = -1;
  st.found = 0;
  st.floor = 0;
  CheckAllTriangles();
  if (!st.found) return SlideAdd(position, movement);

  const Vec3 destination = SlideAdd(position, movement);
  Vec3 newBase = position;
  if (st.nearest >= stop) {
    // The sphere halts one gap early, and the contact is drawn back by the same gap so that the
    // normal computed from the two is unchanged. With nearest 0.5 and gap 0.01 the advance is
    // 0.49.
    Vec3 w = WithLength(movement, st.nearest - stop);
    if (SlideLength(w) == 0.0f) {
      newBase = st.basePoint;
    } else {
      newBase = SlideAdd(st.basePoint, w);
      st.contact = SlideSub(st.contact, Scale(Normalised(w), stop));
    }
  }
  // Only the first sweep is reported; triangles met later while sliding do not change the tag or
  // the floor flag.
  if (st.depth == 0) {
    st.result.found = 1;
    st.result.distance = SlideLength(SlideSub(newBase, position));
    st.result.stopPosition = newBase;
    st.result.triangle = st.marker;
    st.result.floor = st.floor;
  }
  if (Slide().settings.slide == 0) return newBase;

  // The sliding plane goes through the contact point and faces the sphere's centre.
  const Vec3 normal = Normalised(SlideSub(newBase, st.contact));
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) return newBase;
  // Ignoring the gap: a unit sphere at (0, 1.5, 0) moving (1, -1, 0) over a floor at height 0
  // touches at (0.5, 0, 0) with its centre at (0.5, 1, 0). The destination (1, 0.5, 0) lies 0.5
  // above the plane and drops to (1, 0, 0), which leaves (0.5, 0, 0) to slide.
  const float constant = -SlideDot(normal, st.contact);
  const float distance = SlideDot(normal, destination) + constant;
  const Vec3 newDestination = SlideSub(destination, Scale(normal, distance));
  const Vec3 newMovement = SlideSub(newDestination, st.contact);
  // A remainder shorter than the gap is not worth another sweep and ends the recursion.
  if (SlideLength(newMovement) < stop) return newBase;
  st.depth = st.depth + 1;
  return CollideWithTriangles(newBase, newMovement);
}

void CheckAllTriangles() {
  SlideState& st = Slide().state;
  const EllipsoidSlideSettings& s = Slide().settings;
  if (!s.triangles) return;
  for (int32_t j = 0; j < s.triangleCount; ++j) {
    const float* t = s.triangles + static_cast<size_t>(j) * 9;
    const Vec3 p1 = Div(Vec3{t[0], t[1], t[2]}, st.triangleDivisor);
    const Vec3 p2 = Div(Vec3{t[3], t[4], t[5]}, st.triangleDivisor);
    const Vec3 p3 = Div(Vec3{t[6], t[7], t[8]}, st.triangleDivisor);
    CheckTriangle(p1, p2, p3);
    // The triangle test does not know its index, so it leaves -2 as a sign that this triangle is
    // now the nearest.
    if (st.marker == -2) {
      if (st.floor == 0) st.marker = j;
      const Vec3 normal = Normalised(SlideCross(SlideSub(p2, p1), SlideSub(p3, p1)));
      // Above 0.5 means less than 60 degrees from level, measured in the divided space: a 60
      // degree slope with ry twice rx flattens to about 41 degrees and counts. The normal follows
      // the corner order, so the winding matters.
      if (normal.y > 0.5f) st.floor = 1;
    }
  }
}

void CheckTriangle(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  SlideState& st = Slide().state;
  const Vec3 n = Normalised(SlideCross(SlideSub(p2, p1), SlideSub(p3, p1)));
  // A triangle without area has no plane: it cannot be touched.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return;
  if (!SlideFinite(n)) return;
  const bool facing = SlideDot(n, st.direction) <= 0.0f;
  if (!facing && Slide().settings.skipBackFaces == 1) return;
  // Time runs from 0 to 1 over the movement, so a limit of 1 discards contacts past its end.
  float t = 1.0f;
  Vec3 contact{0, 0, 0};
  if (!SweepSphereTriangle(st.basePoint, st.movement, 1.0f, p1, p2, p3, n, 0.0f, &t, &contact)) return;
  const float distance = t * st.length;
  // A tie keeps the triangle met first.
  if (st.nearest > distance) {
    st.nearest = distance;
    st.contact = contact;
    st.found = 1;
    st.marker = -2;
  }
}

// Expects n to have unit length. The limit is both input and output: the latest time still of
// interest goes in, and on a hit the contact time comes out. Without a hit neither output is
// written.
bool SweepSphereTriangle(const Vec3& base, const Vec3& m, float radius, const Vec3& p1, const Vec3& p2,
                         const Vec3& p3, const Vec3& n, float insideSlack, float* limit, Vec3* touch) {
  const float constant = -SlideDot(n, p1);
  const float d = SlideDot(n, base) + constant;
  const float k = SlideDot(n, m);
  bool embedded = false;
  float t0 = 0.0f;
  // Movement parallel to the plane never crosses it. Within the radius the sphere already cuts the
  // plane, so only corners and edges can stop it.
  if (k == 0.0f) {
    if (std::fabs(d) >= radius) return false;
    embedded = true;
  } else {
    // Times at which the centre is one radius from the plane on either side. With radius 1, d = 3
    // and k = -4 they are 1 and 0.5, swapped so that 0.5 comes first.
    t0 = (-radius - d) / k;
    float t1 = (radius - d) / k;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > 1.0f || t1 < 0.0f) return false;
    if (t0 < 0.0f) t0 = 0.0f;
    if (t0 > 1.0f) t0 = 1.0f;
  }

  bool hit = false;
  float t = *limit;
  Vec3 contact{0, 0, 0};
  if (!embedded) {
    const Vec3 planeContact = SlideAdd(SlideSub(base, Scale(n, radius)), Scale(m, t0));
    bool inside = PointInTriangle(planeContact, p1, p2, p3);
    // With a slack above zero, a plane contact slightly outside the triangle still counts as a
    // face hit; the ellipsoid slide passes 0.
    if (!inside && insideSlack > 0.0f) {
      const Vec3 off = SlideSub(planeContact, NearestPointOnTriangle(planeContact, p1, p2, p3));
      inside = SquaredLength(off) <= insideSlack * insideSlack;
    }
    if (inside) {
      // A face contact comes no later than one with the triangle's edges or corners, so if it is
      // too late, they are too.
      if (t0 > t) return false;
      hit = true;
      t = t0;
      contact = planeContact;
    }
  }
  if (!hit) {
    const float a = SquaredLength(m);
    const float rr = radius * radius;
    float root = 0.0f;
    // Solves for the time at which the centre is one radius from the corner. Each success lowers
    // t, so a later corner or edge must be touched sooner to win.
    for (const Vec3* p : {&p1, &p2, &p3}) {
      const float b = 2.0f * SlideDot(m, SlideSub(base, *p));
      const float c = SquaredLength(SlideSub(*p, base)) - rr;
      if (LowestRoot(a, b, c, t, &root)) {
        t = root;
        hit = true;
        contact = *p;
      }
    }
    const Vec3* edges[3][2] = {{&p1, &p2}, {&p2, &p3}, {&p3, &p1}};
    for (const auto& edge : edges) {
      const Vec3 e = SlideSub(*edge[1], *edge[0]);
      const float ee = SquaredLength(e);
      if (!(ee > 0.0f)) continue;
      // Measured from the point of the edge's line nearest the centre: from
      // a far corner of a long edge the terms below cancel each other down
      // to their rounding.
      const float from = SlideDot(SlideSub(base, *edge[0]), e) / ee;
      const Vec3 origin = SlideAdd(*edge[0], Scale(e, from));
      const Vec3 w = SlideSub(origin, base);
      const float em = SlideDot(e, m);
      const float ew = SlideDot(e, w);
      // The same equation with the part along the edge taken out. The square term is zero or
      // negative, and zero for movement along the edge, where the root test fails and the corners
      // decide.
      const float ea = ee * -a + em * em;
      const float eb = ee * (2.0f * SlideDot(m, w)) - 2.0f * em * ew;
      const float ec = ee * (rr - SquaredLength(w)) + ew * ew;
      if (LowestRoot(ea, eb, ec, t, &root)) {
        // Where on the edge the contact falls, 0 to 1. For an edge 10 long, from = 0.3 and a
        // movement of 2 along it, time 0.5 gives 0.3 + 20 x 0.5 / 100 = 0.4. Outside that range
        // the sphere meets only the edge's extension.
        const float f = from + (em * root - ew) / ee;
        if (f >= 0.0f && f <= 1.0f) {
          t = root;
          hit = true;
          contact = SlideAdd(*edge[0], Scale(e, f));
        }
      }
    }
  }
  if (!hit) return false;
  *limit = t;
  *touch = contact;
  return true;
}

bool LowestRoot(float a, float b, float c, float limit, float* root) {
  // Without a square term there is no root of the form below.
  if (a == 0.0f) return false;
  const float determinant = b * b - 4.0f * a * c;
  if (determinant < 0.0f) return false;
  const float s = std::sqrt(determinant);
  float r1 = (-b - s) / (2.0f * a);
  float r2 = (-b + s) / (2.0f * a);
  // A negative square term, as the edge test passes, reverses the order of the roots.
  if (r1 > r2) std::swap(r1, r2);
  if (r1 > 0.0f && r1 < limit) {
    *root = r1;
    return true;
  }
  // Matters only when the smaller root is zero or less; if that one is at or past the limit, so is
  // this one.
  if (r2 > 0.0f && r2 < limit) {
    *root = r2;
    return true;
  }
  return false;
}

// Weights of the point along the two edges from p1, left multiplied by ac_bb to avoid a division;
// distance from the plane has no effect. For corners (0,0), (4,0), (0,4) and point (1,1), x and y
// are 64 and z is 128 - 256 = -128, so it is inside. A point exactly on the edge from p2 to p3
// gives z = 0 and is outside.
bool PointInTriangle(const Vec3& point, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  const Vec3 e10 = SlideSub(p2, p1);
  const Vec3 e20 = SlideSub(p3, p1);
  const float a = SlideDot(e10, e10);
  const float b = SlideDot(e10, e20);
  const float c = SlideDot(e20, e20);
  const float ac_bb = a * c - b * b;
  const Vec3 vp = SlideSub(point, p1);
  const float d = SlideDot(vp, e10);
  const float e = SlideDot(vp, e20);
  const float x = d * c - e * b;
  const float y = e * a - d * b;
  const float z = x + y - ac_bb;
  // Sign bits, so that a negative zero counts as negative.
  return std::signbit(z) && !std::signbit(x) && !std::signbit(y);
}

Vec3 NearestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  // The regions of the corners, then of the edges, then the inside.
  const Vec3 ab = SlideSub(b, a), ac = SlideSub(c, a), ap = SlideSub(p, a);
  const float d1 = SlideDot(ab, ap), d2 = SlideDot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const Vec3 bp = SlideSub(p, b);
  const float d3 = SlideDot(ab, bp), d4 = SlideDot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // The difference d1 - d3 is the squared length of ab, so the quotient is the fraction along it:
  // for an edge of 4 and a point 1 along, 4 / (4 + 12) = 0.25.
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return SlideAdd(a, Scale(ab, d1 / (d1 - d3)));
  const Vec3 cp = SlideSub(p, c);
  const float d5 = SlideDot(ab, cp), d6 = SlideDot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return SlideAdd(a, Scale(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
    return SlideAdd(b, Scale(SlideSub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const float sum = va + vb + vc;
  // A triangle without area that came this far: its first corner stands for it.
  if (!(sum != 0.0f)) return a;
  return SlideAdd(a, SlideAdd(Scale(ab, vb / sum), Scale(ac, vc / sum)));
}

// Moves the centre only when it is too close and returns whether it did. It triggers below radius
// plus half the skin but places at radius plus the full skin, so the same triangle does not push
// again at once: radius 10 and skin 0.2 trigger below 10.1 and place at 10.2.
bool KeepSphereOffTriangle(Vec3* centre, float radius, float skin, const Vec3& a, const Vec3& b, const Vec3& c,
                           bool bothSides) {
  const Vec3 n = Normalised(SlideCross(SlideSub(b, a), SlideSub(c, a)));
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return false;
  const float side = SlideDot(n, SlideSub(*centre, a));
  // A centre within the skin behind the plane counts as on it.
  if (!bothSides && side < -skin) return false;
  const Vec3 nearest = NearestPointOnTriangle(*centre, a, b, c);
  const Vec3 away = SlideSub(*centre, nearest);
  const float distance = SlideLength(away);
  if (!(distance < radius + skin * 0.5f)) return false;
  // Straight away from the nearest point; off the front for a centre on the
  // plane inside the triangle, or just behind it.
  Vec3 direction = bothSides && side < 0.0f ? Scale(n, -1.0f) : n;
  // One-sided, the direct line away is used while it leans less than 120 degrees from the normal;
  // beyond that the normal takes over, so the sphere comes out at the front.
  if (distance > 0.0f && (bothSides || SlideDot(away, n) > -0.5f * distance))
    direction = Scale(away, 1.0f / distance);
  *centre = SlideAdd(nearest, Scale(direction, radius + skin));
  return true;
}

int32_t GetStaticCollisionFloor() { return Slide().staticResult.floor == 1 ? 1 : 0; }
// The three slide getters give the ellipsoid's movement while the valid flag is set, otherwise the
// push left by the box test. A slide does not change that flag itself.
float GetStaticCollisionSlideX() { return Slide().staticResult.valid ? Slide().staticResult.movement.x : Slide().boxMovePush.x; }
float GetStaticCollisionSlideY() { return Slide().staticResult.valid ? Slide().staticResult.movement.y : Slide().boxMovePush.y; }
float GetStaticCollisionSlideZ() { return Slide().staticResult.valid ? Slide().staticResult.movement.z : Slide().boxMovePush.z; }
int32_t GetStaticCollisionCode() { return Slide().staticResult.triangleCount; }
// 0 also stands for a hit whose triangle has no entry in the tag list.
int32_t GetStaticCollisionObject() { return Slide().staticResult.triangleTag; }
float GetStaticCollisionEndX() { return Slide().staticResult.endPosition.x; }
float GetStaticCollisionEndY() { return Slide().staticResult.endPosition.y; }
float GetStaticCollisionEndZ() { return Slide().staticResult.endPosition.z; }
float GetStaticCollisionVectorX() { return Slide().staticResult.unfilledVector.x; }
float GetStaticCollisionVectorY() { return Slide().staticResult.unfilledVector.y; }
float GetStaticCollisionVectorZ() { return Slide().staticResult.unfilledVector.z; }
float GetStaticCollisionValue1() { return Slide().staticResult.unfilled[0]; }
float GetStaticCollisionValue2() { return Slide().staticResult.unfilled[1]; }

}  // namespace engine::world
