/*
 * Matches an effect's parameters with engine values and sets them before a draw; apart from that,
 * it patches old assembly shader text. ScanSemantics turns annotation and semantic names into
 * handles kept in a SemanticSlots, through Register and the table of SemanticOfName.
 * UploadEffectConstants then derives matrices, light, camera and time values from its inputs and
 * sets those whose slot holds a handle, so a scan or registration has to come first. The patch
 * functions share nothing with the slots.
 */
#include "engine/effects/effect_constants.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/fs.h"
#include "platform/math/math.h"

namespace engine::effects {
namespace {

std::string LowerName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

platform::math::Mat4 ToMat(const platform::DeviceMatrix& d) {
  platform::math::Mat4 m;
  std::copy(&d.m[0][0], &d.m[0][0] + 16, &m.m[0][0]);
  return m;
}

}  // namespace

// Aliases lead to one slot: "worldit" and "worldinverse" both give WorldInverse, while the
// transposed inverse has the separate name "worldinversetranspose".
std::optional<Semantic> SemanticOfName(const std::string& name) {
  static const std::pair<const char*, Semantic> kNames[] = {
      {"world", Semantic::World},
      {"view", Semantic::View},
      {"projection", Semantic::Projection},
      {"worldview", Semantic::WorldView},
      {"viewprojection", Semantic::ViewProjection},
      {"worldviewprojection", Semantic::WorldViewProjection},
      {"worldit", Semantic::WorldInverse},
      {"worldinverse", Semantic::WorldInverse},
      {"viewit", Semantic::ViewInverse},
      {"viewinverse", Semantic::ViewInverse},
      {"worldviewit", Semantic::WorldViewInverse},
      {"worldviewinverse", Semantic::WorldViewInverse},
      {"worldtranspose", Semantic::WorldTranspose},
      {"viewtranspose", Semantic::ViewTranspose},
      {"projectiontranspose", Semantic::ProjectionTranspose},
      {"viewprojectiontranspose", Semantic::ViewProjectionTranspose},
      {"worldviewprojectiontranspose", Semantic::WorldViewProjectionTranspose},
      {"worldinversetranspose", Semantic::WorldInverseTranspose},
      {"viewinversetranspose", Semantic::ViewInverseTranspose},
      {"uidirectional", Semantic::LightDirection},
      {"directionalight", Semantic::LightDirection},
      {"uidirectionalinv", Semantic::LightDirectionInverse},
      {"uiposition", Semantic::LightPosition},
      {"pointlight", Semantic::LightPosition},
      {"spotlight", Semantic::LightPosition},
      {"cameraposition", Semantic::CameraPosition},
      {"eyeposition", Semantic::CameraPosition},
      {"alphaoverride", Semantic::AlphaOverride},
      {"time", Semantic::Time},
      {"sintime", Semantic::SinTime},
      {"meshradius", Semantic::MeshRadius},
      {"bonematrixpalette", Semantic::BonePalette},
  };
  const std::string lower = LowerName(name);
  for (const auto& [n, s] : kNames)
    if (lower == n) return s;
  return std::nullopt;
}

bool SemanticSlots::Register(const std::string& name, Handle handle, bool clear) {
  const bool xfile = LowerName(name) == "xfile";
  if (clear) {
    // Clearing searches by handle, not by name. The non-zero test stops a clear with handle 0 from
    // matching an empty slot.
    for (Handle& h : handles)
      if (h && h == handle) {
        h = 0;
        return true;
      }
    return xfile;
  }
  auto slot = SemanticOfName(name);
  if (!slot) return xfile;
  Handle& h = handles[static_cast<size_t>(*slot)];
  // A later registration for the same slot replaces the earlier handle; handle 0 changes nothing
  // and asks whether the slot is filled.
  if (handle) {
    h = handle;
    return true;
  }
  return h != 0;
}

// Slots are not emptied first, so handles from an earlier scan stay until replaced. If two
// parameters claim one slot, the one with the higher index wins.
void ScanSemantics(const Effect& effect, SemanticSlots& slots) {
  for (uint32_t i = 0;; ++i) {
    const Handle h = effect.GetParameter(i);
    if (!h) break;
    const Parameter& p = *effect.Describe(h);
    for (const Annotation& a : p.annotations) {
      const std::string lower = LowerName(a.name);
      // For these three the annotation's name is itself the semantic and its value is ignored; for
      // the object annotations below, the string value is the name to look up.
      if (lower == "uidirectional" || lower == "uidirectionalinv" || lower == "uiposition")
        slots.Register(a.name, h, false);
      if ((lower == "object" || lower == "uiobject") && a.type == ParameterType::String)
        slots.Register(a.value.text, h, false);
    }
    if (!p.semantic.empty()) slots.Register(p.semantic, h, false);
  }
}

void UploadEffectConstants(Effect& effect, const SemanticSlots& slots, const ConstantInputs& in) {
  using namespace platform::math;
  const Mat4 w = ToMat(in.world), v = ToMat(in.view), p = ToMat(in.projection);
  Mat4 m[9];
  m[0] = w, m[1] = v, m[2] = p;
  // Products run from left to right: world, then view, then projection. The order of m must match
  // base below, since both are walked with one index.
  m[3] = MatrixMultiply(w, v);
  m[4] = MatrixMultiply(v, p);
  m[5] = MatrixMultiply(m[3], p);
  float determinant = 0;
  // A matrix without an inverse, such as a world matrix scaled to 0 on one axis, takes the place
  // of its own inverse, so the slot still gets a defined value.
  if (!MatrixInverse(w, &determinant, &m[6])) m[6] = w;
  if (!MatrixInverse(v, &determinant, &m[7])) m[7] = v;
  if (!MatrixInverse(m[3], &determinant, &m[8])) m[8] = m[3];
  // Saved before the optional transposition, because the light and camera code below needs the
  // untransposed inverses and reads the camera's translation from row 3.
  const Mat4 inverseWorld = m[6], inverseView = m[7];
  if (slots.transpose)
    for (Mat4& x : m) x = MatrixTranspose(x);
  // Made after the optional flip, so with slots.transpose on these slots get the plain matrices
  // back. WorldView and its inverse have no transposed semantic and are left out.
  const Mat4 transposed[7] = {MatrixTranspose(m[0]), MatrixTranspose(m[1]), MatrixTranspose(m[2]),
                              MatrixTranspose(m[4]), MatrixTranspose(m[5]), MatrixTranspose(m[6]),
                              MatrixTranspose(m[7])};
  auto matrix = [&](Semantic s, const Mat4& value) {
    if (const Handle h = slots[s]) effect.SetMatrix(h, value.Data());
  };
  const Semantic base[9] = {Semantic::World,       Semantic::View,           Semantic::Projection,
                            Semantic::WorldView,   Semantic::ViewProjection, Semantic::WorldViewProjection,
                            Semantic::WorldInverse, Semantic::ViewInverse,   Semantic::WorldViewInverse};
  for (int i = 0; i < 9; ++i) matrix(base[i], m[i]);
  const Semantic trans[7] = {Semantic::WorldTranspose,          Semantic::ViewTranspose,
                             Semantic::ProjectionTranspose,     Semantic::ViewProjectionTranspose,
                             Semantic::WorldViewProjectionTranspose, Semantic::WorldInverseTranspose,
                             Semantic::ViewInverseTranspose};
  for (int i = 0; i < 7; ++i) matrix(trans[i], transposed[i]);

  // The light vectors from light 0.
  Vec4 direction{0, 0, 0, 0}, position{0, 0, 0, 1};
  if (in.haveLight) {
    const auto& l = in.light0;
    if (l.type == platform::LightType::Directional) {
      direction = {l.direction.x, l.direction.y, l.direction.z, 0};
      // A directional light has no place of its own, so one is made 1000 units against its
      // direction: direction (0, -1, 0) gives position (0, 1000, 0).
      position = {-1000 * l.direction.x, -1000 * l.direction.y, -1000 * l.direction.z, 1};
    } else {
      // For other lights the direction runs from the light to the translation of the world matrix,
      // which is the object's origin.
      direction = {w.m[3][0] - l.position.x, w.m[3][1] - l.position.y, w.m[3][2] - l.position.z, 1};
      position = {l.position.x, l.position.y, l.position.z, 1};
    }
    direction = Vec4Normalize(direction);
  }
  auto vector = [&](Semantic s, const Vec4& value) {
    const float f[4] = {value.x, value.y, value.z, value.w};
    if (const Handle h = slots[s]) effect.SetVector(h, f);
  };
  vector(Semantic::LightDirection, direction);
  vector(Semantic::LightDirectionInverse, Vec4Normalize(Vec4Transform(direction, inverseWorld)));
  vector(Semantic::LightPosition, position);
  vector(Semantic::CameraPosition, {inverseView.m[3][0], inverseView.m[3][1], inverseView.m[3][2], 1});
  auto scalar = [&](Semantic s, float value) {
    if (const Handle h = slots[s]) effect.SetFloat(h, value);
  };
  // The top byte becomes 0 to 1, so 0x80FFFFFF gives 128 / 255, about 0.5. With the factor off the
  // parameter is not written.
  if (in.alphaFactorOn) scalar(Semantic::AlphaOverride, static_cast<float>(in.alphaFactor >> 24) / 255.0f);
  const float time = static_cast<float>(in.timeMilliseconds) / 1000.0f;
  scalar(Semantic::Time, time);
  scalar(Semantic::SinTime, std::sin(time));
  scalar(Semantic::MeshRadius, in.meshRadius);
  if (const Handle h = slots[Semantic::BonePalette]; h && !in.bones.empty()) {
    // At most the bones, 256 and the array's length; each goes up transposed.
    const Parameter* d = effect.Describe(h);
    // elements is 0 for a parameter that is not an array, so it is raised to 1. With 80 bones and
    // an array of 60, the first 60 go up.
    const size_t count = std::min({in.bones.size(), size_t{256}, static_cast<size_t>(std::max(d->elements, 1u))});
    std::vector<float> palette(count * 16);
    for (size_t b = 0; b < count; ++b) {
      const Mat4 t = MatrixTranspose(ToMat(in.bones[b]));
      std::copy(t.Data(), t.Data() + 16, palette.begin() + static_cast<long>(b * 16));
    }
    effect.SetMatrixArray(h, palette.data(), static_cast<uint32_t>(count));
  }
}

std::string PatchShaderText(const std::string& text) {
  const std::string lower = [&] {
    std::string l = text;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  }();
  // A single "dcl_" anywhere, in either case, turns the insertion off for the whole text; the
  // "target[" change still applies.
  const bool declared = lower.find("dcl_") != std::string::npos;
  const bool targets = lower.find("target[") != std::string::npos;
  static const char kDeclarations[] = " dcl_position v0 dcl_normal v3 dcl_color v6 dcl_texcoord v7";
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    if (!declared && text.compare(i, 3, "vs.") == 0) {
      // The version (six characters, fewer at the end of the text), then the declarations.
      const size_t n = std::min<size_t>(6, text.size() - i);
      // For "vs.1.1" the six characters go out first, then the declarations on the same line, so
      // the lines below keep their numbers.
      out.append(text, i, n);
      out += kDeclarations;
      i += n;
      continue;
    }
    if (targets && lower.compare(i, 7, "target[") == 0) {
      out += "//";
      // "//" replaces the first two of the seven characters, so "target[0]" becomes "//rget[0]"
      // and this step leaves the length unchanged.
      out.append(text, i + 2, 5);
      i += 7;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

bool PatchShaderFile(const std::string& sourceGamePath, const std::string& targetGamePath) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(sourceGamePath, bytes)) return false;
  if (platform::fs::Exists(targetGamePath)) return false;
  const std::string patched = PatchShaderText(std::string(bytes.begin(), bytes.end()));
  return platform::fs::WriteNewFile(targetGamePath, patched.data(), patched.size());
}

}  // namespace engine::effects
