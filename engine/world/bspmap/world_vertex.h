#pragma once
// The map's raw vertex and the engine's vertex made from it.
//
// Engine coordinates are map coordinates x 0.029 with the second and third
// axes exchanged; normals are only exchanged.
#include <cstdint>

namespace engine::world::bspmap {

constexpr float kMapToEngine = 0.029f;
constexpr float kEngineToMap = 34.48276f;

// A vertex as the map file holds it (44 bytes).
struct MapVertex {
  float position[3];
  float texture[2];
  float lightmap[2];
  float normal[3];
  uint8_t colour[4];  // R, G, B, A
};
static_assert(sizeof(MapVertex) == 44);

// The engine's vertex: XYZ | NORMAL | DIFFUSE | TEX2.
struct WorldVertex {
  float position[3];
  float normal[3];
  uint32_t colour;  // ARGB
  float texture[2];
  float lightmap[2];
};
static_assert(sizeof(WorldVertex) == 44);
constexpr uint32_t kWorldVertexFormat = 0x252;

inline WorldVertex ToWorldVertex(const MapVertex& v) {
  WorldVertex w;
  w.position[0] = v.position[0] * kMapToEngine;
  w.position[1] = v.position[2] * kMapToEngine;
  w.position[2] = v.position[1] * kMapToEngine;
  w.normal[0] = v.normal[0];
  w.normal[1] = v.normal[2];
  w.normal[2] = v.normal[1];
  w.colour = uint32_t{v.colour[3]} << 24 | uint32_t{v.colour[0]} << 16 | uint32_t{v.colour[1]} << 8 | v.colour[2];
  w.texture[0] = v.texture[0];
  w.texture[1] = v.texture[1];
  w.lightmap[0] = v.lightmap[0];
  w.lightmap[1] = v.lightmap[1];
  return w;
}

}  // namespace engine::world::bspmap
