#pragma once
// The vertex programs that light fixed-function draws under point and spot
// lights as Direct3D does (GL's own lights have no range and a different
// cone). One program is made for each combination of the states that change
// what a vertex must compute: which lights are on and of what kind, where
// the material's colours come from, normalising, the local viewer, specular,
// fog, clip planes and the texture-coordinate sets the enabled stages read.
// A vertex then does only the work its draw needs: no loop over lights that
// are off, no coordinate set a stage does not read.
#include <cstdint>
#include <string>

namespace platform {

struct LightingProgramKey {
  enum : uint8_t { kOff = 0, kDirectional = 1, kPoint = 2, kSpot = 3 };
  enum : uint8_t { kNoFog = 0, kDepthFog = 1, kRangeFog = 2 };
  enum : uint8_t { kNoCoordinates = 0, kCoordinates = 1, kTransformedCoordinates = 2 };
  uint8_t lights[8] = {};           // kind of each light slot
  uint8_t diffuseFromColour = 0;    // the material's diffuse is the vertex colour
  uint8_t ambientFromColour = 0;
  uint8_t emissiveFromColour = 0;
  uint8_t normalise = 0;
  uint8_t localViewer = 0;
  uint8_t specular = 0;
  uint8_t fog = kNoFog;
  uint8_t clipPlanes = 0;            // any user clip plane on
  uint8_t coordinates[8] = {};      // per texture stage: none, as given, or through its texture matrix

  // Every field in 41 bits: the programs' cache key.
  uint64_t Packed() const;
};

// The GLSL (version 1.20, compatibility built-ins) of the key's program. Its
// one uniform, `lightExtra[8]`, holds per light (range, cos(theta / 2),
// cos(phi / 2), falloff); the rest comes from GL's light, material, matrix
// and fog state as the fixed-function path sets it.
std::string LightingProgramSource(const LightingProgramKey& key);

}  // namespace platform
