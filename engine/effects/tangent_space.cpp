/*
 * Fills a set of output mesh channels in fixed stages: copies of the input, normals, cylindrical
 * texture coordinates, a wrap fix, a texture matrix, then tangents and binormals. The names
 * present in the output choose the stages, and the input decides which data still has to be made.
 * Splitting a vertex appends a copy and rewrites one triangle's indices, so existing vertex
 * numbers stay valid and the triangle count is fixed. Adding a channel can move the others in
 * memory, which is why channels are looked up by name again.
 */
#include "engine/effects/tangent_space.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine::effects {
namespace {

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero instead of being divided by zero, so a collapsed triangle adds nothing
// to a sum; (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
V3 Normalise(V3 v) {
  const float l = std::sqrt(Dot(v, v));
  if (l == 0) return {0, 0, 0};
  return {v.x / l, v.y / l, v.z / l};
}
V3 Get(const std::vector<float>& f, size_t vertex) { return {f[vertex * 3], f[vertex * 3 + 1], f[vertex * 3 + 2]}; }
void Put(std::vector<float>& f, size_t vertex, V3 v) {
  f[vertex * 3] = v.x, f[vertex * 3 + 1] = v.y, f[vertex * 3 + 2] = v.z;
}

// push_back may reallocate the set, so a channel reference or pointer taken earlier must be
// fetched again after this; the returned one holds until the next channel is added.
MeshChannel& Ensure(MeshChannelSet& set, const char* name) {
  if (MeshChannel* c = FindChannel(set, name)) return *c;
  set.push_back({name, {}, {}});
  return set.back();
}

}  // namespace

MeshChannel* FindChannel(MeshChannelSet& set, const std::string& name) {
  for (MeshChannel& c : set)
    if (c.name == name) return &c;
  return nullptr;
}
const MeshChannel* FindChannel(const MeshChannelSet& set, const std::string& name) {
  for (const MeshChannel& c : set)
    if (c.name == name) return &c;
  return nullptr;
}

