#pragma once
// The pictures of a frame script's marked frames (platform/scripted_events.h):
// every presented frame is counted, moves the frame clock on by one step of
// the frame limiter, and a marked one is written as a PNG file.
namespace app {

// Hooks the display's present when a frame script runs; nothing otherwise.
// Installing twice hooks once.
void InstallFrameShots();

}  // namespace app
