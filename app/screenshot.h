#pragma once
#include "engine/core/module_link_table.h"

// The last frame the program presented, written as a PNG file: headless runs
// of the whole program (VALTORIA_SCREENSHOT names the file) keep what the
// player saw when the run ended.
namespace app {

// Makes the display keep a copy of every frame it presents (before the next
// frame's backdrop replaces it). Install before the engine starts.
void InstallFrameCapture(engine::core::ModuleLinkTable& links);

// Writes the last frame kept to `path`. False when no frame was kept or the
// file cannot be written.
bool SaveLastFrame(const char* path);

// When VALTORIA_SCREENSHOT is set: InstallFrameCapture.
void InstallFrameCaptureFromEnvironment(engine::core::ModuleLinkTable& links);
// When VALTORIA_SCREENSHOT is set: SaveLastFrame to that file; a failure is
// reported on standard error.
void SaveLastFrameFromEnvironment();

}  // namespace app
