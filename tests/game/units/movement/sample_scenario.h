#pragma once
// The shipped sample scenario loaded through the game's readers into the
// tables, with a recording map scene, for the unit rule tests.
#include "game/data/map_scene.h"

namespace unittest {

// False when the sample data files are not there.
bool LoadSampleScenario(game::data::RecordingMapScene& scene);
// Restores the default map scene and folders.
void UnloadSampleScenario();

}  // namespace unittest