// `input` and `output` must be different sets, since each output channel is cleared before the
// input is read. creaseAngle is in radians. A failed check returns false with the output already
// reset to copies of the input.
bool GenerateTangentSpace(const MeshChannelSet& input, MeshChannelSet& output, float creaseAngle,
                          const float* textureMatrix, int32_t noCreaseSplit, int32_t wrapMode,
                          int32_t normalWeighting, std::vector<std::string>& errors) {
  // 1. Outputs start empty, or as copies of the inputs of their name.
  for (MeshChannel& c : output) {
    c.integers.clear();
    c.floats.clear();
    if (const MeshChannel* in = FindChannel(input, c.name)) {
      c.integers = in->integers;
      c.floats = in->floats;
    }
  }
  // 2. The channels every run needs.
  const char* missing = nullptr;
  if (!FindChannel(input, "indices")) missing = "Missing indices from input";
  else if (!FindChannel(output, "indices")) missing = "Missing indices from output";
  else if (!FindChannel(input, "position")) missing = "Missing position from input";
  else if (!FindChannel(output, "position")) missing = "Missing position from output";
  if (missing) {
    errors.push_back(missing);
    return false;
  }
  {
    // Every index must name a vertex; the per-vertex lists hold whole triples.
    const MeshChannel& positions = *FindChannel(input, "position");
    const size_t count = positions.floats.size() / 3;
    for (int32_t i : FindChannel(input, "indices")->integers)
      if (i < 0 || static_cast<size_t>(i) >= count) {
        errors.push_back("Index out of range in input");
        return false;
      }
    // The position channel is tested here too: 7 floats give a count of 2, and 7 differs from 6.
    // An empty channel passes; the output's copy of it is filled in step 3.
    for (const MeshChannel& c : input)
      if (c.name != "indices" && c.floats.size() != count * 3 && !c.floats.empty()) {
        errors.push_back("Channel " + c.name + " does not match the vertex count");
        return false;
      }
  }
  const std::vector<float> position0 = FindChannel(output, "position")->floats;
  size_t vertices = position0.size() / 3;
  // 3. Links, and starting contents for empty channels.
  std::vector<std::vector<size_t>> links(vertices);
  for (MeshChannel& c : output)
    if (c.name != "indices" && c.floats.empty()) c.floats = position0;
  // 4. What is wanted.
  const bool wantTex = FindChannel(output, "tex0") != nullptr;
  const bool wantTangents = FindChannel(output, "binormal") || FindChannel(output, "tangent");
  const bool wantNormals = FindChannel(output, "normal") != nullptr;
  auto indices = [&]() -> std::vector<int32_t>& { return FindChannel(output, "indices")->integers; };
  const size_t triangles = indices().size() / 3;
  auto positions = [&]() -> std::vector<float>& { return FindChannel(output, "position")->floats; };

  // 5. Normals.
  if ((wantNormals || wantTangents) && !FindChannel(input, "normal")) {
    MeshChannel& normal = Ensure(output, "normal");
    normal.floats.assign(vertices * 3, 0.0f);
    const std::vector<float>& p = positions();
    for (size_t t = 0; t < triangles; ++t) {
      const size_t i0 = static_cast<size_t>(indices()[t * 3]), i1 = static_cast<size_t>(indices()[t * 3 + 1]),
                   i2 = static_cast<size_t>(indices()[t * 3 + 2]);
      // With unit edges the cross product's length is the sine of the angle at i0: 1 for a right
      // angle, 0.5 for 30 degrees. That sine is the face's weight in the sum unless
      // normalWeighting is 5.
      const V3 a = Normalise(Sub(Get(p, i1), Get(p, i0))), b = Normalise(Sub(Get(p, i2), Get(p, i0)));
      V3 n = Cross(a, b);
      if (normalWeighting == 5) n = Normalise(n);
      for (size_t i : {i0, i1, i2}) Put(normal.floats, i, Add(Get(normal.floats, i), n));
    }
    for (size_t v = 0; v < vertices; ++v) Put(normal.floats, v, Normalise(Get(normal.floats, v)));
  }
  // 6. Texture coordinates.
  if ((wantTex || wantTangents) && !FindChannel(input, "tex0")) {
    MeshChannel& tex = Ensure(output, "tex0");
    tex.floats.assign(vertices * 3, 0.0f);
    const std::vector<float>& p = positions();
    V3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (size_t v = 0; v < vertices; ++v) {
      const V3 q = Get(p, v);
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    const float ex = std::fabs(hi.x - lo.x), ey = std::fabs(hi.y - lo.y), ez = std::fabs(hi.z - lo.z);
    const V3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // The cylinder's axis is the longest side of the bounding box; ties go to x, then z. Extents
    // (2, 4, 4) give axis 2.
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ez >= ey && ez >= ex) ? 2 : 1;
    const float extent = axis == 0 ? ex : axis == 2 ? ez : ey;
    for (size_t v = 0; v < vertices; ++v) {
      // The difference runs from vertex to centre, so a vertex at the top of an extent of 4 has
      // along = -2 and w = 0, and the stored 1 - w is 1.
      const V3 d = Sub(c, Get(p, v));
      float along, s, t;
      if (axis == 0) {
        along = d.x;
        if (ey <= ez) s = d.y, t = d.z;
        else s = d.z, t = d.y;
      } else if (axis == 1) {
        along = d.y;
        if (ez >= ex) s = d.x, t = d.z;
        else s = d.z, t = d.x;
      } else {
        along = d.z;
        if (ey <= ex) s = d.y, t = d.x;
        else s = d.x, t = d.y;
      }
      // Keeps t off zero for atan2; a vertex on the axis gets angle 0, u 0.5 and a stored 0.25.
      if (std::fabs(t) < 0.0001f) t = t < 0 ? -0.0001f : 0.0001f;
      float u = std::atan2(s, t) / 3.141592654f * 0.5f + 0.5f;
      float w = extent > 0 ? along / extent + 0.5f : 0.5f;
      u = std::clamp(u, 0.0f, 1.0f);
      w = std::clamp(w, 0.0f, 1.0f);
      // Moves the seam by a quarter turn and brings negatives back into range: u 0.1 becomes
      // -0.15, then 0.85.
      float stored = u - 0.25f;
      if (stored < 0) stored += 1;
      Put(tex.floats, v, {stored, 1 - w, 1.0f});
    }
  }
  // Appends a copy of a vertex to every per-vertex output channel.
  auto copyVertex = [&](size_t from) {
    for (MeshChannel& c : output) {
      if (c.name == "indices") continue;
      if (c.floats.size() < (from + 1) * 3) c.floats.resize((from + 1) * 3, 0.0f);
      // Read out before push_back, which may reallocate the list being copied from.
      const V3 v = Get(c.floats, from);
      c.floats.push_back(v.x), c.floats.push_back(v.y), c.floats.push_back(v.z);
    }
    links.emplace_back();
    return vertices++;
  };
  // 7. Wrap fix.
  if ((wantTex || wantTangents) && wrapMode == 2) {
    // A gap of 0.5 or more along an edge counts as crossing the seam, and the lower end gets a
    // private copy one unit higher: 0.9 against 0.1 becomes 0.9 against 1.1. Indices are read
    // again per edge because the previous edge may have replaced a corner.
    for (size_t t = 0; t < triangles; ++t)
      for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) {
          const int next = (j + 1) % 3;
          std::vector<float>* tex = &FindChannel(output, "tex0")->floats;
          const size_t a = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(j)]);
          const size_t b = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(next)]);
          const float va = (*tex)[a * 3 + static_cast<size_t>(k)], vb = (*tex)[b * 3 + static_cast<size_t>(k)];
          if (std::fabs(va - vb) < 0.5f) continue;
          const int corner = vb > va ? j : next;
          const size_t chosen = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(corner)]);
          const size_t added = copyVertex(chosen);
          tex = &FindChannel(output, "tex0")->floats;
          (*tex)[added * 3 + static_cast<size_t>(k)] += 1.0f;
          // Links run both ways so that step 9 can share tangent sums across the seam.
          links[chosen].push_back(added);
          links[added].push_back(chosen);
          indices()[t * 3 + static_cast<size_t>(corner)] = static_cast<int32_t>(added);
        }
  }
  // 8. The texture matrix.
  if ((wantTex || wantTangents) && textureMatrix) {
    std::vector<float>& tex = FindChannel(output, "tex0")->floats;
    const float* m = textureMatrix;
    // Runs after the wrap fix, whose 0.5 test would misfire on scaled coordinates, and covers the
    // split copies too.
    for (size_t v = 0; v * 3 + 2 < tex.size(); ++v) {
      const V3 q = Get(tex, v);
      const float x = q.x * m[0] + q.y * m[4] + q.z * m[8] + m[12];
      const float y = q.x * m[1] + q.y * m[5] + q.z * m[9] + m[13];
      const float z = q.x * m[2] + q.y * m[6] + q.z * m[10] + m[14];
      const float w = q.x * m[3] + q.y * m[7] + q.z * m[11] + m[15];
      Put(tex, v, w != 0 ? V3{x / w, y / w, z / w} : V3{x, y, z});
    }
  }
  // 9. Tangents and binormals.
  if (wantTangents) {
    for (const char* name : {"tangent", "binormal"}) {
      MeshChannel& c = Ensure(output, name);
      // A channel added just now is empty and takes the positions for length. No channel is added
      // after this loop, so references into the set hold from here on.
      if (c.floats.size() != vertices * 3) c.floats = positions();
    }
    std::vector<V3> faceT(triangles), faceB(triangles), faceN(triangles);
    std::map<std::pair<size_t, size_t>, size_t> edges;
    // A smaller angle raises the limit and splits more: 60 degrees gives 0.5. Between a quarter
    // and a half turn the limit is negative and nothing splits, since absolute values are compared
    // with it.
    const float limit = std::cos(creaseAngle);
    for (size_t t = 0; t < triangles; ++t) {
      const std::vector<float>& p = positions();
      const std::vector<float>& tex = FindChannel(output, "tex0")->floats;
      const size_t i0 = static_cast<size_t>(indices()[t * 3]), i1 = static_cast<size_t>(indices()[t * 3 + 1]),
                   i2 = static_cast<size_t>(indices()[t * 3 + 2]);
      float tangent[3], binormal[3];
      for (int c = 0; c < 3; ++c) {
        // For each axis, position as a function of (u, v) is a plane through the three corners
        // with normal m; its slopes are -m.y / m.x along u and -m.z / m.x along v. Corners (0, 0,
        // 0), (2, 1, 0), (0, 0, 1) give m = (1, -2, 0), so tangent 2 and binormal 0.
        const V3 e1{p[i1 * 3 + static_cast<size_t>(c)] - p[i0 * 3 + static_cast<size_t>(c)], tex[i1 * 3] - tex[i0 * 3],
                    tex[i1 * 3 + 1] - tex[i0 * 3 + 1]};
        const V3 e2{p[i2 * 3 + static_cast<size_t>(c)] - p[i0 * 3 + static_cast<size_t>(c)], tex[i2 * 3] - tex[i0 * 3],
                    tex[i2 * 3 + 1] - tex[i0 * 3 + 1]};
        const V3 m = Cross(e1, e2);
        // m.x is twice the triangle's signed area in texture space; near zero there is no
        // direction to solve for and the face keeps zero vectors.
        if (std::fabs(m.x) > 1e-6f) {
          tangent[c] = -m.y / m.x;
          binormal[c] = -m.z / m.x;
        } else {
          tangent[c] = binormal[c] = 0;
        }
      }
      faceT[t] = Normalise({tangent[0], tangent[1], tangent[2]});
      faceB[t] = Normalise({binormal[0], binormal[1], binormal[2]});
      faceN[t] = Normalise(Cross(faceT[t], faceB[t]));
      if (noCreaseSplit != 0) continue;
      for (int j = 0; j < 3; ++j) {
        const int next = (j + 1) % 3;
        const size_t a = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(j)]);
        const size_t b = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(next)]);
        // Sorted ends make one key for both directions of an edge. The map keeps the first
        // triangle seen on it, and later ones are compared with that one.
        const std::pair<size_t, size_t> key{std::min(a, b), std::max(a, b)};
        auto found = edges.find(key);
        if (found == edges.end()) {
          edges[key] = t;
          continue;
        }
        const size_t f = found->second;
        if (std::fabs(Dot(faceT[t], faceT[f])) < limit || std::fabs(Dot(faceB[t], faceB[f])) < limit ||
            std::fabs(Dot(faceN[t], faceN[f])) < limit) {
          // Only this triangle moves to the copies, and they are not linked, so the two sides keep
          // separate sums. Its next edge uses the new numbers: with 8 vertices, (0, 1, 2) split on
          // its first edge becomes (8, 9, 2).
          const size_t first = copyVertex(a);
          const size_t second = copyVertex(b);
          indices()[t * 3 + static_cast<size_t>(j)] = static_cast<int32_t>(first);
          indices()[t * 3 + static_cast<size_t>(next)] = static_cast<int32_t>(second);
        }
      }
    }
    std::vector<V3> sumT(vertices), sumB(vertices);
    for (size_t t = 0; t < triangles; ++t)
      for (int j = 0; j < 3; ++j) {
        const size_t v = static_cast<size_t>(indices()[t * 3 + static_cast<size_t>(j)]);
        sumT[v] = Add(sumT[v], faceT[t]);
        sumB[v] = Add(sumB[v], faceB[t]);
      }
    if (wrapMode == 2) {
      // Sums of linked vertices are shared (each vertex in order, so a
      // vertex later in the order sees what earlier ones added).
      for (size_t v = 0; v < vertices; ++v)
        for (size_t l : links[v]) {
          sumT[v] = Add(sumT[v], sumT[l]);
          sumB[v] = Add(sumB[v], sumB[l]);
        }
    }
    std::vector<float>& outT = FindChannel(output, "tangent")->floats;
    outT.resize(vertices * 3);
    for (size_t v = 0; v < vertices; ++v) Put(outT, v, Normalise(sumT[v]));
    std::vector<float>& outB = FindChannel(output, "binormal")->floats;
    outB.resize(vertices * 3);
    for (size_t v = 0; v < vertices; ++v) Put(outB, v, Normalise(sumB[v]));
  }
  return true;
}

}  // namespace engine::effects
