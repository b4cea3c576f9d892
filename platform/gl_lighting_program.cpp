/*
 * Turns a combination of lighting states into a compact number and into the text of a GLSL vertex
 * shader. The key's fields decide which lines go into the text, so the tests on them run here and
 * not for each vertex. The text is built top down: eye-space inputs, material colours, one block
 * per lit slot adding to shared sums, then the outputs. A state that changes the text must also be
 * in the packed number, or two different programs would share one key.
 */
#include "platform/gl_lighting_program.h"

namespace platform {

// Fields are laid end to end from bit 0: lights take bits 0-15, flags 16-22, fog 23-24,
// coordinates 25-40. A spot light (3) in slot 1 alone gives 3 << 2 = 12.
uint64_t LightingProgramKey::Packed() const {
  uint64_t v = 0;
  int at = 0;
  auto put = [&](uint64_t field, int bits) {
    v |= (field & ((uint64_t{1} << bits) - 1)) << at;
    at += bits;
  };
  for (uint8_t kind : lights) put(kind, 2);
  // Flags count as zero or nonzero; without the test, the one-bit mask would turn a flag of 2 into
  // 0.
  for (uint8_t flag : {diffuseFromColour, ambientFromColour, emissiveFromColour, normalise, localViewer, specular,
                       clipPlanes})
    put(flag != 0, 1);
  put(fog, 2);
  for (uint8_t c : coordinates) put(c, 2);
  return v;
}

std::string LightingProgramSource(const LightingProgramKey& key) {
  // Later lines use p for the local viewer, fog, and point and spot lights; a new use of p must be
  // added to this condition or the shader won't compile.
  bool positioned = key.localViewer || key.fog != LightingProgramKey::kNoFog;
  for (uint8_t kind : key.lights) positioned = positioned || kind == LightingProgramKey::kPoint || kind == LightingProgramKey::kSpot;
  std::string s =
      "#version 120\n"
      "uniform vec4 lightExtra[8];  // range, cos(theta / 2), cos(phi / 2), falloff\n"
      "void main() {\n"
      "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
      "  gl_Position = ftransform();\n";
  if (key.clipPlanes) s += "  gl_ClipVertex = eye;\n";
  if (positioned) s += "  vec3 p = eye.xyz / eye.w;\n";
  s += key.normalise ? "  vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n" : "  vec3 n = gl_NormalMatrix * gl_Normal;\n";
  if (key.specular) s += key.localViewer ? "  vec3 v = normalize(-p);\n" : "  vec3 v = vec3(0.0, 0.0, 1.0);\n";
  s += key.diffuseFromColour ? "  vec4 md = gl_Color;\n" : "  vec4 md = gl_FrontMaterial.diffuse;\n";
  s += key.ambientFromColour ? "  vec3 ma = gl_Color.rgb;\n" : "  vec3 ma = gl_FrontMaterial.ambient.rgb;\n";
  s += key.emissiveFromColour ? "  vec3 me = gl_Color.rgb;\n" : "  vec3 me = gl_FrontMaterial.emission.rgb;\n";
  s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
  for (int i = 0; i < 8; ++i) {
    const uint8_t kind = key.lights[i];
    if (kind == LightingProgramKey::kOff) continue;
    const std::string light = "gl_LightSource[" + std::to_string(i) + "]";
    const std::string extra = "lightExtra[" + std::to_string(i) + "]";
    std::string body;
    // Each light gets its own GLSL scope, so l, att and ndh can be declared again for the next
    // one. This branch opens one brace, the other two.
    if (kind == LightingProgramKey::kDirectional) {
      s += "  {\n    vec3 l = normalize(" + light + ".position.xyz);\n    float att = 1.0;\n";
      body = "    ";
    } else {
      // Beyond its range a light gives nothing; 1 / (a0 + a1 d + a2 d^2) inside it.
      s += "  {\n    vec3 d = " + light + ".position.xyz - p;\n    float dist = length(d);\n    if (dist <= " + extra +
           ".x) {\n      vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n      float att = 1.0 / (" + light +
           ".constantAttenuation + " + light + ".linearAttenuation * dist + " + light +
           ".quadraticAttenuation * dist * dist);\n";
      if (kind == LightingProgramKey::kSpot) {
        // Full inside theta, nothing outside phi, ((rho - cos phi/2) / (cos theta/2 - cos phi/2))^falloff between.
        s += "      float rho = dot(normalize(" + light + ".spotDirection), -l);\n      if (rho <= " + extra +
             ".z) att = 0.0;\n      else if (rho <= " + extra + ".y) att *= pow((rho - " + extra + ".z) / max(" +
             extra + ".y - " + extra + ".z, 1e-6), " + extra + ".w);\n";
      }
      body = "      ";
    }
    s += body + "amb += att * " + light + ".ambient.rgb;\n";
    s += body + "dif += att * max(dot(n, l), 0.0) * " + light + ".diffuse.rgb;\n";
    if (key.specular) {
      // Direct3D's specular has no N.L gate.
      s += body + "float ndh = dot(n, normalize(l + v));\n";
      // GLSL leaves pow undefined for a negative base, hence the test.
      s += body + "if (ndh > 0.0) spe += att * pow(ndh, gl_FrontMaterial.shininess) * " + light + ".specular.rgb;\n";
    }
    s += kind == LightingProgramKey::kDirectional ? "  }\n" : "    }\n  }\n";
  }
  s += "  vec3 colour = me + ma * (gl_LightModel.ambient.rgb + amb) + md.rgb * dif;\n"
       "  gl_FrontColor = gl_BackColor = vec4(clamp(colour, 0.0, 1.0), md.a);\n";
  // Written even without specular, since an unwritten varying would be undefined.
  s += key.specular ? "  gl_FrontSecondaryColor = gl_BackSecondaryColor = "
                      "vec4(clamp(gl_FrontMaterial.specular.rgb * spe, 0.0, 1.0), 0.0);\n"
                    : "  gl_FrontSecondaryColor = gl_BackSecondaryColor = vec4(0.0);\n";
  if (key.fog == LightingProgramKey::kDepthFog) s += "  gl_FogFragCoord = abs(p.z);\n";
  if (key.fog == LightingProgramKey::kRangeFog) s += "  gl_FogFragCoord = length(p);\n";
  // A stage marked kNoCoordinates gets no gl_TexCoord write.
  for (int stage = 0; stage < 8; ++stage) {
    const std::string n = std::to_string(stage);
    if (key.coordinates[stage] == LightingProgramKey::kCoordinates)
      s += "  gl_TexCoord[" + n + "] = gl_MultiTexCoord" + n + ";\n";
    else if (key.coordinates[stage] == LightingProgramKey::kTransformedCoordinates)
      s += "  gl_TexCoord[" + n + "] = gl_TextureMatrix[" + n + "] * gl_MultiTexCoord" + n + ";\n";
  }
  s += "}\n";
  return s;
}

}  // namespace platform
