#pragma once
// Drawing the loaded BSP map in every camera pass: the pass's render states
// (also with no map), the faces the eye's cluster can see, and the draw
// groups with their textures and lightmaps or their shader stages. The map's
// vertices and index triangles sit in device buffers made at its first draw;
// stages that change texture coordinates draw their faces from memory.
#include <cstdint>
#include <vector>

#include "engine/world/bspmap/shader_script.h"
#include "platform/math/math.h"

namespace engine::world::bspworld {

// The update step of every pass: states, the map, closing states.
void DrawWorld();
// Visibility and drawing of the loaded map; nothing without one.
void DrawBSPWorld();
// Draws one of the map's draw groups.
void DrawFaceGroup(int32_t group);
// Changes one face's surface coordinates for a shader stage, and puts them back.
void ApplyTexCoordEffects(int32_t face, int32_t shader, int32_t stage);
void RestoreTexCoords(int32_t face);

// Frees the device buffers that the map is drawn from (made again by the
// next draw); run when the device changes or the module is released.
void ReleaseMapBuffers();

// One flag per map face, refilled by every DrawBSPWorld.
const std::vector<int32_t>& VisibleFaceFlags();
// The faces the last DrawFaceGroup drew.
int32_t LastGroupDrawnFaces();

// The eye is the world camera's position, except in the reflected pass
// (stencil mode 2, pass 1 of the core record): there it is the mirror's
// position, the core record's QueueValues that the 3D object module writes
// when that pass starts.

// ---- Steps with large values kept finite ----
// The shown frame of an animated stage at T seconds: fmod(T x frequency x count / 10, count)
// in whole frames; 0 for no frequency, no maps or a value that is not finite.
int32_t AnimationFrame(double seconds, float frequency, int32_t count);
// A scroll offset above 1 keeps only its part above the last whole step, as
// taking 1 away while it is above 1 leaves it (2.0 gives 1.0); values at or
// below 1 stay; a value that is not finite gives 0.
double ReduceScroll(double value);

}  // namespace engine::world::bspworld
