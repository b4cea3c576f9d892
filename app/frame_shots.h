#pragma once
// The pictures of a frame script's marked frames (platform/scripted_events.h):
// every presented frame is counted, moves the frame clock on by one step of
// the frame limiter, and a marked one is written as a PNG file. With
// VALTORIA_DRAW_EVERY=N (N > 1) only every Nth frame and the marked ones are
// drawn: the others run the game as always but leave the screen as it was.
// With VALTORIA_PHASE_LOG naming a file, the frames at which the turn's phase
// code changes are written to it, one line "<frame> <clock ms> <phase>" each
// (the first presented frame too), so that a run can be timed by its phases.
namespace app {

// Hooks the display's present when a frame script runs; nothing otherwise.
// Installing twice hooks once.
void InstallFrameShots();

}  // namespace app
