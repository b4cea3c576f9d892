#pragma once
// Universe operations that the game does not use: the removal of back-to-back
// wall quads from the universe meshes, a tolerant point-in-node test and a
// stub. They are offered as entries for tools and tests.
#include <cstdint>

#include "engine/world/universe/universe.h"

namespace engine::world {

// Finds the openings of a node through a BSP tree of its first mesh: every
// four-cornered portal inside the mesh's box (grown by 1) becomes a node BSP
// face, and skipFaces counts the four-cornered portals. True at once for no
// node, no meshes or a transparent first mesh (nothing changes); triangles
// with an index beyond the vertex count are left out.
bool BuildUniverseBspTree(UniverseNode* node);
// True when min <= coordinate + 0.01 <= max on every axis.
bool NodeContainsPointLoose(const UniverseNode* node, float x, float y, float z);
// Takes thirteen values and answers false.
bool UniverseStub(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i,
                  int32_t j, int32_t k, int32_t l, int32_t m);
// Removes, from every universe mesh, the pairs of rectangular wall quads that
// lie on each other facing opposite ways (walls between two cells seen from
// neither side). One-sided walls, floors and ceilings stay. The meshes become
// unindexed. Corners are matched through a hash, not pair by pair.
void RemoveBackToBackQuads();

}  // namespace engine::world
